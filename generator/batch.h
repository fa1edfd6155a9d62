#ifndef GENERATOR_BATCH_H_
#define GENERATOR_BATCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "blocked.h"
#include "input.h"
#include "line_ends.h"
#include "solver.h"

// Solves one case: the answer to write, or -1.
using SolveFn = int (*)(int n, const BlockedSet& b);

// What a run did, for -v.
struct BatchReport {
  int written = 0;     // cases whose pair is in place
  int unsolvable = 0;  // of those, answered -1
  int largest = -1;    // the largest answer other than -1
};

// Writes the case files .1.in/.1.out, .2.in/.2.out, ... into the current
// directory, replacing each case's pair of files as a pair. The random values
// come from one generator seeded once with seed. solver answers each case
// (the benchmarks swap it). Every line end, the headers' and those of the
// answers of -1, is line_end.
//
// Returns the exit status: 0 when every case is written; 1 when a file
// cannot be written, after the cases before it, with error set to
// "NAME: REASON"; 128 + the signal when a signal asked the run to stop
// (see catch_interrupts), after finishing or dropping the case in hand, with
// error saying how many cases are done. No temporary file is left behind.
int run_batch(const std::vector<Case>& cases, uint32_t seed, std::string& error,
              SolveFn solver = solve, BatchReport* report = nullptr,
              LineEnd line_end = kNativeLineEnd);

// The cases that have case files here numbered above total, left by an
// earlier, larger batch: how many, the lowest and the highest.
struct CasesAbove {
  long long count = 0;
  int lowest = 0;
  int highest = 0;
};

// Those cases; false where the directory cannot be listed.
bool cases_above(int total, CasesAbove& above);

// Removes the case files .i.in and .i.out with i above total that an
// earlier, larger batch left in the current directory, and puts their names
// in removed, in order. The caller holds the directory's lock. Returns the
// exit status: 0 when they are all gone; 1 with error set to "NAME: REASON"
// when one cannot be removed, or when a directory of such a name, which is
// left alone, keeps the set from being exactly the batch; 128 + the signal
// when a signal asked the run to stop, at the next file, with error saying
// how many were removed.
int prune_cases(int total, std::vector<std::string>& removed,
                std::string& error);

#endif  // GENERATOR_BATCH_H_
