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
// directory, replacing each case's pair of files as a pair. The random values
// come from one generator seeded once with seed. solver answers each case
// (the benchmarks swap it).
//
// Returns the exit status: 0 when every case is written; 1 when a file
// cannot be written, after the cases before it, with error set to
// "NAME: REASON"; 128 + the signal when a signal asked the run to stop
// (see catch_interrupts), after finishing or dropping the case in hand, with
// error saying how many cases are done. No temporary file is left behind.
int run_batch(const std::vector<Case>& cases, uint32_t seed, std::string& error,
              SolveFn solver = solve);

#endif  // GENERATOR_BATCH_H_
