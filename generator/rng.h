#ifndef GENERATOR_RNG_H_
#define GENERATOR_RNG_H_

#include <cstdint>

// The pseudo-random generator of the Windows C runtime (msvcrt's srand and
// rand), reproduced here so that one seed writes the same case files on every
// platform and compiler, and the same files as the Windows runtime does.
struct Rng {
  uint32_t state;
};

// Largest value rng_next can return.
constexpr int kRandMax = 32767;

inline void rng_seed(Rng& rng, uint32_t seed) { rng.state = seed; }

// One step of the runtime's linear congruential generator; the result lies
// in 0..kRandMax.
inline int rng_next(Rng& rng) {
  rng.state = rng.state * 214013u + 2531011u;
  return static_cast<int>((rng.state >> 16) & 0x7FFF);
}

#endif  // GENERATOR_RNG_H_
