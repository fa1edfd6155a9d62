#include "memo.h"

#include <algorithm>

int A[kTableSize];

int f(int a) {
  if (a == 1) return 0;  // reached, even when 1 is marked
  if (A[a] >= 1) return A[a];
  int best = kBlocked;
  for (int i = 2; i * i <= a; i++) {
    if (a % i != 0) continue;
    if ((a / i) % 2 == 1) best = std::min(best, f(i));  // divide by a / i
    if (i % 2 == 1) best = std::min(best, f(a / i));    // divide by i
  }
  best = std::min(best, f(a - 1));
  A[a] = best + 1;
  return A[a];
}

int memo_answer(int n, const BlockedSet& b) {
  for (int v = 1; v <= n; v++) A[v] = blocked_has(b, v) ? kBlocked : 0;
  for (int v = 1; v <= n; v++) f(v);
  return A[n] > kAnswerLimit ? -1 : A[n];
}
