#ifndef GENERATOR_CASE_INPUT_SPLIT_H_
#define GENERATOR_CASE_INPUT_SPLIT_H_

// One large case input file checked on several threads at once: one file
// is otherwise parsed by one processor however many there are.

#include <string>

#include "blocked.h"

// A piece of a file's values is worth a thread of its own from this size.
constexpr long long kSplitPiece = 8 << 20;

// Checks the case input file open as fd, of size bytes, as
// check_case_input does, and says the same of it: the values are cut into
// up to pieces pieces at value boundaries, read with read_at and parsed on
// a thread each, and their marks merged. Where any piece has a fault, or
// the count differs from the header's, the file is read again on this
// thread alone, which words what is wrong. Returns what check_case_input
// returns.
int check_case_input_split(int fd, long long size, unsigned pieces,
                           BlockedSet& blocked, std::string& problem);

#endif  // GENERATOR_CASE_INPUT_SPLIT_H_
