#include "rng.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Rng, FollowsTheWindowsRuntimeSequence) {
  Rng rng;
  rng_seed(rng, 1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int want : expected) EXPECT_EQ(rng_next(rng), want);
}

TEST(Rng, StaysInRangeAndReseedsToTheSameSequence) {
  for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu}) {
    Rng a, b;
    rng_seed(a, seed);
    rng_seed(b, seed);
    for (int k = 0; k < 100000; k++) {
      int v = rng_next(a);
      ASSERT_GE(v, 0);
      ASSERT_LE(v, kRandMax);
      ASSERT_EQ(v, rng_next(b));
    }
  }
}

// On Windows the C runtime's own generator is at hand: the copy must return
// exactly what it returns after the same seed.
TEST(Rng, MatchesTheCRuntimeOnWindows) {
#ifdef _WIN32
  for (unsigned seed : {0u, 1u, 42u, 1766188800u, 0xFFFFFFFFu}) {
    std::srand(seed);
    Rng rng;
    rng_seed(rng, seed);
    for (int k = 0; k < 10000; k++)
      ASSERT_EQ(rng_next(rng), std::rand())
          << "seed " << seed << ", draw " << k;
  }
#else
  GTEST_SKIP() << "the C runtime here is not Windows'";
#endif
}
