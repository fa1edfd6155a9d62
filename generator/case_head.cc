#include "case_head.h"

#include <algorithm>
#include <new>

#include "case_values.h"
#include "seed_search.h"
#include "source.h"

bool read_case_head(std::string_view s, CaseHead& h, bool* divisors_right) {
  Header header;
  if (!read_header(s, header) || !header_in_range(header)) return false;
  h.c = Case{static_cast<int>(header.n), static_cast<int>(header.m)};
  h.draws.clear();
  const int m = std::max(h.c.m, 0);
  int divisors[kMaxDivisors];
  const int listed = m > 0 ? middle_divisors(h.c.n, m, divisors) : 0;
  const int want = std::min(m, listed + kHeadDraws);
  size_t pos = header.end;
  int right = 0;  // of the divisors, those read as they are
  for (int k = 0; k < want; k++) {
    long long v;
    if (!read_number(s, pos, v) || pos >= s.size() || s[pos] != kValueEnd ||
        v < 1 || v > h.c.n)
      break;
    pos++;
    if (k >= listed)
      h.draws.push_back(static_cast<int>(v));
    else if (v == divisors[k] && right == k)
      right++;
  }
  if (divisors_right != nullptr) *divisors_right = right == listed;
  return true;
}

bool whole_head(const Case& c, size_t draws) {
  return c.n <= 1 || static_cast<int64_t>(draws) == case_draws(c);
}

bool find_case_start(const CaseHead& h, Rng& start) {
  std::vector<Draw> draws;
  for (size_t k = 0; k < h.draws.size(); k++)
    draws.push_back(Draw{k + 1, h.c.n, h.draws[k]});
  // Here on one thread: the check that asks reads other files meanwhile.
  const Seeds found = find_seeds(draws, 1, 1);
  // Two states differ only in the top bit, which no draw depends on.
  if (found.count != 2 && found.count != kEverySeed) return false;
  rng_seed(start, found.lowest[0]);
  return true;
}

namespace {

// Comparing a byte saves about a third of a nanosecond over parsing it,
// once the table of every value's text that comparing takes is made (a
// millisecond, once a process); finding the generator's state costs a
// tenth of a millisecond where n is above the draws' range, and each
// state tried 1 to 3 ns. A file must save that twice over: a smaller one
// is parsed.
constexpr long long kGuessFrom = 4 << 20;
constexpr long long kBytesAState = 16;

}  // namespace

bool guess_case_text(int fd, long long size, Case& c, Rng& start) {
  if (size < kGuessFrom) return false;
  char buf[kHeadBytes];
  const long got = read_first_bytes(fd, buf, sizeof buf);
  CaseHead h;
  try {
    if (got <= 0 ||
        !read_case_head(std::string_view(buf, static_cast<size_t>(got)), h) ||
        size < kBytesAState * case_start_states(h.c.n) ||
        !find_case_start(h, start))
      return false;
  } catch (const std::bad_alloc&) {
    return false;  // no guess where memory is short: the file is parsed
  }
  c = h.c;
  return true;
}
