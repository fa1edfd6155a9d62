#include "seed_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "rng.h"

namespace {

constexpr uint32_t kTop = 0x80000000u;

// The draws that seed makes at the given steps with the given n, one n a
// step, as a run draws them.
std::vector<Draw> drawn(uint32_t seed, const std::vector<uint64_t>& steps,
                        const std::vector<int>& ns) {
  std::vector<Draw> draws;
  for (size_t k = 0; k < steps.size(); k++) {
    Rng rng;
    rng_seed(rng, seed);
    rng_skip(rng, steps[k] - 1);
    draws.push_back(Draw{steps[k], ns[k], rng_next(rng) % ns[k] + 1});
  }
  return draws;
}

// Whether seed makes every draw, draws in the order of their steps: the
// generator stepped on from draw to draw.
bool makes(uint32_t seed, const std::vector<Draw>& draws) {
  Rng rng;
  rng_seed(rng, seed);
  uint64_t at = 0;
  for (const Draw& d : draws) {
    rng_skip(rng, d.step - 1 - at);
    at = d.step;
    if (rng_next(rng) % d.n + 1 != d.value) return false;
  }
  return true;
}

std::vector<uint64_t> steps_from(uint64_t first, size_t count) {
  std::vector<uint64_t> steps;
  for (size_t k = 0; k < count; k++) steps.push_back(first + k);
  return steps;
}

}  // namespace

TEST(SeedSearch, StateMapsStepForwardAndBack) {
  for (int64_t delta : {0, 1, 2, 77, 1000003}) {
    Rng rng;
    rng_seed(rng, 123456789u);
    const uint32_t start = rng.state;
    rng_skip(rng, static_cast<uint64_t>(delta));
    const StateMap forward = state_map(delta), back = state_map(-delta);
    EXPECT_EQ(forward.mul * start + forward.add, rng.state) << delta;
    EXPECT_EQ(back.mul * rng.state + back.add, start) << delta;
  }
}

// Against every seed of a range, tried one by one: the search finds
// exactly those of the range that make the draws, and no seed outside it
// that does not. Each shape leaves thousands of seeds, so that the range
// holds some; the draws are those of seeds near the edges of the seed's
// range, where a slip in the top bit or a wrap would show. One shape of
// small n only, whose search tries 2^31 / 90 states, is tried at one seed.
TEST(SeedSearch, FindsWhatTryingEverySeedOfARangeFinds) {
  struct Shape {
    std::vector<uint64_t> steps;
    std::vector<int> ns;
  };
  const std::vector<Shape> shapes = {
      {steps_from(9, 5), {90, 90, 90, 90, 90}},
      {steps_from(1, 5), {7, 7, 1000, 7, 7}},
      {steps_from(1, 2), {100, 100}},
      {{3, 1000, 20}, {40000, 5, 3}},  // the pivot after a draw
      {steps_from(1, 3), {256, 256, 256}},
      {{5, 6, 4000001}, {32767, 16, 3}},
      {steps_from(1, 3), {2, 3, 99999}},
      // Powers of two only, which reach the seed's bits up to 15 + k.
      {steps_from(1, 6), {16384, 2, 16384, 8, 1024, 16384}},
      {steps_from(4, 40), std::vector<int>(40, 2)},
      // Powers of two but one, which alone reaches bit 30.
      {{1, 2, 3, 4, 700}, {16384, 16384, 16384, 16384, 12000}},
  };
  for (uint32_t seed : {2024u, 0u, 5u, kTop - 1, kTop, 0xFFFFFFFFu}) {
    for (const Shape& shape : shapes) {
      if (seed != 2024u && &shape == &shapes[0]) continue;
      std::vector<Draw> draws = drawn(seed, shape.steps, shape.ns);
      const Seeds found = find_seeds(draws, SIZE_MAX);
      std::sort(draws.begin(), draws.end(),
                [](const Draw& a, const Draw& b) { return a.step < b.step; });
      ASSERT_EQ(found.count, found.lowest.size());
      ASSERT_TRUE(std::is_sorted(found.lowest.begin(), found.lowest.end()));
      for (uint32_t s : found.lowest) ASSERT_TRUE(makes(s, draws)) << s;
      const uint32_t from = seed - (1u << 19);  // wraps around at 0
      std::vector<uint32_t> tried, searched;
      for (uint32_t k = 0; k < (1u << 20); k++)
        if (makes(from + k, draws)) tried.push_back(from + k);
      for (uint32_t s : found.lowest)
        if (s - from < (1u << 20)) searched.push_back(s);
      std::sort(tried.begin(), tried.end());
      EXPECT_EQ(searched, tried) << "seed " << seed;
      EXPECT_TRUE(
          std::binary_search(found.lowest.begin(), found.lowest.end(), seed));
    }
  }
}

// Three draws of a large n leave the seed and its twin, whatever the
// seed; the lowest are named first, and both are found.
TEST(SeedSearch, ThreeLargeDrawsLeaveTheSeedAndItsTwin) {
  for (uint32_t seed : {0u, kTop - 1, kTop, 0xFFFFFFFFu, 1797734618u}) {
    const Seeds found =
        find_seeds(drawn(seed, steps_from(1, 3), {100000, 100000, 100000}), 10);
    EXPECT_EQ(found.count, 2u) << seed;
    EXPECT_EQ(found.lowest, (std::vector<uint32_t>{seed & ~kTop, seed | kTop}));
  }
}

// Small n only: many draws narrow it down to the seed, one thread or many.
TEST(SeedSearch, SmallValuesFindTheSeedOnAnyThreads) {
  const uint32_t seed = 3000000001u;
  const std::vector<Draw> draws =
      drawn(seed, steps_from(40, 12), std::vector<int>(12, 100));
  for (unsigned threads : {1u, 3u, 0u}) {
    const Seeds found = find_seeds(draws, 10, threads);
    EXPECT_EQ(found.count, 2u) << threads;
    EXPECT_EQ(found.lowest, (std::vector<uint32_t>{seed & ~kTop, seed | kTop}));
  }
}

// A power of two draws only the low bits of the state, which only the
// seed's low bits reach: however many draws, the bits above stay open.
TEST(SeedSearch, PowersOfTwoLeaveTheHighBitsOpen) {
  const Seeds found =
      find_seeds(drawn(77, steps_from(1, 40), std::vector<int>(40, 64)), 3);
  EXPECT_EQ(found.count, uint64_t{1} << 10);  // bits 22..31 of the seed
  EXPECT_EQ(found.lowest,
            (std::vector<uint32_t>{77, 77 + (1u << 22), 77 + (2u << 22)}));
}

TEST(SeedSearch, OneDrawLeavesTheStatesItDoesNotSay) {
  const Seeds found = find_seeds(drawn(9, {1}, {50000}), 10);
  EXPECT_EQ(found.count, uint64_t{1} << 17);
  EXPECT_EQ(found.lowest.size(), 10u);
}

TEST(SeedSearch, NoDrawThatSaysAnythingLeavesEverySeed) {
  for (const std::vector<Draw>& draws :
       {std::vector<Draw>{}, std::vector<Draw>{{1, 1, 1}, {2, 1, 1}}}) {
    const Seeds found = find_seeds(draws, 3);
    EXPECT_EQ(found.count, kEverySeed);
    EXPECT_EQ(found.lowest, (std::vector<uint32_t>{0, 1, 2}));
  }
}

// Values that no draw gives: above n, or above 32768 where n is larger.
TEST(SeedSearch, ValuesNoDrawGivesLeaveNoSeed) {
  EXPECT_EQ(find_seeds({{1, 5, 6}}, 10).count, 0u);
  EXPECT_EQ(find_seeds({{1, 1, 2}}, 10).count, 0u);
  EXPECT_EQ(find_seeds({{1, 100000, 40000}}, 10).count, 0u);
  EXPECT_EQ(find_seeds({{1, 100000, 32768}, {2, 100000, 40000}}, 10).count, 0u);
  std::vector<Draw> draws = drawn(5, steps_from(1, 4), {900, 900, 900, 900});
  draws[2].value = draws[2].value % 900 + 1;  // one value changed
  const Seeds found = find_seeds(draws, 10);
  for (uint32_t s : found.lowest) EXPECT_NE(s & ~kTop, 5u);
}

TEST(SeedSearch, StepsBetweenTwoStatesAreTheSkip) {
  for (uint32_t from : {0u, 1u, 123456789u, 0xFFFFFFFFu})
    for (uint64_t t : {0ull, 1ull, 2ull, 77ull, 65536ull, 4000000001ull,
                       0xFFFFFFFFull, 0x100000005ull}) {
      Rng rng{from};
      rng_skip(rng, t);
      EXPECT_EQ(steps_between(from, rng.state), static_cast<uint32_t>(t))
          << from << " " << t;
    }
}

// The draws kept are those that reach the seed's highest bits, then of
// the largest n: a draw of 12000 reaches bit 30, which no draw of 16384
// does, and 3 reaches it too, where 2 reaches only bit 16.
TEST(SeedSearch, KeepsTheDrawsThatSayMost) {
  struct Row {
    std::vector<int> ns;
    size_t kept;
    std::vector<int> want;  // the n of each draw kept, in order
  };
  const std::vector<Row> rows = {
      {{16384, 16384, 12000, 16384}, 1, {12000}},
      {{16384, 2, 12000, 16384, 3}, 3, {12000, 3, 16384}},
      {{2, 4, 100000, 16384, 32768}, 2, {100000, 32768}},
      {{2, 8, 4, 1024}, 2, {1024, 8}},
      {{2, 3}, 5, {2, 3}},  // fewer than kept: left as they are
  };
  for (const Row& row : rows) {
    std::vector<Draw> draws;
    for (size_t k = 0; k < row.ns.size(); k++)
      draws.push_back(Draw{k + 1, row.ns[k], 1});
    keep_most_telling(draws, row.kept);
    std::vector<int> ns;
    for (const Draw& d : draws) ns.push_back(d.n);
    EXPECT_EQ(ns, row.want);
  }
}

// Kept in turns, a few thousand at a time as they come, the draws kept
// are those kept of all of them at once, in the same order: the first
// among those that tell alike come first either way.
TEST(SeedSearch, KeepingInTurnsKeepsWhatKeepingOnceKeeps) {
  std::mt19937 gen(43);
  const int ns[] = {2, 3, 8, 60, 300, 16384, 32768, 100000};
  for (size_t kept : {1, 7, 100}) {
    std::vector<Draw> all;
    for (uint64_t step = 1; step <= 2000; step++)
      all.push_back(Draw{step, ns[gen() % 8], 1});
    std::vector<Draw> once = all;
    keep_most_telling(once, kept);
    std::vector<Draw> turns;
    for (const Draw& d : all) {
      turns.push_back(d);
      if (turns.size() == 2 * kept) keep_most_telling(turns, kept);
    }
    keep_most_telling(turns, kept);
    ASSERT_EQ(turns.size(), once.size());
    for (size_t k = 0; k < once.size(); k++)
      EXPECT_EQ(turns[k].step, once[k].step);
  }
}
