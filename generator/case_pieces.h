#ifndef GENERATOR_CASE_PIECES_H_
#define GENERATOR_CASE_PIECES_H_

// A large case input file read in pieces, each piece a unit of work that
// any thread may take, so that one file is not left to one processor. The
// verdict is always the one reading the file whole gives: a fault in any
// piece, or a count that differs from the header's, has the file read
// again whole, which words it.

#include <memory>
#include <string>

#include "blocked.h"
#include "input.h"
#include "rng.h"
#include "source.h"

// A file is read in pieces from twice this size, one for each multiple of
// it and at most kMostPieces. A piece takes about half a millisecond: with
// pieces of 4 MB, a set of files of 5 or 6 MB (m about 10^6) was read a
// whole file to a thread, and four processors waited on the last ones.
constexpr long long kPieceBytes = 2 << 20;
constexpr unsigned kMostPieces = 64;

// The pieces a file of size bytes is read in; 1 for a file read whole.
unsigned pieces_for(long long size);

// What reading a case input file found of it: that it holds, its values
// marked; that it differs from what the batch writes, and is to be read
// again to say how (--check --seed only); or that it fails, with the
// problem worded.
struct InputVerdict {
  enum Kind { kHolds, kDiffers, kFails };
  Kind kind;
  int n = 0;  // the case's n, where it holds
};

// The verdicts of check_case_input's answer, and of compare_case_input's
// for a case of the given n.
InputVerdict parsed(int checked);
InputVerdict compared(int same, int n);

// The work on one file in pieces: its units may run at once, on any
// threads, and once all of them are done the verdict is ready.
class FilePieces {
 public:
  virtual ~FilePieces() = default;
  size_t units() const { return units_; }
  // Whether the verdict, once given, came of reading the file whole
  // because the pieces could not tell.
  bool read_whole() const { return read_whole_; }
  // Does unit j. Never throws: a unit that runs out of memory leaves the
  // file to be read whole.
  virtual void run(size_t j) = 0;
  // What reading the file whole finds, with the values marked in
  // blocked; reads the file whole where the pieces cannot tell. May throw
  // bad_alloc.
  virtual InputVerdict verdict(BlockedSet& blocked, std::string& problem) = 0;

 protected:
  size_t units_ = 0;
  bool read_whole_ = false;
};

// The plain check of the case input file open as fd, of size bytes, in
// pieces cut at value boundaries, each parsed into marks of its own and
// merged. nullptr where the header is not one, or the file does not cut
// cleanly: it is then read whole. With copy, every byte read is written to
// it too (source.h).
std::unique_ptr<FilePieces> check_in_pieces(int fd, long long size,
                                            unsigned pieces,
                                            Copy* copy = nullptr);

// --check --seed's comparison of the file open as fd, of size bytes, with
// the text of case c, its random values from rng. The values are cut into
// pieces of as many values each, each compared with marks of its own from
// where the text of those before it ends (counted without making it where
// they are not compared yet). A file that differs only has to be found
// so: the caller reads it again whole to say how.
std::unique_ptr<FilePieces> compare_in_pieces(int fd, long long size,
                                              const Case& c, const Rng& rng,
                                              unsigned pieces,
                                              Copy* copy = nullptr);

// Runs every unit of p on this thread and returns its verdict.
InputVerdict read_all_pieces(FilePieces& p, BlockedSet& blocked,
                             std::string& problem);

#endif  // GENERATOR_CASE_PIECES_H_
