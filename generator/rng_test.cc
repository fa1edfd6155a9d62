#include "rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// What the Windows runtime's rand() gives after srand(1): its first ten
// results, as any program on Windows prints them.
TEST(Rng, FollowsTheWindowsRuntimeSequence) {
  Rng rng;
  rng_seed(rng, 1);
  const int expected[] = {41,    18467, 6334,  26500, 19169,
                          15724, 11478, 29358, 26962, 24464};
  for (int want : expected) EXPECT_EQ(rng_next(rng), want);
}

// The random values are rand() % n + 1, so every result must lie in
// 0..kRandMax, and all of that range must come up: a generator that lost
// its high bit would halve the values of large cases.
TEST(Rng, CoversExactlyItsRange) {
  for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu}) {
    Rng rng;
    rng_seed(rng, seed);
    std::vector<bool> seen(kRandMax + 1);
    for (int k = 0; k < 1000000; k++) {
      int v = rng_next(rng);
      ASSERT_GE(v, 0);
      ASSERT_LE(v, kRandMax);
      seen[v] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kRandMax + 1)
        << "seed " << seed;
  }
}

// Skipping ahead lands where as many single steps land.
TEST(Rng, SkipsAheadAsStepByStep) {
  for (uint32_t seed : {0u, 77u, 0xFFFFFFFFu}) {
    Rng stepped;
    rng_seed(stepped, seed);
    for (uint64_t done = 0, k = 0; k < 3000; k++) {
      uint64_t target = k * k * 7 + (k & 3);  // gaps of every size, some 0
      for (; done < target; done++) rng_next(stepped);
      Rng skipped;
      rng_seed(skipped, seed);
      rng_skip(skipped, target);
      ASSERT_EQ(skipped.state, stepped.state)
          << "seed " << seed << ", " << target << " steps";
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
