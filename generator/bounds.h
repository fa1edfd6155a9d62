#ifndef GENERATOR_BOUNDS_H_
#define GENERATOR_BOUNDS_H_

#include <cstdint>

// A case's values are 1..n; every table that is indexed by value has room
// for the largest n, entry 0 unused.
constexpr int kTableSize = 100100;
constexpr int kMaxN = kTableSize - 1;

// Marks a blocked value in the memo table, and starts the running minimum.
constexpr int kBlocked = 10000000;
// A memo entry above this means 1 cannot be reached; it is written as -1.
constexpr int kAnswerLimit = 9999999;

#endif  // GENERATOR_BOUNDS_H_
