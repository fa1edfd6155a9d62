#ifndef GENERATOR_BLOCKED_H_
#define GENERATOR_BLOCKED_H_

#include <cstdint>

#include "bounds.h"

// The blocked values of the current case, one bit a value: 12.5 kB, which
// stays in the fastest cache while a case marks and tests its values.
struct BlockedSet {
  uint64_t bits[(kTableSize + 63) / 64];
};

// Empties the set for a new case.
void blocked_clear(BlockedSet& b);

// Empties the set's values 0..n for a new case of n, whose reading and
// solving look at no other: a small case clears a few words, not the
// 12.5 kB of the set, which for many small cases was a sixth of the
// check's own time.
void blocked_clear_to(BlockedSet& b, int n);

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

// How many middle_divisors would store: the count alone, which stops as
// soon as it reaches limit. --check --seed counts each case's divisors to
// find where its draws start, before any file is read: for 10^5 tiny
// cases, listing them took 3 % of the check on 8 processors.
int middle_divisor_count(int n, int limit);

#endif  // GENERATOR_BLOCKED_H_
