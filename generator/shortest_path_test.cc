/*
 * Tests shortest_path on blocked sets written by hand, enumerated in full for small n, and drawn
 * by generators with fixed seeds. The tests share one file-wide set, so each case clears and
 * refills it before holds reads it. The fixed seeds make every run try the same cases.
 */
#include "shortest_path.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "case_values.h"
#include "memo.h"

// Each path checked move by move against the definition of a move and the
// blocked values, and its length against the memoised search's answer.

namespace {

BlockedSet blocked;

// A division by an odd d of 3 or more, landing on 2 or more: 12 -> 4 is a move (d = 3), 12 -> 6 is
// not (d = 2).
bool is_move(int x, int y) {
  if (y == x - 1) return true;
  if (y < 2) return false;
  if (x % y != 0) return false;
  int d = x / y;
  return d >= 3 && d % 2 == 1;
}

void holds(int n, const char* what) {
  int answer = memo_answer(n, blocked);
  std::vector<int> path = shortest_path(n, blocked);
  if (answer < 0) {
    ASSERT_TRUE(path.empty()) << what << ", n=" << n;
    return;
  }
  // An empty path gives -1 here and fails, so front and back below always have a value.
  ASSERT_EQ(static_cast<int>(path.size()) - 1, answer) << what << ", n=" << n;
  ASSERT_EQ(path.front(), n) << what;
  ASSERT_EQ(path.back(), 1) << what;
  for (size_t k = 1; k < path.size(); k++) {
    ASSERT_TRUE(is_move(path[k - 1], path[k]))
        << what << ", n=" << n << ": " << path[k - 1] << " -> " << path[k];
    // 1 counts as reached even when blocked.
    if (path[k] != 1) {
      ASSERT_FALSE(blocked_has(blocked, path[k]))
          << what << ", n=" << n << ": " << path[k] << " is blocked";
    }
  }
}

}  // namespace

TEST(ShortestPath, TheWorkedExample) {
  // The case (12, 3) blocks 12's divisors 3, 4 and 6.
  blocked_clear(blocked);
  for (int v : {3, 4, 6}) blocked_add(blocked, v);
  EXPECT_EQ(shortest_path(12, blocked), (std::vector<int>{12, 11, 10, 2, 1}));
  blocked_clear(blocked);
  blocked_add(blocked, 1);
  EXPECT_EQ(shortest_path(1, blocked), std::vector<int>{});  // n blocked
  EXPECT_EQ(shortest_path(2, blocked), (std::vector<int>{2, 1}));
}

TEST(ShortestPath, EveryBlockedSetOfSmallCases) {
  for (int n = 1; n <= 13; n++) {
    // Bit v - 1 of set blocks v, so n itself is blocked in half of the sets.
    for (uint32_t set = 0; set < (1u << n); set++) {
      blocked_clear(blocked);
      for (int v = 1; v <= n; v++)
        if (set & (1u << (v - 1))) blocked_add(blocked, v);
      holds(n, "exhaustive");
    }
  }
}

TEST(ShortestPath, GeneratedAndRandomCases) {
  Rng rng;
  rng_seed(rng, 2027);
  for (int n = 1; n <= 2000; n += 3) {
    for (int m : {0, 2, n / 8, n / 2}) {
      blocked_clear(blocked);
      // rng runs on from case to case, so adding or reordering cases changes the later lists.
      case_values_each({n, m}, rng, [](int v) { blocked_add(blocked, v); });
      holds(n, "generated list");
    }
  }
  std::mt19937 pick(9);
  for (double density : {0.01, 0.2, 0.5, 0.8}) {
    for (int k = 0; k < 200; k++) {
      int n = std::uniform_int_distribution<int>(1, 5000)(pick);
      std::bernoulli_distribution blocks(density);
      blocked_clear(blocked);
      // Stops short of n, which would otherwise often be blocked and leave nothing to search.
      for (int v = 1; v < n; v++)
        if (blocks(pick)) blocked_add(blocked, v);
      holds(n, "random set");
    }
  }
  for (int n : {kMaxN, 99999, 98304, 59049}) {
    blocked_clear(blocked);
    case_values_each({n, n / 3}, rng, [](int v) { blocked_add(blocked, v); });
    holds(n, "large");
  }
}
