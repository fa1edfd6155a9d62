#ifndef GENERATOR_MOVES_H_
#define GENERATOR_MOVES_H_

// The puzzle's moves, for the searches that follow them from n: the A*
// solver and the shortest path shown as evidence. (The memoised oracle,
// memo.cc, states them its own way, as the definition the tests hold
// these to.)

#include "blocked.h"
#include "bounds.h"

namespace moves_internal {

// The odd primes up to the square root of kMaxN (316): trial division by
// them finds the odd divisors of the few dozen values a search visits, with
// no table to build.
struct OddPrimes {
  int p[64];
  int count;
};
constexpr OddPrimes make_odd_primes() {
  OddPrimes o{};
  for (int x = 3; x * x <= kMaxN; x += 2) {
    bool prime = true;
    for (int k = 0; k < o.count && o.p[k] * o.p[k] <= x; k++)
      if (x % o.p[k] == 0) prime = false;
    if (prime) o.p[o.count++] = x;
  }
  return o;
}
inline constexpr OddPrimes kOddPrimes = make_odd_primes();

}  // namespace moves_internal

// Calls visit(y) for every move x -> y, x in 2..kMaxN: first y = x - 1,
// then y = x / d for every odd divisor d >= 3 of x with x / d >= 2. The
// divisors come from the odd part of x by its prime factors.
template <class Visit>
void for_each_move(int x, Visit visit) {
  using moves_internal::kOddPrimes;
  visit(x - 1);
  int odd = x;
  while (odd % 2 == 0) odd /= 2;
  int divisors[kMaxDivisors];
  int count = 1;
  divisors[0] = 1;
  for (int k = 0; odd > 1; k++) {
    // Past the primes up to its square root, what is left is a prime.
    int p = k < kOddPrimes.count && kOddPrimes.p[k] * kOddPrimes.p[k] <= odd
                ? kOddPrimes.p[k]
                : odd;
    int before = count;
    for (int power = 1; odd % p == 0;) {
      odd /= p;
      power *= p;
      for (int j = 0; j < before; j++) divisors[count++] = divisors[j] * power;
    }
  }
  for (int j = 1; j < count; j++)  // divisors[0] is 1
    if (divisors[j] != x) visit(x / divisors[j]);
}

#endif  // GENERATOR_MOVES_H_
