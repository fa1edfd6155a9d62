#include "seeded_batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "case_values.h"
#include "rng.h"

namespace {

// The generator stepped draw by draw through each case, as a run of the
// batch steps it: the state where each case's values begin.
std::vector<uint32_t> stepped_starts(const SeededBatch& batch) {
  std::vector<uint32_t> starts;
  Rng rng;
  rng_seed(rng, batch.seed);
  for (const Case& c : batch.cases) {
    starts.push_back(rng.state);
    for (int64_t k = 0; k < case_draws(c); k++) rng_next(rng);
  }
  return starts;
}

TEST(SeededBatch, EachCaseStartsWhereTheDrawsBeforeItEnd) {
  // Cases that draw nothing (n = 1, m = 0, m < 0), few, and many with
  // divisors among their values.
  SeededBatch batch;
  batch.seed = 1797734618;
  batch.cases = {{12, 5},  {1, 40}, {7, 0},         {100, 20000}, {6, -3},
                 {36, 36}, {2, 1},  {99991, 70000}, {12, 5}};
  const std::vector<Rng> starts = case_starts(batch);
  const std::vector<uint32_t> stepped = stepped_starts(batch);
  ASSERT_EQ(starts.size(), stepped.size());
  for (size_t k = 0; k < starts.size(); k++)
    EXPECT_EQ(starts[k].state, stepped[k]) << "case " << k + 1;
  const std::vector<uint64_t> offsets = offsets_of(batch.cases);
  ASSERT_EQ(offsets.size(), batch.cases.size());
  EXPECT_EQ(offsets[0], 0u);
  for (size_t k = 1; k < offsets.size(); k++)
    EXPECT_EQ(offsets[k] - offsets[k - 1],
              static_cast<uint64_t>(case_draws(batch.cases[k - 1])));
}

TEST(SeededBatch, NoCasesNoStarts) {
  SeededBatch batch;
  batch.seed = 3;
  EXPECT_TRUE(case_starts(batch).empty());
  EXPECT_TRUE(offsets_of(batch.cases).empty());
}

}  // namespace
