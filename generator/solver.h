#ifndef GENERATOR_SOLVER_H_
#define GENERATOR_SOLVER_H_

#include "blocked.h"

// The fast solver. Gives the same answer as memo_answer for every case, but
// searches outward from n and stops as soon as the answer is known, instead
// of evaluating every value 1..n. It builds no tables: its state lives in
// pages the system zeroes as they are touched (zeroed_pages), taken when
// the first case needs them, of which a case touches only what it visits.

// The fewest moves from n to 1 that avoid the values of b, or -1 when 1
// cannot be reached or n itself is blocked. n lies in 1..kMaxN. There is
// one search state for the process, so only one thread may call it at a
// time: --check solves on its main thread alone. Throws bad_alloc where
// there is no memory for the state.
int solve(int n, const BlockedSet& b);

// The search's estimate of the fewest moves from x to 1 with nothing
// blocked: min(that number, 4), computed from x alone.
int solver_estimate(int x);

#endif  // GENERATOR_SOLVER_H_
