// bench_run: the generator's whole run with a chosen solver, for timing
// against the real executable. Reads a batch from standard input like the
// generator and writes the same case files into the current directory.
//
//   bench_run memo|none SEED < batch
//
// memo: the memoised search over every value. none: everything but the
// solving, with 0 as every answer.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "batch.h"
#include "input.h"
#include "memo.h"

namespace {
int placeholder(int, const BlockedSet&) { return 0; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "memo") != 0 &&
                    std::strcmp(argv[1], "none") != 0)) {
    std::fputs("usage: bench_run memo|none SEED < batch\n", stderr);
    return 2;
  }
  SolveFn solver =
      std::strcmp(argv[1], "memo") == 0 ? memo_answer : placeholder;
  std::string text(std::istreambuf_iterator<char>(std::cin), {});
  std::vector<Case> cases;
  std::string error;
  if (!parse_batch(text, cases, error) ||
      run_batch(cases,
                static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                error, solver) != 0) {
    std::fprintf(stderr, "bench_run: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
