#ifndef GENERATOR_SEEDED_BATCH_H_
#define GENERATOR_SEEDED_BATCH_H_

// What a data set is made from: its batch and its seed, as --check --seed,
// --export --seed and --recipe give them to the check.

#include <cstdint>
#include <vector>

#include "input.h"

struct SeededBatch {
  std::vector<Case> cases;
  uint32_t seed;
  bool goes_on = false;  // the batch's input goes on past its T pairs
};

#endif  // GENERATOR_SEEDED_BATCH_H_
