// The case input file checker of --check on files in memory, in bytes per
// second: a dense case as the generator writes it, and the same values with
// CR LF in the header, as the Windows build writes it; and the comparison
// of --check --seed on the same case, and on one whose random values need
// a remainder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "batch_compare.h"
#include "blocked.h"
#include "bounds.h"
#include "case_input.h"
#include "case_values.h"
#include "rng.h"

namespace {

BlockedSet blocked;

std::string dense_case(int n, int m, const char* line_end) {
  Rng rng;
  rng_seed(rng, 1);
  std::string text = std::to_string(n) + " " + std::to_string(m) + line_end;
  case_values_each({n, m}, rng,
                   [&](int v) { text += std::to_string(v) + " "; });
  return text;
}

void BM_CheckCaseInput(benchmark::State& state, const char* line_end) {
  const std::string text = dense_case(kMaxN, 3 * kMaxN, line_end);
  std::string problem;
  for (auto _ : state)
    benchmark::DoNotOptimize(check_case_input(text, blocked, problem));
  if (!problem.empty()) state.SkipWithError(problem.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

// --check --seed on the same file: made again and compared, not parsed.
void BM_CompareCaseInput(benchmark::State& state, int n) {
  const std::string text = dense_case(n, 3 * kMaxN, "\n");
  const Case c{n, 3 * kMaxN};
  Rng rng;
  rng_seed(rng, 1);
  std::string problem;
  for (auto _ : state) {
    MemoryFile file{text};
    if (compare_case_input(memory_source(file), c, rng, blocked, problem) != 1)
      state.SkipWithError("not the same");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_CheckCaseInput, lf, "\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckCaseInput, crlf, "\r\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompareCaseInput, large_n, kMaxN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompareCaseInput, small_n, 30000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
