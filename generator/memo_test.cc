/*
 * Holds the memoised solver to answers listed by hand, both as the table stores them and as a case
 * reports them. The tests share one blocked set and the solver's global table, so each case clears
 * the set, and a run rewrites the table only up to its own n.
 */
#include "memo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

BlockedSet blocked;

// Evaluates 1..n with the given values blocked and returns A[n] as it
// stands, before the -1 conversion.
int raw(int n, const std::vector<int>& values) {
  blocked_clear(blocked);
  for (int v : values) blocked_add(blocked, v);
  memo_answer(n, blocked);
  return A[n];
}

}  // namespace

TEST(Memo, UnblockedValuesOneToThirty) {
  const int want[] = {0, 1, 2, 3, 4, 2, 3, 4, 3, 2, 3, 4, 5, 2, 3,
                      4, 5, 2, 3, 4, 3, 2, 3, 4, 5, 2, 3, 4, 5, 2};
  raw(30, {});
  // The run has filled the table, so these calls read it, except f(1), which returns 0 before
  // looking.
  for (int a = 1; a <= 30; a++) EXPECT_EQ(f(a), want[a - 1]) << "a=" << a;
}

// With 3, 4 and 6 blocked, 12 goes 11, 10, 2, 1: four moves. Blocking 11 too leaves no way on.
TEST(Memo, BlockedCases) {
  struct Row {
    int n;
    std::vector<int> values;
    int want;  // A[n] after the case
  } rows[] = {
      {2, {}, 1},
      {3, {}, 2},
      {4, {}, 3},
      {12, {3, 4, 6}, 4},
      {12, {3, 4, 6, 11}, kBlocked + 1},
      {7, {6}, kBlocked + 1},
      {9, {3, 8}, kBlocked + 1},
      {15, {3, 5}, 3},
      {2, {1}, 1},
      {12, {12}, kBlocked},  // n itself blocked
      {1, {1}, kBlocked},    // read directly: the answer is -1
  };
  for (const Row& r : rows)
    EXPECT_EQ(raw(r.n, r.values), r.want) << "n=" << r.n;
}

TEST(Memo, OneIsReachedEvenWhenBlocked) {
  A[1] = kBlocked;
  EXPECT_EQ(f(1), 0);
  EXPECT_EQ(A[1], kBlocked);
}

TEST(Memo, AnswerConvertsUnreachableToMinusOne) {
  struct Row {
    int n;
    std::vector<int> values;
    int want;
  } rows[] = {
      {12, {3, 4, 6}, 4}, {12, {3, 4, 6, 11}, -1}, {12, {12}, -1}, {1, {}, 0},
      {1, {1}, -1},
  };
  for (const Row& r : rows) {
    blocked_clear(blocked);
    for (int v : r.values) blocked_add(blocked, v);
    EXPECT_EQ(memo_answer(r.n, blocked), r.want) << "n=" << r.n;
  }
}

// The run for 12 leaves 13..30 from the first run in the table; the third must evaluate them
// afresh.
TEST(Memo, StaleEntriesAboveNDoNotMatter) {
  EXPECT_EQ(raw(30, {}), 2);
  EXPECT_EQ(raw(12, {3, 4, 6}), 4);
  EXPECT_EQ(raw(30, {}), 2);
}
