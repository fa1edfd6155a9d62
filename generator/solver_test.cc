#include "solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "case_values.h"
#include "memo.h"

// The fast solver against the memoised search, which is slow but plainly
// follows the definition of a move.

namespace {

BlockedSet blocked;

class Solver : public ::testing::Test {
 protected:
  // Compares both solvers on case n with the current blocked set.
  static void agree(int n, const char* what) {
    int want = memo_answer(n, blocked);
    ASSERT_EQ(solve(n, blocked), want) << what << ", n=" << n;
  }
};

}  // namespace

// The estimate against the memoised search's distances with nothing
// blocked, for every value: exact up to 3, and 4 for all above.
TEST_F(Solver, EstimateIsTheUnblockedDistanceCappedAtFour) {
  blocked_clear(blocked);
  memo_answer(kMaxN, blocked);
  for (int x = 2; x <= kMaxN; x++) {
    ASSERT_LE(A[x], 5) << x;
    ASSERT_EQ(solver_estimate(x), std::min(A[x], 4)) << x;
  }
  ASSERT_EQ(solver_estimate(1), 0);
}

TEST_F(Solver, EveryBlockedSetOfSmallCases) {
  for (int n = 1; n <= 14; n++) {
    for (uint32_t set = 0; set < (1u << n); set++) {
      blocked_clear(blocked);
      for (int v = 1; v <= n; v++)
        if (set & (1u << (v - 1))) blocked_add(blocked, v);
      agree(n, "exhaustive");
    }
  }
}

TEST_F(Solver, GeneratedCasesUpToThreeThousand) {
  Rng rng;
  rng_seed(rng, 2026);
  for (int n = 1; n <= 3000; n++) {
    for (int m : {0, 1, 2, 5, n / 8, n / 2, n}) {
      blocked_clear(blocked);
      case_values_each({n, m}, rng, [](int v) { blocked_add(blocked, v); });
      agree(n, "generated list");
    }
  }
}

TEST_F(Solver, OneTwoAndNBlocked) {
  for (int n = 1; n <= 3000; n += 7) {
    for (int v : {1, 2, n}) {
      blocked_clear(blocked);
      blocked_add(blocked, v);
      agree(n, "one value blocked");
    }
  }
}

TEST_F(Solver, RandomSetsOfEveryDensity) {
  std::mt19937 rng(7);
  for (double density : {0.001, 0.01, 0.1, 0.3, 0.5, 0.8, 0.95}) {
    for (int k = 0; k < 300; k++) {
      int n = std::uniform_int_distribution<int>(1, 5000)(rng);
      std::bernoulli_distribution pick(density);
      blocked_clear(blocked);
      for (int v = 1; v <= n; v++)
        if (pick(rng) && v != n) blocked_add(blocked, v);
      agree(n, "random set");
    }
  }
}

TEST_F(Solver, LargeCases) {
  std::mt19937 rng(11);
  Rng runtime;
  rng_seed(runtime, 5);
  for (int k = 0; k < 24; k++) {
    int n = std::uniform_int_distribution<int>(90000, kMaxN)(rng);
    if (k == 0) n = kMaxN;
    int m = k % 3 == 0 ? 3 : k % 3 == 1 ? 2000 : n / 2;
    blocked_clear(blocked);
    case_values_each({n, m}, runtime, [](int v) { blocked_add(blocked, v); });
    agree(n, "large generated list");
  }
  for (double density : {0.0005, 0.2}) {
    for (int k = 0; k < 4; k++) {
      int n = std::uniform_int_distribution<int>(50000, kMaxN)(rng);
      std::bernoulli_distribution pick(density);
      blocked_clear(blocked);
      for (int v = 1; v < n; v++)
        if (pick(rng)) blocked_add(blocked, v);
      agree(n, "large random set");
    }
  }
}

TEST_F(Solver, StateFromEarlierCasesDoesNotLeak) {
  // A large unreachable case, then small cases, then a large one again.
  const int sequence[][2] = {{kMaxN, 1}, {12, 0}, {99999, 0}, {7, 6}, {30, 0}};
  for (const auto& c : sequence) {
    blocked_clear(blocked);
    if (c[1] > 0) blocked_add(blocked, c[1]);
    agree(c[0], "sequence");
  }
}
