#include "case_input_split.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "case_grammar.h"
#include "case_input.h"
#include "platform.h"
#include "table.h"

namespace {

// A range of an open file as a source, read with read_at.
struct Range {
  int fd;
  long long pos, end;
};

long read_range(void* ctx, char* buf, size_t size) {
  Range& r = *static_cast<Range*>(ctx);
  if (r.pos >= r.end) return 0;
  long long left = r.end - r.pos;
  if (static_cast<long long>(size) > left) size = static_cast<size_t>(left);
  long got = read_at(r.fd, buf, size, r.pos);
  if (got > 0) r.pos += got;
  return got;
}

// The start of the first value at or after at: the byte after the first
// space from at - 1 on. A value with its space is at most 7 bytes, so a
// well-formed file has one within 8; returns -1 where it has none or
// reading fails, and the file is then read whole.
long long value_start(int fd, long long at) {
  char window[8];
  long got = read_at(fd, window, sizeof window, at - 1);
  if (got <= 0) return -1;
  const void* space = std::memchr(window, ' ', static_cast<size_t>(got));
  if (space == nullptr) return -1;
  return at + (static_cast<const char*>(space) - window);
}

// One piece: its range, its own marks and how many values it holds, or -1.
struct Piece {
  Range range;
  BlockedSet marks;
  long long count = -1;
  std::string problem;
};

// On a thread of its own: a failure of any kind, memory too, leaves the
// piece uncounted, and the file is then read whole.
void read_piece(Piece& p, int n) {
  blocked_clear(p.marks);
  try {
    p.count = check_values(Source{read_range, &p.range}, n, p.marks, p.problem);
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
    cuts[k].range = Range{fd, start, end};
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
    // Each thread, this one too, takes the next piece not yet taken, so
    // that a processor slowed by other work reads fewer of them; if no
    // other thread can be started, this one reads them all.
    std::atomic<size_t> next{0};
    auto take = [&]() {
      for (size_t k; (k = next++) < cuts.size();) read_piece(cuts[k], n);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < cuts.size(); t++) {
      try {
        helpers.emplace_back(take);
      } catch (const std::exception&) {  // no thread, or no memory for one
        break;
      }
    }
    take();
    for (std::thread& t : helpers) t.join();
    long long count = 0;
    for (const Piece& p : cuts) {
      if (p.count < 0) in_pieces = false;
      count += p.count;
    }
    in_pieces = in_pieces && count == (m > 0 ? m : 0);
  }
  if (!in_pieces) {
    Range all{fd, 0, LLONG_MAX};
    return check_case_input(Source{read_range, &all}, kCheckBlock, blocked,
                            problem);
  }
  blocked_clear(blocked);
  for (const Piece& p : cuts)
    for (size_t w = 0; w < sizeof blocked.bits / sizeof blocked.bits[0]; w++)
      blocked.bits[w] |= p.marks.bits[w];
  return n;
}
