#ifndef GENERATOR_CASE_READ_H_
#define GENERATOR_CASE_READ_H_

// The check's reading of its cases on the queue: each case input file
// opened, compared or parsed, whole or in pieces on any thread, then the
// head of its answer file, into the case's slot, for the check to judge
// in order.

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "blocked.h"
#include "case_head.h"
#include "case_pieces.h"
#include "case_text.h"
#include "check.h"
#include "input.h"
#include "line_ends.h"
#include "listing.h"
#include "rng.h"
#include "seeded_batch.h"
#include "work_queue.h"

// An input file this large takes long enough to parse, a quarter of a
// millisecond or more, that reading on other threads pays: the workers
// start once one turns up.
constexpr size_t kLargeInput = 256 * 1024;

// Or once the check's own thread has read this many small ones alone, and
// as many again are left. A small case costs about what a turn of the
// queue's lock and a wake-up cost (with 10,000 small case files, handing
// each to a worker on its own made the check four to five times slower),
// so the workers take them in groups of kGroupFiles consecutive files,
// while the files are that small.
constexpr size_t kSmallAlone = 256;
constexpr size_t kGroupFiles = 8;

// What reading a case's two files found, before its answer is solved.
struct CaseRead {
  bool ok = false;
  std::string bad;      // when not ok, the file that failed
  std::string problem;  // and why
  int n = 0;
  int answer = 0;  // once judged
  BlockedSet marks;
  char answer_head[64];  // the first bytes of the answer file
  size_t answer_head_size = 0;
  char input_head[kHeaderRoom];  // and of the input file, its header's line end
  size_t input_head_size = 0;
  // Failures that say nothing about the data: the case is read again, or
  // the failure thrown again, where it is judged.
  bool no_descriptor = false;  // a file could not be opened for want of one
  bool out_of_memory = false;
  bool input_missing = false;  // its input file, read before the listing
  // Its answer file was read without being asked what it is: should the
  // answer fail, the name is looked at, for a device read in its place.
  bool answer_unasked = false;
  // --recipe's first reading: the input file's head, where it has one,
  // and whether the file was left unread past it, for the gate.
  bool head_taken = false;
  bool left_for_gate = false;
  CaseHead head;
  LineEnd head_end = LineEnd::kLf;

  // Before the case is read, or read again; the marks are the reader's.
  void start() {
    ok = no_descriptor = out_of_memory = input_missing = answer_unasked = false;
    head_taken = left_for_gate = false;
    n = 0;
    input_head_size = 0;
    problem.clear();
  }
};

// One of the queue's slots: the case read there, and the case input file
// while it is read.
struct CaseSlot {
  CaseRead read;
  int i = 0;           // the case
  int fd = -1;         // its input file, while open
  long long size = 0;  // as it was opened
  // The first bytes of its input file, read as it was opened (or none),
  // and whether the file was left unasked what it is (open_case_file).
  char head[4096];
  size_t head_len = 0;
  bool unasked = false;
  std::unique_ptr<FilePieces> pieces;  // or null, to be read whole
  bool to_share = false;  // left to a thread that shares the process's table
  Copy* copy = nullptr;   // where what is read goes, if any
  // The case whose text the file is compared with, its values from start:
  // the batch's, or a plain check's guess from the file's head; or null,
  // where the file is parsed.
  const Case* like = nullptr;
  Rng start{0};
  Case guess{};
};

// The reading of what is checked: the queue's files are the case input
// files, each begun where it is opened, read whole or in pieces, and
// finished once its pieces are done. Final, and held whole by the check:
// the workers call begin and finish until the queue stops, and the queue
// stops as this is destroyed, before its type is unmade.
struct CaseReading final : WorkQueue::Files {
  const SeededBatch* batch = nullptr;  // --check --seed's batch, or none
  CaseCopies* copies = nullptr;        // --export's, or none
  // The input files to read, in case order: the listing's, up to the
  // last case checked.
  // Until the listing is known (listing_known), file k is taken to be case k +
  // 1's, as it is where no case is missing, and none of these is read.
  const int* ins = nullptr;
  size_t in_count = 0;
  // The input files judged before the listing was done that it does not
  // have, each removed after it was read: the queue's file k is from then
  // on the listing's k - shift, so that the queue has as many files as
  // are judged, and all of them.
  size_t shift = 0;
  const Listing* listing = nullptr;  // what is read, as listed
  std::atomic<bool> listing_known{false};
  std::vector<Rng> starts;  // --seed: where each case's values start
  // --recipe's first reading, a plain check that takes each input file's
  // head and leaves a file that holds more values than its head for the
  // gate, which reads it once the seed is known.
  bool take_heads = false;
  unsigned threads = 0;  // workers beside this thread
  size_t group = 1;      // the most files a worker begins at once
  bool started = false;  // the workers, once a large file is seen
  // The queue's slots: one, until workers start. A deque, so that those
  // in use stay where they are as it grows.
  std::deque<CaseSlot> slots;
  std::unique_ptr<WorkQueue> queue;  // stopped before the slots go

  size_t begin(size_t k, size_t slot) override;
  void unit(size_t slot, size_t j) override { slots[slot].pieces->run(j); }
  size_t finish(size_t slot) override;
};

// s's case read again on this thread, its pieces in turn.
void read_again(CaseReading& reading, CaseSlot& s);

#endif  // GENERATOR_CASE_READ_H_
