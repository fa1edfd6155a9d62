#include "blocked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "case_values.h"
#include "plain_values.h"

namespace {

std::vector<int> values(int n, int m, uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed);
  std::vector<int> v;
  case_values_each({n, m}, rng, [&](int x) { v.push_back(x); });
  return v;
}

// The divisor pass as written out plainly: every k from 3 while k < n and
// fewer than limit are listed.
std::vector<int> naive_divisors(int n, int limit) {
  std::vector<int> v;
  for (int k = 3; k < n && static_cast<int>(v.size()) < limit; k++)
    if (n % k == 0) v.push_back(k);
  return v;
}

}  // namespace

// Draws are not checked against the divisors already listed, so a value may repeat: for 12 and 5,
// the divisor 6 is followed by 41 % 12 + 1, which is 6 again.
TEST(BlockedValues, Table) {
  struct Row {
    int n, m;
    std::vector<int> want;
  } rows[] = {
      {12, 0, {}},
      {12, -5, {}},
      {12, 2, {3, 4}},
      {12, 3, {3, 4, 6}},
      // Seed 1 draws 41 and 18467: 41 % 12 + 1 and 18467 % 12 + 1.
      {12, 5, {3, 4, 6, 6, 12}},
      {6, 1, {3}},
      // 2 is never listed by the divisor pass; then 41 % 6 + 1.
      {6, 2, {3, 6}},
      {4, 1, {41 % 4 + 1}},
      {13, 2, {41 % 13 + 1, 18467 % 13 + 1}},
      {1, 3, {1, 1, 1}},
      {2, 1, {41 % 2 + 1}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(values(r.n, r.m, 1), r.want) << "n=" << r.n << " m=" << r.m;
}

TEST(BlockedValues, RandomFillContinuesOneSequenceAcrossCases) {
  Rng rng;
  rng_seed(rng, 1);
  std::vector<int> v;
  case_values_each({7, 2}, rng, [&](int x) { v.push_back(x); });
  case_values_each({100, 0}, rng, [&](int x) { v.push_back(x); });
  case_values_each({100099, 2}, rng, [&](int x) { v.push_back(x); });
  // 100099 = 31 * 3229: its divisors fill the list, nothing is drawn.
  case_values_each({40000, 3}, rng, [&](int x) { v.push_back(x); });
  // The three cases between drew nothing, so this one takes the third number of the sequence,
  // 6334, and not a fresh 41.
  case_values_each({7, 1}, rng, [&](int x) { v.push_back(x); });
  std::vector<int> want = {41 % 7 + 1, 18467 % 7 + 1, 31, 3229, 4, 5,
                           8,          6334 % 7 + 1};
  EXPECT_EQ(v, want);
}

// Cases one after another, as a run writes them from one generator: each
// case's values, divisors and draws, against the plain list, which tries
// every k and draws value by value.
TEST(BlockedValues, AgreeWithThePlainListCaseAfterCase) {
  for (uint32_t seed : {1u, 2u, 4294967295u}) {
    Rng rng, plain;
    rng_seed(rng, seed);
    rng_seed(plain, seed);
    for (int n : {1, 2, 3, 4, 6, 12, 13, 64, 720, 32767, 32768, 32769, 83160,
                  98280, 100099}) {
      for (int m : {-3, 0, 1, 2, 5, 127, 128, 129, 2000}) {
        std::vector<int> got;
        case_values_each({n, m}, rng, [&](int x) { got.push_back(x); });
        ASSERT_EQ(got, plain_values(n, m, plain))
            << "seed=" << seed << " n=" << n << " m=" << m;
      }
    }
  }
}

TEST(BlockedValues, RandomValuesStayWithinOneToN) {
  for (int n : {1, 2, 3, 32767, 32768, 32769, 100099}) {
    for (int x : values(n, 5000, 99)) {
      ASSERT_GE(x, 1);
      ASSERT_LE(x, n);
    }
  }
}

TEST(MiddleDivisors, AgreesWithTestingEveryK) {
  int out[kMaxDivisors];
  for (int n = 1; n <= 20000; n++) {
    // With n = 12, limit 2 takes 3 from the small divisors and 4 from the cofactors, so the cut
    // falls in the second half; 1000 exceeds every count and gives the whole list.
    for (int limit : {0, 1, 2, 5, 1000}) {
      int count = middle_divisors(n, limit, out);
      ASSERT_EQ(std::vector<int>(out, out + count), naive_divisors(n, limit))
          << "n=" << n << " limit=" << limit;
      ASSERT_EQ(middle_divisor_count(n, limit), count)
          << "n=" << n << " limit=" << limit;
    }
  }
  // 83160 fills all but the excluded 1, 2 and n of the kMaxDivisors places; 65536 and 99225 are
  // squares, whose root must be listed once.
  for (int n : {83160, 98280, 100099, 99991, 65536, 99225}) {
    int count = middle_divisors(n, 1000, out);
    ASSERT_EQ(std::vector<int>(out, out + count), naive_divisors(n, 1000));
    ASSERT_EQ(middle_divisor_count(n, 1000), count);
    // One step of the count can add a pair and pass the limit: 83160 goes from 2 to 4, which must
    // come back as 3.
    ASSERT_EQ(middle_divisor_count(n, 3), std::min(count, 3));
  }
}

TEST(BlockedSet, ClearForgetsTheLastCase) {
  static BlockedSet b;
  blocked_clear(b);
  blocked_add(b, 5);
  EXPECT_TRUE(blocked_has(b, 5));
  EXPECT_FALSE(blocked_has(b, 6));
  blocked_clear(b);
  EXPECT_FALSE(blocked_has(b, 5));
  // 63, 64 and 65 straddle the border between two words, and kMaxN is the last value the set must
  // hold.
  for (int v : {1, 63, 64, 65, kMaxN}) blocked_add(b, v);
  for (int v = 1; v <= kMaxN; v++)
    ASSERT_EQ(blocked_has(b, v),
              v == 1 || v == 63 || v == 64 || v == 65 || v == kMaxN)
        << v;
  blocked_clear(b);
  for (int v = 1; v <= kMaxN; v++) ASSERT_FALSE(blocked_has(b, v)) << v;
}

// A case clears the set only up to its own n: what each case of a run
// marks, read back over 1..n, is its values and nothing a case before
// left, against a plain set of the case's values. The ns sit at the
// edges of the set's words, and a large case comes before small ones.
TEST(BlockedSet, ClearToForgetsTheLastCaseUpToN) {
  static BlockedSet b;
  blocked_clear(b);
  for (int v = 1; v <= kMaxN; v++) blocked_add(b, v);
  std::mt19937 random(7);
  for (int n : {1, 2, 63, 64, 65, kMaxN, 127, 128, 129, 1000, 64, 63, kMaxN,
                kMaxN - 1, 1, 200, 191, 192, 193}) {
    blocked_clear_to(b, n);
    std::vector<bool> plain(static_cast<size_t>(n) + 1, false);
    std::uniform_int_distribution<int> value(1, n);
    for (int k = 0; k < n / 3; k++) {
      const int v = value(random);
      blocked_add(b, v);
      plain[static_cast<size_t>(v)] = true;
    }
    for (int v = 1; v <= n; v++)
      ASSERT_EQ(blocked_has(b, v), plain[static_cast<size_t>(v)])
          << "n=" << n << " v=" << v;
  }
}
