#ifndef GENERATOR_SOLVER_H_
#define GENERATOR_SOLVER_H_

#include "blocked.h"

// The fast solver. Gives the same answer as memo_answer for every case, but
// searches outward from n and stops as soon as the answer is known, instead
// of evaluating every value 1..n.

// Extends the tables to cases up to max_n (1..kMaxN), unless they reach that
// far already. solve does this itself as cases need it, and extending bit by
// bit costs about what one build up to the largest n costs; calling it first
// keeps the set-up out of the first case (the benchmarks do).
void solver_prepare(int max_n);

// Forgets the tables, so that the next case builds them afresh (for tests of
// the extension).
void solver_reset();

// The fewest moves from n to 1 that avoid the values of b, or -1 when 1
// cannot be reached or n itself is blocked. n lies in 1..kMaxN.
int solve(int n, const BlockedSet& b);

#endif  // GENERATOR_SOLVER_H_
