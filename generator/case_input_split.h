#ifndef GENERATOR_CASE_INPUT_SPLIT_H_
#define GENERATOR_CASE_INPUT_SPLIT_H_

// One large case input file checked on several threads at once: one file
// is otherwise parsed by one processor however many there are.

#include <string>

#include "blocked.h"

// A file is worth parsing in pieces from twice this size, a thread for
// each multiple of it.
constexpr long long kSplitShare = 8 << 20;

// Checks the case input file open as fd, of size bytes, as
// check_case_input does, and says the same of it: the values are cut into
// pieces at value boundaries, which threads threads (this one among them)
// take in turn, read with read_at and parse each into marks of its own;
// the marks are then merged. Where any piece has a fault, or the count
// differs from the header's, the file is read again on this thread alone,
// which words what is wrong. Returns what check_case_input returns.
int check_case_input_split(int fd, long long size, unsigned pieces,
                           unsigned threads, BlockedSet& blocked,
                           std::string& problem);

#endif  // GENERATOR_CASE_INPUT_SPLIT_H_
