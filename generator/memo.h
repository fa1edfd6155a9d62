#ifndef GENERATOR_MEMO_H_
#define GENERATOR_MEMO_H_

#include "blocked.h"
#include "bounds.h"

// The straightforward solver: a memoised search over every value 1..n. It is
// slow (about n * sqrt(n) steps a case) and obviously right, so it stays as
// the reference that the fast solver is tested and measured against.

// Memo and blocked marks: 0 not yet evaluated, kBlocked blocked, otherwise
// the number of moves to 1 (kBlocked + 1 when 1 cannot be reached).
extern int A[kTableSize];

// Fewest moves from a to 1; stores the result in A[a]. Every value below a
// must be evaluated or blocked already.
int f(int a);

// Clears A[1..n], marks the values of b, evaluates 1..n in increasing order
// and returns the case's answer: A[n], or -1 when it is above kAnswerLimit.
int memo_answer(int n, const BlockedSet& b);

#endif  // GENERATOR_MEMO_H_
