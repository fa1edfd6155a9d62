#ifndef GENERATOR_BATCH_H_
#define GENERATOR_BATCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "blocked.h"
#include "input.h"
#include "solver.h"

// Solves one case: the answer to write, or -1.
using SolveFn = int (*)(int n, const BlockedSet& b);

// Writes the case files .1.in/.1.out, .2.in/.2.out, ... into the current
// directory, replacing files of those names. The random values come from one
// generator seeded once with seed. Stops at the first file that cannot be
// written, leaving the cases before it complete, and returns false with error
// set to "NAME: REASON". solver answers each case (the benchmarks swap it).
bool run_batch(const std::vector<Case>& cases, uint32_t seed,
               std::string& error, SolveFn solver = solve);

#endif  // GENERATOR_BATCH_H_
