#include "seeded_batch.h"

#include "case_values.h"

std::vector<uint64_t> offsets_of(const std::vector<Case>& cases) {
  std::vector<uint64_t> offsets;
  uint64_t offset = 0;
  for (const Case& c : cases) {
    offsets.push_back(offset);
    offset += static_cast<uint64_t>(case_draws(c));
  }
  return offsets;
}

std::vector<Rng> case_starts(const SeededBatch& recipe) {
  std::vector<Rng> starts(recipe.cases.size());
  Rng rng;
  rng_seed(rng, recipe.seed);
  for (size_t k = 0; k < recipe.cases.size(); k++) {
    starts[k] = rng;
    rng_skip(rng, static_cast<uint64_t>(case_draws(recipe.cases[k])));
  }
  return starts;
}
