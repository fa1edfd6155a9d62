// libFuzzer target for the case file checker. Any bytes are accepted as a
// case input file exactly when a plain reading of the format accepts them:
// the header "n m" and LF or CR LF, then max(m, 0) values, each followed by
// one space, every number written as "%d" writes it, n in 1..kMaxN, m in 32
// bits, values in 1..n. Rejected bytes get a one-line message. By each
// kernel this processor runs, read whole or in small blocks and short reads
// chosen by the bytes, the checker must say exactly what the portable one
// says when it reads them whole value by value. The comparison of --check
// --seed must find the bytes the same exactly when they are the text a run
// writes, and where a plain check finds them the text that their head
// says, they must hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch_compare.h"
#include "blocked.h"
#include "bounds.h"
#include "case_answer.h"
#include "case_grammar.h"
#include "case_head.h"
#include "case_input.h"
#include "case_text.h"
#include "case_values.h"
#include "kernel.h"
#include "plain_reading.h"

namespace {

BlockedSet blocked;
BlockedSet blocked_by_reads;

struct ShortReads {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Returns 1 to 16 bytes at a time, as many as the next byte says.
long read_short(void* ctx, char* buf, size_t room) {
  ShortReads& p = *static_cast<ShortReads*>(ctx);
  if (p.pos == p.size) return 0;
  size_t n = std::min({room, size_t{1} + p.data[p.pos] % 16, p.size - p.pos});
  std::memcpy(buf, p.data + p.pos, n);
  p.pos += n;
  return static_cast<long>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  use_kernel(Kernel::kPortable);
  int n = check_case_input(text, blocked, problem);
  std::vector<int> values;
  bool valid = plain_reading(text, values) > 0;
  if ((n > 0) != valid) std::abort();
  if (n > 0) {
    for (int v : values)
      if (!blocked_has(blocked, v)) std::abort();
  } else if (problem.empty() || problem.find('\n') != std::string::npos) {
    std::abort();
  }
  // Each kernel, whole and in short reads, says what the plain one says.
  for (Kernel k : kKernels) {
    if (!use_kernel(k)) continue;
    std::string said;
    if (check_case_input(text, blocked_by_reads, said) != n || said != problem)
      std::abort();
    ShortReads reads{data, size, 0};
    size_t block = kMinCheckBlock + (size > 0 ? data[0] % 64 : 0);
    if (check_case_input(Source{read_short, &reads}, block, blocked_by_reads,
                         said) != n ||
        said != problem)
      std::abort();
    if (n > 0)
      for (int v : values)
        if (!blocked_has(blocked_by_reads, v)) std::abort();
  }

  // --check --seed on the same bytes, against the case of their header
  // (or 12 5) with a seed from their first bytes: they are the same
  // exactly when they are the text the run writes, whose header may end
  // in CR LF; a difference is named in one line.
  Case c{12, 5};
  if (valid) {
    long long file_n = 0, file_m = 0;
    size_t pos = 0;
    read_number(text, pos, file_n);
    read_number(text, ++pos, file_m);
    if (file_m > (1 << 16)) return 0;  // too long to make again each time
    c = {static_cast<int>(file_n), static_cast<int>(file_m)};
  }
  uint32_t seed = 0;
  std::memcpy(&seed, data, std::min(size, sizeof seed));
  Rng rng;
  rng_seed(rng, seed);
  char header[kHeaderRoom];
  std::string want(header, case_header(c, header));
  std::string want_crlf = want.substr(0, want.size() - 1) + "\r\n";
  CaseValues v;
  case_values_start(v, c, rng);
  std::string body;
  for (int x; case_values_next(v, x);) body += std::to_string(x) + " ";
  bool same = text == want + body || text == want_crlf + body;
  ShortReads reads{data, size, 0};
  std::string said;
  int compared = compare_case_input(Source{read_short, &reads}, c, rng,
                                    blocked_by_reads, said);
  if (compared != (same ? 1 : 0)) std::abort();
  if (!same) {
    ShortReads again{data, size, 0};
    if (explain_difference(Source{read_short, &again}, c, rng, seed, said) !=
            0 ||
        said.empty() || said.find('\n') != std::string::npos)
      std::abort();
  }

  // A plain check's guess from the bytes' head: where the bytes are the
  // text of the case and state it says, they hold, with the values that
  // parsing them marks; a guess that differs is parsed, as above.
  CaseHead h;
  Rng start;
  if (read_case_head(text.substr(0, kHeadBytes), h) &&
      case_start_states(h.c.n) <= (1 << 17) && h.c.m <= (1 << 16) &&
      find_case_start(h, start)) {
    ShortReads guessed{data, size, 0};
    const int like = compare_case_input(Source{read_short, &guessed}, h.c,
                                        start, blocked_by_reads, said);
    if (like == 1) {
      if (n != h.c.n) std::abort();
      for (int x = 1; x <= n; x++)
        if (blocked_has(blocked, x) != blocked_has(blocked_by_reads, x))
          std::abort();
    }
  }

  // The answer file checker on the same bytes: anything but a crash.
  check_case_answer(text, 4, problem);
  check_case_answer(text, -1, problem);
  return 0;
}

// Says which kernels the fuzzer compares, and which it skips, once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (Kernel k : kKernels)
    std::fprintf(
        stderr, "check_fuzz: the %s kernel: %s\n", kernel_name(k),
        kernel_runs(k) ? "compared" : "skipped, this processor cannot run it");
  return 0;
}
