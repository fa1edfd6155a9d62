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

// The draw that the generator gives on reaching state: bits 16..30, in
// 0..kRandMax.
inline int rng_draw(uint32_t state) {
  return static_cast<int>((state >> 16) & 0x7FFF);
}

// One step of the runtime's linear congruential generator, and its draw.
inline int rng_next(Rng& rng) {
  rng.state = rng.state * 214013u + 2531011u;
  return rng_draw(rng.state);
}

// Moves rng on by count steps of rng_next at once, in O(log count): k
// steps of the affine map x -> a x + c are the map x -> A x + C, and two
// such maps compose into one, so the maps of 1, 2, 4, ... steps are
// squared up and those that count's bits name are applied. Lets --check
// start any case's values where a run would be after the cases before it.
inline void rng_skip(Rng& rng, uint64_t count) {
  uint32_t mul = 214013u, add = 2531011u;  // the map of 2^k steps
  while (count != 0) {
    if (count & 1) rng.state = rng.state * mul + add;
    add = add * mul + add;  // the map applied twice: (mul, add) after itself
    mul = mul * mul;
    count >>= 1;
  }
}

// The maps of 0 to K steps of rng_next, x -> mul[k] x + add[k], so that
// several draws can be made at once from one state, none waiting on
// another.
template <int K>
struct RngSteps {
  uint32_t mul[K + 1], add[K + 1];
  constexpr RngSteps() : mul(), add() {
    mul[0] = 1;
    for (int k = 1; k <= K; k++) {
      mul[k] = mul[k - 1] * 214013u;
      add[k] = add[k - 1] * 214013u + 2531011u;
    }
  }
};

#endif  // GENERATOR_RNG_H_
