#ifndef GENERATOR_CASE_PIECES_H_
#define GENERATOR_CASE_PIECES_H_

// One large case input file checked on several threads at once: one file
// is otherwise parsed, or compared, by one processor however many there
// are.

#include <string>

#include "blocked.h"
#include "input.h"
#include "rng.h"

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

// The same for --check --seed: compares the file open as fd, of size
// bytes, with the text of case c, its random values from rng, as
// compare_case_input does, and says the same of it. The values are cut
// into pieces of as many values each; the length of each piece's text,
// counted without making it, says where in the file the piece lies, and
// each is then compared on its own with its own marks. A file that differs
// only has to be found so: the caller reads it again whole to say how.
// Where a piece cannot be counted or compared for want of memory, the file
// is compared whole on this thread. Returns what compare_case_input returns.
int compare_case_input_split(int fd, long long size, const Case& c,
                             const Rng& rng, unsigned pieces, unsigned threads,
                             BlockedSet& blocked, std::string& problem);

#endif  // GENERATOR_CASE_PIECES_H_
