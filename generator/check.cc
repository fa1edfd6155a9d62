#include "check.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "batch_compare.h"
#include "blocked.h"
#include "case_answer.h"
#include "case_head.h"
#include "case_input.h"
#include "case_names.h"
#include "case_pieces.h"
#include "case_text.h"
#include "check_report.h"
#include "descriptor_retry.h"
#include "line_ends.h"
#include "listing.h"
#include "platform.h"
#include "quote.h"
#include "rng.h"
#include "seed_words.h"
#include "shortest_path.h"
#include "solver.h"
#include "source.h"
#include "work_queue.h"

namespace {

// An input file this large takes long enough to parse, a quarter of a
// millisecond or more, that reading on other threads pays: the workers
// start once one turns up.
constexpr size_t kLargeInput = 256 * 1024;

// Or once the check's own thread has read this many small ones alone, and
// as many again are left. A small case costs about what a turn of the
// queue's lock and a wake-up cost (with 10,000 small case files, handing
// each to a worker on its own made the check four to five times slower),
// so the workers take them in runs of kRun consecutive files, while the
// files are that small.
constexpr size_t kSmallAlone = 256;
constexpr size_t kRun = 8;

// What reading a case's two files found, before its answer is solved.
struct CaseRead {
  bool ok = false;
  std::string bad;      // when not ok, the file that failed
  std::string problem;  // and why
  int n = 0;
  int answer = 0;  // once judged
  BlockedSet marks;
  char head[64];  // the first bytes of the answer file
  size_t head_size = 0;
  char in_head[kHeaderRoom];  // and of the input file, its header's line end
  size_t in_head_size = 0;
  // Failures that say nothing about the data: the case is read again, or
  // the failure thrown again, where it is judged.
  bool no_descriptor = false;  // a file could not be opened for want of one
  bool out_of_memory = false;
  bool input_missing = false;  // its input file, read before the listing

  // Before the case is read, or read again; the marks are the reader's.
  void start() {
    ok = no_descriptor = out_of_memory = input_missing = false;
    n = 0;
    in_head_size = 0;
    problem.clear();
  }
};

// One of the queue's slots: the case read there, and the case input file
// while it is read.
struct Slot {
  CaseRead read;
  int i = 0;                           // the case
  int fd = -1;                         // its input file, while open
  long long size = 0;                  // as it was opened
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

// What is checked, and the reading of it: the queue's files are the
// case input files, each begun where it is opened, read whole or in
// pieces, and finished once its pieces are done.
struct Check : WorkQueue::Files {
  const SeededBatch* recipe = nullptr;  // --check --seed's batch, or none
  CaseCopies* copies = nullptr;         // --export's, or none
  long long last = 0;                   // the cases to check are 1..last
  // The input files to read, in case order: the listing's, up to last.
  // Until the listing is done (listed), file k is taken to be case k + 1's,
  // as it is where no case is missing, and none of these is read.
  const int* ins = nullptr;
  size_t in_count = 0;
  // The input files judged before the listing was done that it does not
  // have, each removed after it was read: the queue's file k is from then
  // on the listing's k - shift, so that the queue has as many files as
  // are judged, and all of them.
  size_t shift = 0;
  const Listing* listing = nullptr;  // what is read, as listed
  std::atomic<bool> listed{false};
  std::vector<Rng> starts;  // --seed: where each case's values start
  unsigned threads = 0;     // workers beside this thread
  size_t run = 1;           // the most files a worker begins at once
  bool started = false;     // the workers, once a large file is seen
  // The queue's slots: one, until workers start. A deque, so that those
  // in use stay where they are as it grows.
  std::deque<Slot> slots;
  std::unique_ptr<WorkQueue> queue;  // stopped before the slots go
  LineEndRuns line_ends;             // of the cases that hold

  size_t begin(size_t k, size_t slot) override;
  void unit(size_t slot, size_t j) override { slots[slot].pieces->run(j); }
  size_t finish(size_t slot) override;
};

// Opens case i's file of the given kind for r, and says its size. Returns
// -1, with r.bad and r.problem set, when it cannot be opened.
int open_case_file(const Check& check, int i, CaseFile kind, CaseRead& r,
                   long long& size) {
  char name[kCaseNameSize];
  case_name(i, kind, name);
  r.bad = name;
  int fd;
  const bool listed = check.listed.load(std::memory_order_acquire);
  Open opened =
      open_regular(name, listed && check.listing->listed_regular(i, kind), fd,
                   size, r.problem);
  r.no_descriptor = opened == Open::kNoDescriptor;
  r.input_missing =
      !listed && kind == CaseFile::kIn && opened == Open::kMissing;
  return opened == Open::kOk ? fd : -1;
}

// Where reading a file of size bytes (as it was opened) ends: there, with
// no read to find its end, unless it said 0, as a file whose size the
// system does not know does.
long long read_end(long long size) { return size > 0 ? size : LLONG_MAX; }

// Reads the head of case i's answer file into r, once its input file has
// been read.
void read_answer(const Check& check, int i, CaseRead& r) {
  long long size;
  int fd = open_case_file(check, i, CaseFile::kOut, r, size);
  if (fd < 0) return;
  // A valid answer file has a few bytes, and a longer one is wrong
  // whatever follows: only its head is read.
  FileRange file{fd, 0, read_end(size)};
  Block head{range_source(file), r.head, sizeof r.head};
  bool read = head.fill(sizeof r.head);
  int saved = errno;
  if (read && check.copies != nullptr)
    check.copies->answer(i, fd, r.head, head.len);
  close_fd(fd);
  if (!read) {
    r.problem = std::strerror(saved);
    return;
  }
  r.head_size = head.len;
  r.ok = true;
}

// Once a large input file turns up: the slots for the workers, and the
// workers. Only this thread runs until they start. Where memory or
// threads are short, the check goes on alone, with no more memory held
// than reading alone holds.
//
// For many small files the window is two runs a thread; where a large
// file starts them, two files a thread and no runs, as before there were
// runs: a slot's 12.7 kB for each file of a longer window, made and
// touched at the start, cost a check of 20 files of a megabyte or two a
// fifth of its time, and runs in a short window kept the threads of a
// check of 300 mixed files waiting for room.
void start_workers(Check& check, bool small_files) {
  if (check.started) return;
  check.started = true;
  if (check.threads == 0) return;
  const size_t window = 2 * check.threads * (small_files ? check.run : 1);
  try {
    while (check.slots.size() < window) check.slots.emplace_back();
  } catch (const std::bad_alloc&) {
  }
  // Many small files: each worker opens and closes them in a table of
  // descriptors of its own, where --export, whose copies outlive the
  // thread that opens them, does not ask for them.
  const bool own_tables = small_files && check.copies == nullptr;
  if (check.queue->start(check.threads, check.slots.size(),
                         small_files ? check.run : 1, own_tables) == 0)
    check.slots.resize(1);
}

// What s's file is compared with: the batch's case for --check --seed;
// for a plain check, its guess, where it makes one.
void plan_comparing(const Check& check, Slot& s) {
  s.like = nullptr;
  if (check.recipe != nullptr) {
    const size_t c = static_cast<size_t>(s.i) - 1;
    s.like = &check.recipe->cases[c];
    s.start = check.starts[c];
  } else if (guess_case_text(s.fd, s.size, s.guess, s.start)) {
    s.like = &s.guess;
  }
}

// The pieces of s's file, a large one, parsed or compared.
std::unique_ptr<FilePieces> pieces_of(Slot& s, unsigned pieces) {
  if (s.like == nullptr) return check_in_pieces(s.fd, s.size, pieces, s.copy);
  return compare_in_pieces(s.fd, s.size, *s.like, s.start, pieces, s.copy);
}

// The pieces of s's file, a large one; a plain check's guess that finds
// no memory for them is parsed, as it would have been without it.
std::unique_ptr<FilePieces> plan_pieces(const Check& check, Slot& s,
                                        unsigned pieces) {
  try {
    return pieces_of(s, pieces);
  } catch (const std::bad_alloc&) {
    if (check.recipe != nullptr || s.like == nullptr) throw;
    s.like = nullptr;
    return pieces_of(s, pieces);
  }
}

// Opens s's case input file and plans its reading: the pieces of a large
// one (which starts the workers), or none, to read it whole. False, with
// s.read saying why, where it cannot be opened; or with s.to_share, where
// this thread's table of descriptors is its own and the file is to be
// read in pieces, on threads whose table its descriptor is not in.
bool open_input(Check& check, Slot& s) {
  CaseRead& r = s.read;
  r.start();
  s.to_share = false;
  s.fd = open_case_file(check, s.i, CaseFile::kIn, r, s.size);
  if (s.fd < 0) return false;
  if (WorkQueue::own_table() && pieces_for(s.size) >= 2) {
    close_fd(s.fd);
    s.fd = -1;
    s.to_share = true;
    return false;
  }
  try {
    // On a worker too: memory it runs out of is the case's, thrown again
    // where it is judged, never past the thread.
    s.copy =
        check.copies != nullptr ? check.copies->open_input(s.i, s.fd) : nullptr;
    const long long size = s.size;
    if (size >= static_cast<long long>(kLargeInput))
      start_workers(check, false);
    // Runs only while the files are small: a file one read takes whole is
    // about as much work as a turn of the queue, one larger is more.
    check.queue->runs_of(size < static_cast<long long>(kCheckBlock) ? kRun : 1);
    plan_comparing(check, s);
    const unsigned pieces = size > 0 ? pieces_for(size) : 1;
    s.pieces = pieces < 2 ? nullptr : plan_pieces(check, s, pieces);
  } catch (const std::bad_alloc&) {
    close_fd(s.fd);
    s.fd = -1;
    r.out_of_memory = true;
    return false;
  }
  return true;
}

// A file's source that keeps the first bytes it hands on in r.in_head,
// where the header's line end is: seen as the file is read, with no read
// of its own.
struct HeadKept {
  Source src;
  CaseRead* r;
};

long read_keeping_head(void* ctx, char* buf, size_t size) {
  HeadKept& k = *static_cast<HeadKept*>(ctx);
  long got = k.src.read(k.src.ctx, buf, size);
  CaseRead& r = *k.r;
  if (got > 0 && r.in_head_size < sizeof r.in_head) {
    size_t n =
        std::min(static_cast<size_t>(got), sizeof r.in_head - r.in_head_size);
    std::memcpy(r.in_head + r.in_head_size, buf, n);
    r.in_head_size += n;
  }
  return got;
}

// The case input file open in s, read whole: parsed, or compared with
// the text it is like.
//
// Read at offsets from the start, as the pieces are: on Windows a read at
// an offset moves the file's position, so that a plain read after a look
// at the header for the pieces would start past it.
InputVerdict read_whole(const Slot& s, CaseRead& r) {
  FileRange in{s.fd, 0, read_end(s.size), s.copy};
  HeadKept kept{range_source(in), &r};
  const Source src{read_keeping_head, &kept};
  if (s.like == nullptr)
    return parsed(check_case_input(src, kCheckBlock, r.marks, r.problem));
  return compared(compare_case_input(src, *s.like, s.start, r.marks, r.problem),
                  s.like->n);
}

// The rest of case i once its input file has given verdict v: a file
// that differs from the batch's is read again to say how; one that holds
// has the head of its answer file read.
void finish_case(const Check& check, int i, InputVerdict v, CaseRead& r) {
  if (v.kind == InputVerdict::kDiffers) {
    const size_t c = static_cast<size_t>(i) - 1;
    long long size;
    int again = open_case_file(check, i, CaseFile::kIn, r, size);
    if (again < 0) return;
    OpenFile in{again};
    explain_difference(file_source(in), check.recipe->cases[c], check.starts[c],
                       check.recipe->seed, r.problem);
    close_fd(again);
    return;
  }
  if (v.kind == InputVerdict::kFails) return;
  r.n = v.n;
  read_answer(check, i, r);
}

// What reading s's input file found, whole or from its pieces. A plain
// check's guess that finds no memory for the text it makes (its tables
// take more than parsing does) differs, and is parsed as it would have
// been without it.
InputVerdict input_verdict(const Check& check, Slot& s, CaseRead& r) {
  try {
    return s.pieces != nullptr ? s.pieces->verdict(r.marks, r.problem)
                               : read_whole(s, r);
  } catch (const std::bad_alloc&) {
    if (check.recipe != nullptr || s.like == nullptr) throw;
    return {InputVerdict::kDiffers};
  }
}

// Completes s's case, its input file read whole here or its pieces all
// done: the verdict, the file closed, then the rest of the case. A
// failure of memory is the case's, thrown again where it is judged.
// Where a plain check's guess differs, the file is parsed after all:
// whole here, or in pieces, whose number it returns, which are to be run
// and the file finished again.
size_t finish_input(const Check& check, Slot& s) {
  CaseRead& r = s.read;
  try {
    InputVerdict v = input_verdict(check, s, r);
    if (v.kind == InputVerdict::kDiffers && check.recipe == nullptr) {
      s.like = nullptr;
      r.in_head_size = 0;
      s.pieces = pieces_of(s, pieces_for(s.size));
      if (s.pieces != nullptr && s.pieces->units() > 0)
        return s.pieces->units();
      s.pieces.reset();
      v = read_whole(s, r);
    }
    // The pieces read from past the header: its line end is read here,
    // a few bytes of a file of megabytes.
    if (s.pieces != nullptr && v.kind == InputVerdict::kHolds) {
      long got = read_at(s.fd, r.in_head, sizeof r.in_head, 0);
      r.in_head_size = got > 0 ? static_cast<size_t>(got) : 0;
    }
    s.pieces.reset();
    if (check.copies != nullptr) check.copies->close_input(s.i, s.fd);
    close_fd(s.fd);
    s.fd = -1;
    finish_case(check, s.i, v, r);
  } catch (const std::bad_alloc&) {
    r.ok = false;
    r.out_of_memory = true;
    s.pieces.reset();
    if (s.fd >= 0) close_fd(s.fd);
    s.fd = -1;
  }
  return 0;
}

// File k begun on the queue: opened, then read whole at once, or left as
// its pieces, which the queue hands out and finishes after the last.
size_t Check::begin(size_t k, size_t slot) {
  const bool known = listed.load(std::memory_order_acquire);
  Slot& s = slots[slot];
  // Past the listing's files: one begun in a run taken before it was known.
  // (One begun once it was known comes after those judged before: k is
  // shift or more.)
  if (known && k >= in_count + shift) {
    s.i = 0;
    return 0;
  }
  if (k == kSmallAlone && (!known || in_count + shift - k >= kSmallAlone))
    start_workers(*this, true);
  s.i = known ? ins[k - shift] : static_cast<int>(k) + 1;
  if (!open_input(*this, s)) return s.to_share ? WorkQueue::kSharedTable : 0;
  if (s.pieces != nullptr && s.pieces->units() > 0) return s.pieces->units();
  return finish_input(*this, s);
}

size_t Check::finish(size_t slot) { return finish_input(*this, slots[slot]); }

// s's case read again on this thread, its pieces in turn.
void read_again(Check& check, Slot& s) {
  if (!open_input(check, s)) return;
  size_t units = s.pieces != nullptr ? s.pieces->units() : 0;
  do {
    for (size_t j = 0; j < units; j++) s.pieces->run(j);
  } while ((units = finish_input(check, s)) > 0);
}

// The seed's generator as a run has it when each case begins: the values
// of every case before have moved it on by their random draws.
std::vector<Rng> case_starts(const SeededBatch& recipe) {
  std::vector<Rng> starts(recipe.cases.size());
  Rng rng;
  rng_seed(rng, recipe.seed);
  for (size_t k = 0; k < recipe.cases.size(); k++) {
    starts[k] = rng;
    rng_skip(rng, static_cast<uint64_t>(case_draws(recipe.cases[k])));
  }
  return starts;
}

// Whether the case read into r holds: its answer file says the answer
// solved afresh. Otherwise r.bad and r.problem say what fails, and where
// the file gives another answer, the evidence for the right one.
bool judge(CaseRead& r) {
  if (r.out_of_memory) throw std::bad_alloc();
  if (!r.ok) return false;
  r.answer = solve(r.n, r.marks);
  if (check_case_answer(std::string_view(r.head, r.head_size), r.answer,
                        r.problem))
    return true;
  r.problem += ": " + answer_evidence(r.n, r.marks);
  return false;
}

// The line ends of the case read into r, which holds: its header's, and
// its answer's where it has one.
CaseLineEnds line_ends_of(const CaseRead& r) {
  CaseLineEnds ends;
  first_line_end(std::string_view(r.in_head, r.in_head_size), ends.input);
  ends.answer_has =
      first_line_end(std::string_view(r.head, r.head_size), ends.answer);
  return ends;
}

// What -v says of case i that holds, with the evidence for its answer: a
// path of fewest moves, in arrows every console shows, or why there is
// none. "generator: case 3 holds: 4 moves, 12 -> 11 -> 10 -> 2 -> 1".
std::string holds_because(int i, const CaseRead& r) {
  return "generator: case " + std::to_string(i) +
         " holds: " + answer_with_evidence(r.answer, r.n, r.marks) + "\n";
}

// Takes the directory's lock as a reader; false, having said why, where
// a run holds it or it cannot be taken.
bool lock_for_check(FILE* err) {
  std::string reason;
  switch (lock_directory(false, reason)) {
    case Lock::kTaken:
      return true;
    case Lock::kBusy:
    case Lock::kChecking:
      std::fputs("generator: another run is writing case files here\n", err);
      return false;
    case Lock::kFailed:
      put_text(err, "generator: cannot lock " + directory_said() + ": " +
                        reason + "\n");
      return false;
  }
  return false;
}

// What is to be checked: 1..T of the batch, or else 1 up to the highest
// number here; the input files among them. Before the listing is done,
// neither is known: the input files are taken to be 1, 2, ... up to T,
// or up to the highest number a case may have.
void plan_cases(const Listing* l, Check& check) {
  const SeededBatch* recipe = check.recipe;
  if (l == nullptr) {
    check.last = recipe != nullptr
                     ? static_cast<long long>(recipe->cases.size())
                     : static_cast<long long>(INT_MAX);
    check.in_count = static_cast<size_t>(check.last);
    return;
  }
  check.last = recipe != nullptr  ? static_cast<long long>(recipe->cases.size())
               : l->cases.empty() ? 0
                                  : l->cases.back();
  check.ins = l->ins.data();
  check.in_count = static_cast<size_t>(
      std::upper_bound(l->ins.begin(), l->ins.end(), check.last) -
      l->ins.begin());
  check.listing = l;
}

// How the cases are read: how many threads may read, and the queue. Not
// inlined: see report_check().
__attribute__((noinline)) void plan_check(const Listing* l,
                                          const SeededBatch* recipe,
                                          CaseCopies* copies, Check& check) {
  check.recipe = recipe;
  check.copies = copies;
  plan_cases(l, check);
  if (recipe != nullptr) check.starts = case_starts(*recipe);
  // A file begun and not complete holds one descriptor, and this thread
  // may need one of its own: no more than the limit leaves room for.
  const unsigned spare = spare_descriptors();
  // With --export, each file read has its copy open beside it.
  // While it lists, the listing holds one.
  const unsigned kept = l == nullptr ? 3 : 2;
  const unsigned room =
      (spare > kept ? spare - kept : 0) / (check.copies != nullptr ? 2 : 1);
  check.threads = std::min(worker_threads(check.in_count), room);
  // Each file of a worker's run may hold its descriptor, if it is large,
  // and this thread takes files one at a time beside them.
  if (check.threads > 0)
    check.run =
        std::max<size_t>(1, std::min<size_t>(kRun, room / (check.threads + 1)));
  const size_t open_most = std::max<size_t>(
      1, std::min<size_t>(room, (check.threads + 1) * check.run));
  check.slots.emplace_back();
  check.queue = std::make_unique<WorkQueue>(check.in_count, open_most, check);
  if (l != nullptr) check.listed.store(true, std::memory_order_release);
}

// The listing, once it is done and cases 1..judged have been judged:
// what is checked, for the readers and the queue from now on.
void take_listing(const Listing& l, Check& check, long long judged) {
  plan_cases(&l, check);
  const size_t listed_before = static_cast<size_t>(
      std::upper_bound(check.ins, check.ins + check.in_count, judged) -
      check.ins);
  check.shift = static_cast<size_t>(judged) - listed_before;
  check.listed.store(true, std::memory_order_release);
  check.queue->end_at(check.in_count + check.shift);
}

// Judges case i, read into s, once the readers are done with it: one line
// in said where it fails (with verbose, where it holds too); returns
// whether it holds.
bool judge_case(Check& check, Slot& s, int i, bool verbose, std::string& said) {
  CaseRead& r = s.read;
  // A descriptor limit says nothing about the data: the case is read
  // again here, once the other readers have let theirs go.
  for (int tries = 0;
       r.no_descriptor && tries < kDescriptorTries && interrupt_signal() == 0;
       tries++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    read_again(check, s);
  }
  if (!judge(r)) {
    said += "generator: " + r.bad + ": " + r.problem + "\n";
    return false;
  }
  check.line_ends.add(i, line_ends_of(r));
  if (verbose) said += holds_because(i, r);
  return true;
}

// The lines kept while the directory is listed, at the most: a set whose
// every case fails waits for the listing from then on.
constexpr size_t kLinesKept = 1 << 20;

// While the directory is listed on another thread (listing): cases 1, 2,
// ... in turn, each input file taken to be its case's, until the listing
// is done, a case's input file is missing (which the listing words), or
// the lines kept fill. Their lines are kept in said, for a listing that
// may fail; failed counts those that fail. Returns how many are judged.
long long check_ahead(Check& check, const std::atomic<bool>& listing,
                      bool verbose, std::string& said, long long& failed) {
  long long judged = 0;
  while (listing.load(std::memory_order_acquire) && judged < check.last &&
         said.size() < kLinesKept && interrupt_signal() == 0) {
    const size_t k = static_cast<size_t>(judged);
    Slot& s = check.slots[check.queue->wait(k)];
    if (s.read.input_missing) break;
    if (!judge_case(check, s, s.i, verbose, said)) failed++;
    check.queue->release(k);
    judged++;
  }
  return judged;
}

// Reads, solves and judges every case in order after the first `judged`,
// one line on err for each that fails (and with verbose, each that
// holds); returns how many fail, with failed, those before.
long long check_cases(Check& check, const Listing& l, long long judged,
                      long long failed, bool verbose, FILE* err) {
  size_t taken = static_cast<size_t>(judged);  // the input files judged
  long long next = judged + 1;  // the first case number not yet looked at
  // Cases next..end - 1 are missing: one line, however many they are.
  auto missing_up_to = [&](long long end) {
    if (end <= next) return;
    std::string first = case_name(static_cast<int>(next), CaseFile::kIn);
    if (end - 1 == next)
      std::fprintf(err, "generator: %s: missing\n", first.c_str());
    else
      std::fprintf(err, "generator: %s to %s: missing, %lld cases\n",
                   first.c_str(),
                   case_name(static_cast<int>(end - 1), CaseFile::kIn).c_str(),
                   end - next);
    failed += end - next;
  };
  std::string said;
  for (auto at = std::upper_bound(l.cases.begin(), l.cases.end(), judged);
       at != l.cases.end(); ++at) {
    const int i = *at;
    if (interrupt_signal() != 0) return failed;  // said by the caller
    if (i > check.last) break;
    missing_up_to(i);
    next = static_cast<long long>(i) + 1;
    if (!std::binary_search(check.ins, check.ins + check.in_count, i)) {
      std::fprintf(err, "generator: %s: missing, but %s is here\n",
                   case_name(i, CaseFile::kIn).c_str(),
                   case_name(i, CaseFile::kOut).c_str());
      failed++;
      continue;
    }
    Slot& s = check.slots[check.queue->wait(taken)];
    // Begun before the listing was done, as another case's: read again.
    if (s.i != i) {
      s.i = i;
      read_again(check, s);
    }
    said.clear();
    if (!judge_case(check, s, i, verbose, said)) failed++;
    std::fputs(said.c_str(), err);
    check.queue->release(taken++);
  }
  missing_up_to(check.last + 1);
  return failed;
}

// Listing 2*10^5 entries takes about as long as reading their files on 8
// processors: where nothing needs the set's extent first (an export's copy
// does), the directory is listed on a thread of its own while the first
// cases are read. Not where descriptors are few: the listing holds one;
// nor for a small directory, whose listing costs less than the thread
// (a check of one case took 1.27 times as long): on ext4 a directory of
// 8,000 entries is about 256 kB.
constexpr unsigned kSpareToListAside = 16;
constexpr long long kListAsideFrom = 256 * 1024;

}  // namespace

int run_check(FILE* out, FILE* err, bool verbose, const SeededBatch* recipe,
              CaseCopies* copies) {
  if (!lock_for_check(err)) return 1;
  Listing l;
  Check check;
  Lister lister;
  if (copies == nullptr && spare_descriptors() >= kSpareToListAside &&
      directory_size() >= kListAsideFrom)
    lister.start(l);
  long long judged = 0, failed = 0;
  std::string said;  // the lines of the cases judged while listing
  if (lister.thread.joinable()) {
    plan_check(nullptr, recipe, copies, check);
    judged = check_ahead(check, lister.listing, verbose, said, failed);
    lister.join(l);
  } else {
    lister.listed = list_cases(l, lister.reason);
  }
  if (!lister.listed) {
    put_text(err, "generator: cannot list " + directory_said() + ": " +
                      lister.reason + "\n");
    return 1;
  }
  if (check.queue != nullptr)
    take_listing(l, check, judged);
  else
    plan_check(&l, recipe, copies, check);
  std::fputs(said.c_str(), err);
  if (copies != nullptr &&
      !copies->start(check.last, check.ins, check.in_count, err))
    return 1;
  failed = check_cases(check, l, judged, failed, verbose, err);
  if (int sig = interrupt_signal()) return 128 + sig;
  return report_check(out, err, l, check.last, check.recipe, check.line_ends,
                      failed);
}
