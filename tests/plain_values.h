#ifndef GENERATOR_TESTS_PLAIN_VALUES_H_
#define GENERATOR_TESTS_PLAIN_VALUES_H_

// For the tests: the plainly right list of a case's blocked values, which
// the tool's own is compared with. The divisor pass tries every k from 3
// while k < n and fewer than m are listed; then rand() % n + 1 is drawn
// (draw_value) until there are m.

#include <vector>

#include "case_values.h"
#include "rng.h"

inline std::vector<int> plain_values(int n, int m, Rng& rng) {
  std::vector<int> v;
  for (int k = 3; k < n && static_cast<int>(v.size()) < m; k++)
    if (n % k == 0) v.push_back(k);
  while (static_cast<int>(v.size()) < m)
    v.push_back(draw_value(rng_next(rng), n));
  return v;
}

#endif  // GENERATOR_TESTS_PLAIN_VALUES_H_
