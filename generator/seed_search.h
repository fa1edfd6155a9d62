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

// The seeds in 0..4294967295 that give every draw, in classes of seeds
// that give the same value for every draw of every n the draws have: a
// draw of n = 2^k (k up to 14) is bits 16 to 15 + k of the state, which
// only the seed's bits 0 to 15 + k reach, and no draw reaches the seed's
// top bit (the multiplier is odd, so that bit of the state never reaches
// the bits drawn). Seeds that agree on bits 0 to reach are one class, of
// 2^(31 - reach) seeds; reach is 30 but where every draw is of such a
// power of two, and -1 where no draw says anything.
struct Seeds {
  uint64_t count = 0;            // of seeds, always a multiple of a class
  std::vector<uint32_t> lowest;  // the lowest, increasing, `most` at most
  int reach = 30;
  std::vector<uint32_t> classes;  // each class's lowest seed, increasing,
                                  // `most` at most
};

// The highest bit of the seed that a draw of n depends on.
int draw_reach(int n);

// How many seeds a class of seeds.reach holds.
inline uint64_t class_size(int reach) { return uint64_t{1} << (31 - reach); }

// The lowest `most` seeds of the classes whose lowest seeds are lows
// (increasing, each below 2^(reach + 1)): all lows, then each plus
// 2^(reach + 1), and so on.
std::vector<uint32_t> lowest_of_classes(const std::vector<uint32_t>& lows,
                                        int reach, size_t most);

// Every seed, when no draw says anything about the seed (none at all, or
// only draws of n = 1).
constexpr uint64_t kEverySeed = uint64_t{1} << 32;

// Searches the states at the draw that says most about the seed: where
// its n is 32768 or more, the value is the draw itself, bits 16 to 30 of
// the state, and 2^16 states are left to try against the other draws;
// with a smaller n, 2^31 / n states, and only 2^16 where every draw is of
// a power of two, as the state's bits above reach are passed over. The
// work is shared by up to threads threads (0: as many as there are
// processors).
Seeds find_seeds(const std::vector<Draw>& draws, size_t most,
                 unsigned threads = 0);

// Keeps the count draws that say most about the seed, in that order:
// those that reach the seed's highest bits first (draw_reach), and of
// those the largest n. The draws left out can only narrow what the kept
// ones leave, which their caller tries on each class.
void keep_most_telling(std::vector<Draw>& draws, size_t count);

// The map x -> mul x + add of the generator's state over delta steps,
// forward or, for a negative delta, back.
struct StateMap {
  uint32_t mul, add;
};
StateMap state_map(int64_t delta);

// How many steps of the generator take its state from `from` to `to`,
// modulo 2^32: every state is on one cycle of 2^32 steps.
uint32_t steps_between(uint32_t from, uint32_t to);

#endif  // GENERATOR_SEED_SEARCH_H_
