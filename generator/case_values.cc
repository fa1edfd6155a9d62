/*
 * Produces a case's values on demand: the divisors are tabled at the start, and next and skip move
 * one position, taken, that decides between table and generator.
 */
#include "case_values.h"

#include <algorithm>
#include <cstdint>

void case_values_start(CaseValues& v, const Case& c, const Rng& rng) {
  v.n = c.n;
  // For n = 1 this wraps to 0, so each draw still gives 1.
  v.inverse = UINT64_MAX / static_cast<uint32_t>(c.n) + 1;
  v.m = std::max(c.m, 0);
  v.count = v.m > 0 ? middle_divisors(c.n, v.m, v.divisors) : 0;
  v.taken = 0;
  v.rng = rng;
}

bool case_values_next(CaseValues& v, int& value) {
  // Tests equality, so a skip must not go past m.
  if (v.taken == v.m) return false;
  value = v.taken < v.count
              ? v.divisors[v.taken]
              : case_draw_value(static_cast<uint32_t>(rng_next(v.rng)), v);
  v.taken++;
  return true;
}

void case_values_skip(CaseValues& v, int to) {
  // Divisors use no draws: with count 3, going from 1 to 5 skips two.
  const int from = std::max(v.taken, v.count);
  if (to > from) rng_skip(v.rng, static_cast<uint64_t>(to - from));
  v.taken = to;
}

int64_t case_draws(const Case& c) {
  if (c.m <= 0) return 0;
  return int64_t{c.m} - middle_divisor_count(c.n, c.m);
}
