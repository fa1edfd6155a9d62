#include "case_pieces.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "bounds.h"
#include "case_exact.h"
#include "case_grammar.h"
#include "case_input.h"
#include "case_text.h"
#include "platform.h"
#include "source.h"
#include "thread_buffers.h"

namespace {

// Runs work(k) for each k below count on threads threads, this one among
// them, each taking the next k not yet taken, so that a processor slowed
// by other work takes fewer; if no other thread can be started, this one
// takes them all. work must not throw. Each thread started is kept off
// this one's processor, and frees its buffers as it ends.
template <class Work>
void share(size_t count, unsigned threads, Work work) {
  std::atomic<size_t> next{0};
  auto take = [&]() {
    for (size_t k; (k = next++) < count;) work(k);
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads && t < count; t++) {
    try {
      helpers.emplace_back([&] {
        take();
        free_thread_buffers();
      });
      place_apart(helpers.back());
    } catch (const std::exception&) {  // no thread, or no memory for one
      break;
    }
  }
  take();
  for (std::thread& t : helpers) t.join();
}

// The union of the pieces' marks, in blocked.
template <class Piece>
void merge_marks(const std::vector<Piece>& cuts, BlockedSet& blocked) {
  blocked_clear(blocked);
  for (const Piece& p : cuts)
    for (size_t w = 0; w < sizeof blocked.bits / sizeof blocked.bits[0]; w++)
      blocked.bits[w] |= p.marks.bits[w];
}

// The start of the first value at or after at: the byte after the first
// value's end from at - 1 on. A well-formed file has one within one
// value's text and a byte; returns -1 where it has none or reading fails,
// and the file is then read whole.
long long value_start(int fd, long long at) {
  char window[kMaxValueBytes + 1];
  long got = read_at(fd, window, sizeof window, at - 1);
  if (got <= 0) return -1;
  const void* space = std::memchr(window, kValueEnd, static_cast<size_t>(got));
  if (space == nullptr) return -1;
  return at + (static_cast<const char*>(space) - window);
}

// One piece: its range, its own marks and how many values it holds, or -1.
struct Piece {
  FileRange range;
  BlockedSet marks;
  long long count = -1;
  std::string problem;
};

// On a thread of its own: a failure of any kind, memory too, leaves the
// piece uncounted, and the file is then read whole.
void read_piece(Piece& p, int n) {
  blocked_clear(p.marks);
  try {
    p.count = check_values(range_source(p.range), n, p.marks, p.problem);
  } catch (const std::bad_alloc&) {
    p.count = -1;
  }
}

// The values cut into pieces at value boundaries, or none where the
// header is not one or the file does not cut cleanly.
std::vector<Piece> cut(int fd, long long size, unsigned pieces, int& n,
                       long long& m) {
  std::vector<Piece> none;
  char window[64];
  long got = read_at(fd, window, sizeof window, 0);
  Header h;
  if (got <= 0 ||
      !read_header(std::string_view(window, static_cast<size_t>(got)), h) ||
      h.n < 1 || h.n > kMaxN || h.m < INT32_MIN || h.m > INT32_MAX)
    return none;
  n = static_cast<int>(h.n);
  m = h.m;
  const long long first = static_cast<long long>(h.end);
  std::vector<Piece> cuts(pieces);
  long long start = first;
  for (unsigned k = 0; k < pieces; k++) {
    long long end = LLONG_MAX;  // the last piece, to the file's end
    if (k + 1 < pieces) {
      end = value_start(fd, first + (size - first) / pieces * (k + 1));
      if (end <= start) return none;
    }
    cuts[k].range = FileRange{fd, start, end};
    start = end;
  }
  return cuts;
}

}  // namespace

int check_case_input_split(int fd, long long size, unsigned pieces,
                           unsigned threads, BlockedSet& blocked,
                           std::string& problem) {
  int n = 0;
  long long m = 0;
  std::vector<Piece> cuts;
  // Memory for the pieces may be short where one buffer is not: the file
  // is then read whole.
  try {
    if (pieces > 1) cuts = cut(fd, size, pieces, n, m);
  } catch (const std::bad_alloc&) {
    cuts.clear();
  }
  bool in_pieces = !cuts.empty();
  if (in_pieces) {
    share(cuts.size(), threads, [&](size_t k) { read_piece(cuts[k], n); });
    long long count = 0;
    for (const Piece& p : cuts) {
      if (p.count < 0) in_pieces = false;
      count += p.count;
    }
    in_pieces = in_pieces && count == (m > 0 ? m : 0);
  }
  if (!in_pieces) {
    FileRange all{fd, 0, LLONG_MAX};
    return check_case_input(range_source(all), kCheckBlock, blocked, problem);
  }
  merge_marks(cuts, blocked);
  return n;
}

namespace {

// One piece of a file for --check --seed: the values it holds, from its
// first with m set to its end, the bytes of their text, where it lies in
// the file, and what comparing it found.
struct ExactPiece {
  CaseValues values;
  long long length = -1;  // -1 where it could not be counted
  FileRange range;
  BlockedSet marks;
  int same = -2;  // compare_case_values's answer, or -2 for none
  std::string problem;
};

}  // namespace

int compare_case_input_split(int fd, long long size, const Case& c,
                             const Rng& rng, unsigned pieces, unsigned threads,
                             BlockedSet& blocked, std::string& problem) {
  char window[64];
  const long got = read_at(fd, window, sizeof window, 0);
  if (got < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  size_t first;
  if (!case_header_matches(std::string_view(window, static_cast<size_t>(got)),
                           c, first))
    return 0;
  CaseValues all;
  case_values_start(all, c, rng);
  // A file whose size no text of m values can have differs, with nothing
  // counted (a header's m may be 2^31 - 1).
  const long long values_size = size - static_cast<long long>(first);
  if (values_size < static_cast<long long>(kMinValueBytes) * all.m ||
      values_size > static_cast<long long>(kMaxValueBytes) * all.m)
    return 0;
  std::vector<ExactPiece> cuts;
  try {
    if (pieces > 1 && all.m >= static_cast<int>(pieces)) cuts.resize(pieces);
  } catch (const std::bad_alloc&) {
    cuts.clear();
  }
  bool in_pieces = !cuts.empty();
  if (in_pieces) {
    // The pieces hold equal numbers of values. Where each starts in the
    // file is the length of the text before it, which is counted, piece by
    // piece, with no text made.
    for (unsigned k = 0; k < pieces; k++) {
      CaseValues& v = cuts[k].values;
      v = all;
      case_values_skip(v, static_cast<int>(int64_t{all.m} * k / pieces));
      v.m = static_cast<int>(int64_t{all.m} * (k + 1) / pieces);
    }
    share(pieces, threads, [&](size_t k) {
      try {
        cuts[k].length = case_values_length(cuts[k].values, cuts[k].values.m);
      } catch (const std::bad_alloc&) {
        cuts[k].length = -1;
      }
    });
    long long at = static_cast<long long>(first);
    for (ExactPiece& p : cuts) {
      if (p.length < 0) in_pieces = false;
      p.range = FileRange{fd, at, at + p.length};
      at += p.length;
    }
    if (in_pieces && at != size) return 0;  // not the size of the text
  }
  if (in_pieces) {
    share(pieces, threads, [&](size_t k) {
      ExactPiece& p = cuts[k];
      try {
        p.same = compare_case_values(range_source(p.range), p.values, p.marks,
                                     p.problem);
      } catch (const std::bad_alloc&) {
        p.same = -2;
      }
    });
    for (ExactPiece& p : cuts) {
      if (p.same == -1) {
        problem = p.problem;
        return -1;
      }
      if (p.same == 0) return 0;
      if (p.same != 1) in_pieces = false;
    }
  }
  if (!in_pieces) {
    FileRange whole{fd, 0, LLONG_MAX};
    return compare_case_input(range_source(whole), c, rng, blocked, problem);
  }
  merge_marks(cuts, blocked);
  return 1;
}
