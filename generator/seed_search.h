#ifndef GENERATOR_SEED_SEARCH_H_
#define GENERATOR_SEED_SEARCH_H_

// Finding the seeds that make a given list of random values, by stepping
// the generator (rng.h) back from where a value was drawn.

#include <cstddef>
#include <cstdint>
#include <vector>

// One random value as a set holds it: the generator's state step steps
// after the seed (1 for the first draw of a run) gave value, which is
// rand() % n + 1.
struct Draw {
  uint64_t step;
  int n;
  int value;
};

// The seeds in 0..4294967295 that give every draw: how many they are, and
// the lowest of them in increasing order, at most `most` of them. A seed
// and the same seed with its top bit flipped give the same draws (the
// multiplier is odd, so the top bit of the state never reaches the bits
// that are drawn): count is always even.
struct Seeds {
  uint64_t count = 0;
  std::vector<uint32_t> lowest;
};

// Every seed, when no draw says anything about the seed (none at all, or
// only draws of n = 1).
constexpr uint64_t kEverySeed = uint64_t{1} << 32;

// Searches the states at the draw that says most about the seed: where
// its n is 32768 or more, the value is the draw itself, bits 16 to 30 of
// the state, and 2^16 states are left to try against the other draws;
// with a smaller n, 2^31 / n states. The work is shared by up to threads
// threads (0: as many as there are processors).
Seeds find_seeds(const std::vector<Draw>& draws, size_t most,
                 unsigned threads = 0);

// The map x -> mul x + add of the generator's state over delta steps,
// forward or, for a negative delta, back.
struct StateMap {
  uint32_t mul, add;
};
StateMap state_map(int64_t delta);

#endif  // GENERATOR_SEED_SEARCH_H_
