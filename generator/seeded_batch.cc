/*
 * Turns the cases' draw counts into running sums, then walks one generator along them, copying it
 * at each case.
 */
#include "seeded_batch.h"

#include "case_values.h"

std::vector<uint64_t> offsets_of(const std::vector<Case>& cases) {
  std::vector<uint64_t> offsets;
  offsets.reserve(cases.size());
  uint64_t offset = 0;
  for (const Case& c : cases) {
    offsets.push_back(offset);
    offset += static_cast<uint64_t>(case_draws(c));
  }
  return offsets;
}

std::vector<Rng> case_starts(const SeededBatch& batch) {
  const std::vector<uint64_t> offsets = offsets_of(batch.cases);
  std::vector<Rng> starts(offsets.size());
  Rng rng;
  rng_seed(rng, batch.seed);
  uint64_t at = 0;
  for (size_t k = 0; k < offsets.size(); k++) {
    // Skips only the gap since the case before: draws of 5, 0, 7 give offsets 0, 5, 5 and skips of
    // 0, 5, 0.
    rng_skip(rng, offsets[k] - at);
    at = offsets[k];
    starts[k] = rng;
  }
  return starts;
}
