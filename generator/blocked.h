#ifndef GENERATOR_BLOCKED_H_
#define GENERATOR_BLOCKED_H_

#include <cstdint>
#include <type_traits>

#include "rng.h"
#include "table.h"

// The blocked values of the current case, one bit a value: 12.5 kB, which
// stays in the fastest cache while a case marks and tests its values.
struct BlockedSet {
  uint64_t bits[(kTableSize + 63) / 64];
};

// Empties the set for a new case.
void blocked_clear(BlockedSet& b);

inline void blocked_add(BlockedSet& b, int v) {
  b.bits[v >> 6] |= uint64_t{1} << (v & 63);
}
inline bool blocked_has(const BlockedSet& b, int v) {
  return (b.bits[v >> 6] >> (v & 63)) & 1;
}

// Largest number of divisors a value in 1..kMaxN has (83160 has 128).
constexpr int kMaxDivisors = 128;

// Stores in out the divisors k of n with 3 <= k < n, in increasing order, at
// most limit of them, and returns how many it stored. out has room for
// kMaxDivisors values.
int middle_divisors(int n, int limit, int* out);

// Calls emit(v) for each blocked value of case (n, m), in the order the case
// input file lists them: the divisors of n from 3 up to n - 1 while fewer than
// m are listed, then rand() % n + 1 until there are m. n must be at least 1
// when m is. An emit that returns bool stops the list by returning false.
template <class Emit>
void blocked_values(int n, int m, Rng& rng, Emit emit) {
  if (m <= 0) return;
  auto go_on = [&](int v) {
    if constexpr (std::is_same_v<decltype(emit(v)), bool>) {
      return emit(v);
    } else {
      emit(v);
      return true;
    }
  };
  int divisors[kMaxDivisors];
  int count = middle_divisors(n, m, divisors);
  for (int j = 0; j < count; j++)
    if (!go_on(divisors[j])) return;
  for (int j = count; j < m; j++)
    if (!go_on(rng_next(rng) % n + 1)) return;
}

#endif  // GENERATOR_BLOCKED_H_
