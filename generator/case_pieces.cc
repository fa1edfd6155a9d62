#include "case_pieces.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "batch_compare.h"
#include "bounds.h"
#include "case_grammar.h"
#include "case_input.h"
#include "case_text.h"
#include "platform.h"
#include "source.h"

unsigned pieces_for(long long size) {
  const long long pieces = size / kPieceBytes;
  if (pieces < 2) return 1;
  return pieces > kMostPieces ? kMostPieces : static_cast<unsigned>(pieces);
}

InputVerdict parsed(int checked) {
  if (checked > 0) return {InputVerdict::kHolds, checked};
  return {InputVerdict::kFails};
}

InputVerdict compared(int same, int n) {
  if (same > 0) return {InputVerdict::kHolds, n};
  return {same == 0 ? InputVerdict::kDiffers : InputVerdict::kFails};
}

namespace {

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
  const void* end = std::memchr(window, kValueEnd, static_cast<size_t>(got));
  if (end == nullptr) return -1;
  return at + (static_cast<const char*>(end) - window);
}

// One piece of the plain check: its range, its own marks and how many
// values it holds, or -1 for a fault of any kind.
struct Piece {
  FileRange range;
  BlockedSet marks;
  long long count = -1;
};

class CheckPieces : public FilePieces {
 public:
  CheckPieces(int fd, Copy* copy, int n, long long m, std::vector<Piece> cuts)
      : fd_(fd), copy_(copy), n_(n), m_(m), cuts_(std::move(cuts)) {
    units_ = cuts_.size();
  }

  void run(size_t j) override {
    Piece& p = cuts_[j];
    blocked_clear(p.marks);
    std::string problem;  // none is worded here
    try {
      p.count = check_values(range_source(p.range), n_, p.marks, problem);
    } catch (const std::bad_alloc&) {
      p.count = -1;
    }
  }

  InputVerdict verdict(BlockedSet& blocked, std::string& problem) override {
    long long count = 0;
    bool whole = true;
    for (const Piece& p : cuts_) {
      if (p.count < 0) whole = false;
      count += p.count;
    }
    if (!whole || count != (m_ > 0 ? m_ : 0)) {
      read_whole_ = true;
      FileRange all{fd_, 0, LLONG_MAX, copy_};
      return parsed(
          check_case_input(range_source(all), kCheckBlock, blocked, problem));
    }
    merge_marks(cuts_, blocked);
    return {InputVerdict::kHolds, n_};
  }

 private:
  int fd_;
  Copy* copy_;
  int n_;
  long long m_;
  std::vector<Piece> cuts_;
};

}  // namespace

std::unique_ptr<FilePieces> check_in_pieces(int fd, long long size,
                                            unsigned pieces, Copy* copy) {
  if (pieces < 2) return nullptr;
  char window[64];
  long got = read_first_bytes(fd, window, sizeof window, copy);
  Header h;
  if (got <= 0 ||
      !read_header(std::string_view(window, static_cast<size_t>(got)), h) ||
      !header_in_range(h))
    return nullptr;
  const long long first = static_cast<long long>(h.end);
  std::vector<Piece> cuts(pieces);
  long long start = first;
  for (unsigned k = 0; k < pieces; k++) {
    long long end = LLONG_MAX;  // the last piece, to the file's end
    if (k + 1 < pieces) {
      end = value_start(fd, first + (size - first) / pieces * (k + 1));
      if (end <= start) return nullptr;
    }
    cuts[k].range = FileRange{fd, start, end, copy};
    start = end;
  }
  return std::make_unique<CheckPieces>(fd, copy, static_cast<int>(h.n), h.m,
                                       std::move(cuts));
}

namespace {

// One piece of a file for --check --seed: the values it holds, from its
// first with m set to its end, the bytes of their text once known, and
// what comparing it found.
struct ComparedPiece {
  CaseValues values;
  std::atomic<long long> length{-1};  // -1 until counted or compared
  BlockedSet marks;
  int same = -2;  // compare_case_values's answer, or -2 for none
  std::string problem;
};

// Each piece is compared from where the text of those before it ends. Where
// that is not known yet, because a piece before is not compared yet, the
// pieces' lengths are counted without making their text. On one thread, taking
// the pieces in turn, nothing is ever counted; on several, about each piece's
// length once. Where the verdict is known at once, there are no units.
class ComparePieces : public FilePieces {
 public:
  // A verdict known at once.
  ComparePieces(InputVerdict::Kind decided, std::string problem)
      : decided_(true), verdict_{decided}, problem_(std::move(problem)) {}

  ComparePieces(int fd, Copy* copy, long long size, const Case& c,
                const Rng& rng, size_t first, const CaseValues& all,
                unsigned pieces)
      : fd_(fd),
        copy_(copy),
        size_(size),
        case_(c),
        rng_(rng),
        first_(first),
        cuts_(pieces) {
    for (unsigned k = 0; k < pieces; k++) {
      CaseValues& v = cuts_[k].values;
      v = all;
      case_values_skip(v, static_cast<int>(int64_t{all.m} * k / pieces));
      v.m = static_cast<int>(int64_t{all.m} * (k + 1) / pieces);
    }
    units_ = pieces;
  }

  void run(size_t j) override {
    ComparedPiece& p = cuts_[j];
    try {
      long long at = static_cast<long long>(first_);
      for (size_t k = 0; k < j; k++) {
        long long length = cuts_[k].length;
        if (length < 0) {
          length = case_values_length(cuts_[k].values, cuts_[k].values.m);
          cuts_[k].length = length;
        }
        at += length;
      }
      FileRange range{fd_, at, size_, copy_};
      ValuesCompare how;
      // Once one piece has found its draws to give every value they can,
      // the others' draws add nothing to the union of the marks: only
      // their divisors are marked.
      how.mark_draws = !every_value_drawn_;
      how.prefix = j + 1 < cuts_.size();
      CaseValues values = p.values;
      p.same = compare_case_values(range_source(range), values, p.marks,
                                   p.problem, how);
      if (p.same == 1) {
        p.length = how.length;
        if (every_draw_marked(p.marks, values)) every_value_drawn_ = true;
      }
    } catch (const std::bad_alloc&) {
      p.same = -2;
    }
  }

  InputVerdict verdict(BlockedSet& blocked, std::string& problem) override {
    if (decided_) {
      problem = problem_;
      return verdict_;
    }
    bool all_compared = true;
    for (ComparedPiece& p : cuts_) {
      if (p.same == -1) {
        problem = p.problem;
        return {InputVerdict::kFails};
      }
      if (p.same == 0) return {InputVerdict::kDiffers};
      if (p.same != 1) all_compared = false;  // short of memory
    }
    if (!all_compared) {
      read_whole_ = true;
      FileRange all{fd_, 0, LLONG_MAX, copy_};
      return compared(
          compare_case_input(range_source(all), case_, rng_, blocked, problem),
          case_.n);
    }
    merge_marks(cuts_, blocked);
    return {InputVerdict::kHolds, case_.n};
  }

 private:
  bool decided_ = false;  // the verdict is known without the pieces:
  InputVerdict verdict_{InputVerdict::kFails};
  std::string problem_;
  int fd_ = -1;
  Copy* copy_ = nullptr;
  long long size_ = 0;
  Case case_{1, 0};
  Rng rng_{0};
  size_t first_ = 0;
  std::atomic<bool> every_value_drawn_{false};  // by some piece's draws
  std::vector<ComparedPiece> cuts_;
};

}  // namespace

std::unique_ptr<FilePieces> compare_in_pieces(int fd, long long size,
                                              const Case& c, const Rng& rng,
                                              unsigned pieces, Copy* copy) {
  if (pieces < 2) return nullptr;
  char window[64];
  const long got = read_first_bytes(fd, window, sizeof window, copy);
  if (got < 0)
    return std::make_unique<ComparePieces>(InputVerdict::kFails,
                                           failure_reason(errno));
  size_t first;
  if (!case_header_matches(std::string_view(window, static_cast<size_t>(got)),
                           c, first))
    return std::make_unique<ComparePieces>(InputVerdict::kDiffers, "");
  CaseValues all;
  case_values_start(all, c, rng);
  // A file whose size no text of m values can have differs, with nothing
  // counted (a header's m may be 2^31 - 1).
  const long long values_size = size - static_cast<long long>(first);
  if (values_size < static_cast<long long>(kMinValueBytes) * all.m ||
      values_size > static_cast<long long>(kMaxValueBytes) * all.m)
    return std::make_unique<ComparePieces>(InputVerdict::kDiffers, "");
  if (all.m < static_cast<int>(pieces)) return nullptr;
  return std::make_unique<ComparePieces>(fd, copy, size, c, rng, first, all,
                                         pieces);
}

InputVerdict read_all_pieces(FilePieces& p, BlockedSet& blocked,
                             std::string& problem) {
  for (size_t j = 0; j < p.units(); j++) p.run(j);
  return p.verdict(blocked, problem);
}
