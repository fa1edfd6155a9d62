#ifndef GENERATOR_CHECK_H_
#define GENERATOR_CHECK_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "case_head.h"
#include "line_ends.h"
#include "seeded_batch.h"

// Checks the data set in the current directory. The case files are found by
// listing the directory once: every .i.in/.i.out pair from case 1 to the
// highest number found. Each case input file must be exactly what the
// generator writes (values taken as they stand), and each answer file must
// hold the answer solved afresh, written as the generator writes it; line
// ends may be LF or CR LF. A gap in the numbering, an answer file without its
// input file, anything but a regular file in a case file's place, and
// temporary files that an interrupted run left behind all fail. Writes one
// line on err for each failure and a summary line on out; changes nothing.
// With verbose, names each case that holds on err too. Returns the exit
// status: 0 when every case holds, 1 when anything fails, there are no case
// files, or a run is writing case files here.
//
// Given the recipe, checks instead that the directory holds exactly what a
// run of it writes: cases 1..T all there, each input file byte for byte the
// run's (its header's line end LF or CR LF), each answer file as above, and
// no case file numbered above T; nothing is read from the batch's files
// but compared. A set with no cases at all then holds when the batch has
// none.
//
// With copies, everything read of the cases 1..T checked is handed to
// them as it is read (--export).
//
// Where the caller catches interrupts and one comes, the check stops
// before the next case, reports nothing, and returns 128 + its signal.
struct Copy;
class CaseCopies {
 public:
  virtual ~CaseCopies() = default;
  // Once the cases to check are known, 1..last, whose input files are
  // ins[0..count), sorted, before any is read; false when the check is not
  // to go on, having said why on err.
  virtual bool start(long long last, const int* ins, size_t count,
                     FILE* err) = 0;
  // Case i's input file, just opened as fd: where what is read of it is
  // copied, or nullptr when it is not. Called again for a case read again.
  virtual Copy* open_input(int i, int fd) = 0;
  // The same, read to its end and about to be closed.
  virtual void close_input(int i, int fd) = 0;
  // Case i's answer file, open as fd, whose first n bytes are head.
  virtual void answer(int i, int fd, const char* head, size_t n) = 0;
  // The check stopped with no verdict: it could not read the set.
  virtual void no_verdict() {}
  // The summary line, once the check is done: false where it is to go on
  // out as a plain check's; true where the copies say it, once they know
  // whether they are done.
  virtual bool take_summary(const std::string&) { return false; }
};

int run_check(FILE* out, FILE* err, bool verbose = false,
              const SeededBatch* recipe = nullptr,
              CaseCopies* copies = nullptr);

// --recipe's check, which reads each file once where the set holds: the
// set read as a plain check reads it, each case input file's head handed
// to take() in case order, but a file that holds more values than its
// head read no further; then, where every case holds so far, the batch
// and the seed from batch(), and the files left read as the gate reads
// them. Where all that holds, and the gate would say nothing but its
// summary, holds() is called and the summary said on err: true. False,
// having said nothing, where anything fails or cannot be read, or a
// signal comes: the gate, run on its own, says how.
class HeadsTaken {
 public:
  virtual ~HeadsTaken() = default;
  virtual void take(const CaseHead& h, LineEnd end) = 0;
  // The batch of the heads taken and a seed that makes every draw of
  // them, or null where there is none: a file read whole, its divisors
  // a run's and every value in its head, is proved by that alone.
  virtual const SeededBatch* batch() = 0;
  virtual void holds() = 0;
};

bool check_once(FILE* err, HeadsTaken& heads);

#endif  // GENERATOR_CHECK_H_
