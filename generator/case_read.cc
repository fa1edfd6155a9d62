#include "case_read.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "batch_compare.h"
#include "case_head.h"
#include "case_input.h"
#include "case_names.h"
#include "platform.h"
#include "progress.h"
#include "source.h"

namespace {

// Opens case i's file of the given kind for r, and says its size. Where
// the check alone reads (no copies), a file the listing said is regular
// has its first bytes read into head's cap bytes as it is opened, and is
// not asked what it is where that read says it is whole (open_listed):
// unasked then, and head_len is how many bytes head holds (0 where none
// were read). Returns -1, with r.bad and r.problem set, when it cannot be
// opened.
int open_case_file(const CaseReading& reading, int i, CaseFile kind,
                   CaseRead& r, long long& size, char* head, size_t cap,
                   size_t& head_len, bool& unasked) {
  char name[kCaseNameSize];
  case_name(i, kind, name);
  r.bad = name;
  int fd;
  head_len = 0;
  unasked = false;
  const bool known = reading.listing_known.load(std::memory_order_acquire);
  const bool listed = known && reading.listing->listed_regular(i, kind);
  Open opened =
      listed && reading.copies == nullptr && cap > 0
          ? open_listed(name, head, cap, head_len, unasked, fd, size, r.problem)
          : open_regular(name, listed, fd, size, r.problem);
  r.no_descriptor = opened == Open::kNoDescriptor;
  r.input_missing = !known && kind == CaseFile::kIn && opened == Open::kMissing;
  return opened == Open::kOk ? fd : -1;
}

int open_case_file(const CaseReading& reading, int i, CaseFile kind,
                   CaseRead& r, long long& size) {
  size_t head_len;
  bool unasked;
  return open_case_file(reading, i, kind, r, size, nullptr, 0, head_len,
                        unasked);
}

// Where reading a file of size bytes (as it was opened) ends: there, with
// no read to find its end, unless it said 0, as a file whose size the
// system does not know does.
long long read_end(long long size) { return size > 0 ? size : LLONG_MAX; }

// Reads the head of case i's answer file into r, once its input file has
// been read.
void read_answer(const CaseReading& reading, int i, CaseRead& r) {
  long long size;
  size_t got;
  bool unasked;
  int fd = open_case_file(reading, i, CaseFile::kOut, r, size, r.answer_head,
                          sizeof r.answer_head, got, unasked);
  if (fd < 0) return;
  // A valid answer file has a few bytes, and a longer one is wrong
  // whatever follows: only its head is read.
  FileRange file{fd, static_cast<long long>(got), read_end(size)};
  Block head{range_source(file), r.answer_head, sizeof r.answer_head};
  head.len = got;
  r.answer_unasked = unasked;
  bool read = unasked || head.fill(sizeof r.answer_head);
  int saved = errno;
  if (read && reading.copies != nullptr)
    reading.copies->answer(i, fd, r.answer_head, head.len);
  close_fd(fd);
  if (!read) {
    r.problem = std::strerror(saved);
    return;
  }
  r.answer_head_size = head.len;
  r.ok = true;
}

// Once a large input file turns up: the slots for the workers, and the
// workers. Only this thread runs until they start. Where memory or
// threads are short, the check goes on alone, with no more memory held
// than reading alone holds.
//
// For many small files the window is two groups a thread; where a large
// file starts them, four files a thread and no groups: a slot's 12.7 kB
// for each file of a window of groups, made and touched at the start, cost
// a check of 20 files of a megabyte or two a fifth of its time, and groups
// in a short window kept the threads of a check of 300 mixed files waiting
// for room. With two files a thread, the workers stood idle while this
// thread read a file of megabytes itself, or waited for the first file's
// pieces: every file they might begin lay past the window.
void start_workers(CaseReading& reading, bool small_files) {
  if (reading.started) return;
  reading.started = true;
  if (reading.threads == 0) return;
  const size_t window =
      small_files ? 2 * reading.threads * reading.group : 4 * reading.threads;
  try {
    while (reading.slots.size() < window) reading.slots.emplace_back();
  } catch (const std::bad_alloc&) {
  }
  // Many small files: each worker opens and closes them in a table of
  // descriptors of its own, where --export, whose copies outlive the
  // thread that opens them, does not ask for them.
  const bool own_tables = small_files && reading.copies == nullptr;
  if (reading.queue->start(reading.threads, reading.slots.size(),
                           small_files ? reading.group : 1, own_tables) == 0)
    reading.slots.resize(1);
}

// The pieces of s's file, a large one, parsed or compared.
std::unique_ptr<FilePieces> pieces_of(CaseSlot& s, unsigned pieces) {
  if (s.like == nullptr) return check_in_pieces(s.fd, s.size, pieces, s.copy);
  return compare_in_pieces(s.fd, s.size, *s.like, s.start, pieces, s.copy);
}

// Whether s's file is compared with a plain check's guess at its text,
// which may prove wrong, where the batch's case cannot.
bool guessing(const CaseReading& reading, const CaseSlot& s) {
  return reading.batch == nullptr && s.like != nullptr;
}

// Why a file's reading is planned.
enum class Plan {
  kOpened,        // it has just been opened
  kGuessDropped,  // a plain check's guess at its text proved wrong, or
                  // found no memory for the text it makes
};

// The pieces of s's file into s.pieces, as pieces_of() makes them; false,
// with none, where memory for them is short.
bool plan_pieces(CaseSlot& s, unsigned pieces) {
  try {
    s.pieces = pieces_of(s, pieces);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// How s's file is read, chosen here alone: compared with the batch's case
// for --check --seed, or for a plain check with its guess from the file's
// head, where it makes one and has not dropped it; else parsed. In pieces
// where it is large, else whole. A guess that finds no memory for the
// pieces' tables is dropped, and the file parsed as it would have been
// without it; where memory for the pieces is short all the same, the file
// is read whole, which takes the least (each piece has marks of its own).
// Inlined: called for every file, of which most are small, it cost 10^5
// tiny files 0.4 % more instructions as a call.
__attribute__((always_inline)) inline void plan_reading(
    const CaseReading& reading, CaseSlot& s, Plan plan) {
  s.pieces.reset();
  s.like = nullptr;
  if (reading.batch != nullptr) {
    const size_t c = static_cast<size_t>(s.i) - 1;
    s.like = &reading.batch->cases[c];
    s.start = reading.starts[c];
  } else if (plan == Plan::kOpened &&
             guess_case_text(s.fd, s.size, s.guess, s.start)) {
    s.like = &s.guess;
  }
  const unsigned pieces = pieces_for(s.size);
  if (pieces < 2 || plan_pieces(s, pieces) || !guessing(reading, s)) return;
  s.like = nullptr;  // the guess dropped
  plan_pieces(s, pieces);
}

// For --recipe's first reading: parses the head of s's input file, just
// opened, into s.read, from the same first kHeadBytes bytes that a head
// read on its own takes. Returns whether the file holds more values than
// its head, to be left for the gate.
bool leave_for_gate(CaseSlot& s) {
  CaseRead& r = s.read;
  char buf[kHeadBytes];
  std::string_view head(s.head, std::min(s.head_len, kHeadBytes));
  if (head.size() < kHeadBytes &&
      static_cast<long long>(head.size()) != s.size) {
    const long got = read_first_bytes(s.fd, buf, sizeof buf);
    if (got < 0) return false;  // the plain reading says why
    head = std::string_view(buf, static_cast<size_t>(got));
  }
  // Divisors not a run's fail the gate, which then says so.
  bool divisors_right;
  r.head_taken =
      read_case_head(head, r.head, &divisors_right) && divisors_right;
  if (!r.head_taken) return false;
  first_line_end(head, r.head_end);
  return !whole_head(r.head);
}

// Opens s's case input file and plans its reading: the pieces of a large
// one (which starts the workers), or none, to read it whole. False, with
// s.read saying why, where it cannot be opened; or with s.to_share, where
// this thread's table of descriptors is its own and the file is to be
// read in pieces, on threads whose table its descriptor is not in.
bool open_input(CaseReading& reading, CaseSlot& s) {
  CaseRead& r = s.read;
  r.start();
  s.to_share = false;
  // Memory short in the words of why it failed, or in the head, is the
  // case's, said where it is judged.
  s.fd = -1;
  try {
    s.fd = open_case_file(reading, s.i, CaseFile::kIn, r, s.size, s.head,
                          sizeof s.head, s.head_len, s.unasked);
    if (s.fd < 0) return false;
    if (reading.take_heads && leave_for_gate(s)) {
      close_fd(s.fd);
      s.fd = -1;
      r.left_for_gate = true;
      return false;
    }
  } catch (const std::bad_alloc&) {
    if (s.fd >= 0) close_fd(s.fd);
    s.fd = -1;
    r.out_of_memory = true;
    return false;
  }
  if (WorkQueue::own_table() && pieces_for(s.size) >= 2) {
    close_fd(s.fd);
    s.fd = -1;
    s.to_share = true;
    return false;
  }
  try {
    // On a worker too: memory it runs out of is the case's, thrown again
    // where it is judged, never past the thread.
    s.copy = reading.copies != nullptr ? reading.copies->open_input(s.i, s.fd)
                                       : nullptr;
    const long long size = s.size;
    progress_file(s.i, s.fd, size);
    if (size >= static_cast<long long>(kLargeInput))
      start_workers(reading, false);
    // Groups (the queue's runs) only while the files are small: a file
    // one read takes whole is about as much work as a turn of the queue,
    // one larger is more.
    reading.queue->runs_of(
        size < static_cast<long long>(kCheckBlock) ? kGroupFiles : 1);
    plan_reading(reading, s, Plan::kOpened);
  } catch (const std::bad_alloc&) {
    close_fd(s.fd);
    s.fd = -1;
    r.out_of_memory = true;
    return false;
  }
  return true;
}

// A file's source that keeps the first bytes it hands on in r.input_head,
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
  if (got > 0 && r.input_head_size < sizeof r.input_head) {
    size_t n = std::min(static_cast<size_t>(got),
                        sizeof r.input_head - r.input_head_size);
    std::memcpy(r.input_head + r.input_head_size, buf, n);
    r.input_head_size += n;
  }
  return got;
}

// A file's source that hands on first the head_len bytes of its start
// that were read as it was opened, then reads on past them.
struct HeadRead {
  const CaseSlot* s;
  size_t pos;
  Source rest;
};

long read_after_head(void* ctx, char* buf, size_t size) {
  HeadRead& h = *static_cast<HeadRead*>(ctx);
  if (h.pos == h.s->head_len) return h.rest.read(h.rest.ctx, buf, size);
  const size_t n = std::min(size, h.s->head_len - h.pos);
  std::memcpy(buf, h.s->head + h.pos, n);
  h.pos += n;
  progress_read(h.s->fd, static_cast<long long>(n));
  return static_cast<long>(n);
}

// The case input file open in s, read whole: parsed, or compared with
// the text it is like.
//
// Read at offsets from the start, as the pieces are: on Windows a read at
// an offset moves the file's position, so that a plain read after a look
// at the header for the pieces would start past it.
InputVerdict read_whole(const CaseSlot& s, CaseRead& r) {
  FileRange in{s.fd, static_cast<long long>(s.head_len), read_end(s.size),
               s.copy};
  HeadRead head{&s, 0, range_source(in)};
  HeadKept kept{Source{read_after_head, &head}, &r};
  const Source src{read_keeping_head, &kept};
  if (s.like == nullptr)
    return parsed(check_case_input(src, kCheckBlock, r.marks, r.problem));
  return compared(compare_case_input(src, *s.like, s.start, r.marks, r.problem),
                  s.like->n);
}

// The rest of case i once its input file has given verdict v: a file
// that differs from the batch's is read again to say how; one that holds
// has the head of its answer file read.
void finish_case(const CaseReading& reading, int i, InputVerdict v,
                 CaseRead& r) {
  if (v.kind == InputVerdict::kDiffers) {
    const size_t c = static_cast<size_t>(i) - 1;
    long long size;
    int again = open_case_file(reading, i, CaseFile::kIn, r, size);
    if (again < 0) return;
    OpenFile in{again};
    explain_difference(file_source(in), reading.batch->cases[c],
                       reading.starts[c], reading.batch->seed, r.problem);
    close_fd(again);
    return;
  }
  if (v.kind == InputVerdict::kFails) return;
  r.n = v.n;
  read_answer(reading, i, r);
}

// What reading s's input file found, whole or from its pieces, into v;
// false where a plain check's guess at its text proved wrong: the text
// differs, or the guess finds no memory for the text it makes (its
// tables take more than parsing does).
bool read_verdict(const CaseReading& reading, CaseSlot& s, InputVerdict& v) {
  CaseRead& r = s.read;
  try {
    v = s.pieces != nullptr ? s.pieces->verdict(r.marks, r.problem)
                            : read_whole(s, r);
  } catch (const std::bad_alloc&) {
    if (!guessing(reading, s)) throw;
    return false;
  }
  return !guessing(reading, s) || v.kind != InputVerdict::kDiffers;
}

// Completes s's case, its input file read whole here or its pieces all
// done: the verdict, the file closed, then the rest of the case; returns
// 0. A failure of memory is the case's, thrown again where it is judged.
// Where a plain check's guess proves wrong, the file is parsed after
// all: whole here, or in pieces, whose number it returns, which are to be
// run and this called again.
size_t finish_or_parse_again(const CaseReading& reading, CaseSlot& s) {
  CaseRead& r = s.read;
  try {
    InputVerdict v;
    if (!read_verdict(reading, s, v)) {
      r.input_head_size = 0;
      progress_file(s.i, s.fd, s.size);  // read again, from its start
      plan_reading(reading, s, Plan::kGuessDropped);
      if (s.pieces != nullptr && s.pieces->units() > 0)
        return s.pieces->units();
      s.pieces.reset();
      v = read_whole(s, r);
    }
    // The pieces read from past the header: its line end is read here,
    // a few bytes of a file of megabytes.
    if (s.pieces != nullptr && v.kind == InputVerdict::kHolds) {
      long got = read_first_bytes(s.fd, r.input_head, sizeof r.input_head);
      r.input_head_size = got > 0 ? static_cast<size_t>(got) : 0;
    }
    s.pieces.reset();
    // A file not asked what it is, which fails: a device in its place,
    // read as if it were the file, is refused as such.
    long long size;
    if (s.unasked && v.kind != InputVerdict::kHolds &&
        !regular_size(s.fd, size, r.problem))
      v = InputVerdict{InputVerdict::kFails};
    if (reading.copies != nullptr) reading.copies->close_input(s.i, s.fd);
    close_fd(s.fd);
    s.fd = -1;
    finish_case(reading, s.i, v, r);
  } catch (const std::bad_alloc&) {
    r.ok = false;
    r.out_of_memory = true;
    s.pieces.reset();
    if (s.fd >= 0) close_fd(s.fd);
    s.fd = -1;
  }
  return 0;
}

}  // namespace

// File k begun on the queue: opened, then read whole at once, or left as
// its pieces, which the queue hands out and finishes after the last.
size_t CaseReading::begin(size_t k, size_t slot) {
  const bool known = listing_known.load(std::memory_order_acquire);
  CaseSlot& s = slots[slot];
  // Past the listing's files: one begun in a group taken before it was
  // known. (One begun once it was known comes after those judged before:
  // k is shift or more.)
  if (known && k >= in_count + shift) {
    s.i = 0;
    return 0;
  }
  if (k == kSmallAlone && (!known || in_count + shift - k >= kSmallAlone))
    start_workers(*this, true);
  s.i = known ? ins[k - shift] : static_cast<int>(k) + 1;
  if (!open_input(*this, s)) return s.to_share ? WorkQueue::kSharedTable : 0;
  if (s.pieces != nullptr && s.pieces->units() > 0) return s.pieces->units();
  return finish_or_parse_again(*this, s);
}

size_t CaseReading::finish(size_t slot) {
  return finish_or_parse_again(*this, slots[slot]);
}

void read_again(CaseReading& reading, CaseSlot& s) {
  if (!open_input(reading, s)) return;
  size_t units = s.pieces != nullptr ? s.pieces->units() : 0;
  do {
    for (size_t j = 0; j < units; j++) s.pieces->run(j);
  } while ((units = finish_or_parse_again(reading, s)) > 0);
}
