#ifndef GENERATOR_CASE_VALUES_H_
#define GENERATOR_CASE_VALUES_H_

// The blocked values of a case, in the order its input file lists them:
// the divisors of n from 3 up to n - 1 while fewer than m are listed, then
// rand() % n + 1 until there are m. The one statement of that order, for
// the run that writes the values and the check that makes them again.

#include <cstdint>

#include "blocked.h"
#include "input.h"
#include "rng.h"

struct CaseValues {
  int n;
  int m;
  uint64_t inverse;  // of n, for remainders without a division
  int divisors[kMaxDivisors];
  int count;  // of the divisors listed
  int taken;  // values given so far
  Rng rng;    // where the random values go on from
};

// Starts the values of case c, the generator at rng as a run has it when
// the case begins. n must be at least 1 when m is.
void case_values_start(CaseValues& v, const Case& c, const Rng& rng);

// The value that a random draw x (0..kRandMax) gives in a case of n.
inline int draw_value(int x, int n) { return x % n + 1; }

// draw_value(x, v.n) restated without a division, which would cost more
// than the rest of a value: with inverse = ceil(2^64 / n), the low 64 bits
// of inverse * x are the fraction x / n in 64-bit fixed point, and times n
// its high bits are the remainder, exactly for every 32-bit x and n
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation",
// 2019). CaseValues.DrawValueIsThePlainOne holds the two together.
inline int case_draw_value(uint32_t x, const CaseValues& v) {
  uint64_t fraction = v.inverse * x;
  return static_cast<int>((static_cast<unsigned __int128>(fraction) *
                           static_cast<uint32_t>(v.n)) >>
                          64) +
         1;
}

// The next value; false once every value has been given.
bool case_values_next(CaseValues& v, int& value);

// Moves v on to its value number to (counted from 0, at least where v
// is), as if the values before it had been given; in O(log) steps.
void case_values_skip(CaseValues& v, int to);

// How many random values case c draws: m less the divisors it lists.
int64_t case_draws(const Case& c);

// Calls emit(v) for each value of case c in turn, from the generator at
// rng, which is left where the next case's values start.
template <class Emit>
void case_values_each(const Case& c, Rng& rng, Emit emit) {
  CaseValues v;
  case_values_start(v, c, rng);
  for (int x; case_values_next(v, x);) emit(x);
  rng = v.rng;
}

#endif  // GENERATOR_CASE_VALUES_H_
