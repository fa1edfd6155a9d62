#ifndef GENERATOR_SEEDED_BATCH_H_
#define GENERATOR_SEEDED_BATCH_H_

// What a data set is made from: its batch and its seed, as --check --seed,
// --export --seed and --recipe give them to the check.

#include <cstdint>
#include <vector>

#include "input.h"
#include "rng.h"

struct SeededBatch {
  std::vector<Case> cases;
  uint32_t seed;
  bool goes_on = false;  // the batch's input goes on past its T pairs
};

// The steps of the generator before each case's values, in a run of cases.
std::vector<uint64_t> offsets_of(const std::vector<Case>& cases);

// The seed's generator as a run has it when each case begins: the values
// of every case before have moved it on by their random draws, as
// offsets_of counts them.
std::vector<Rng> case_starts(const SeededBatch& batch);

#endif  // GENERATOR_SEEDED_BATCH_H_
