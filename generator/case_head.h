#ifndef GENERATOR_CASE_HEAD_H_
#define GENERATOR_CASE_HEAD_H_

// The start of a case input file: its header and its first random values,
// which tell where the generator was when the case began (seed_search.h).
// --recipe finds a set's seed from the heads of all its files; a plain
// --check finds a large file's start from its own head, compares the file
// with the text a run would write from there, and parses only a file that
// differs, whose faults are then worded as ever.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "blocked.h"
#include "bounds.h"
#include "case_grammar.h"
#include "input.h"
#include "rng.h"

// Enough of a file for its header, the most divisors a case lists and
// kHeadDraws values after them, at their longest.
constexpr int kHeadDraws = 64;
constexpr size_t kHeadBytes = 2048;
static_assert(kHeadDraws <= 255, "a head's count of draws is a byte");
static_assert(kHeadBytes >= 24 + (kMaxDivisors + kHeadDraws) * kMaxValueBytes,
              "a head holds the header, the divisors and kHeadDraws values");

// A head's random values, the first few held in place: a set of small
// cases has one to three a case, and a vector's allocation for each of
// 10^6 of them held a third of --recipe's memory.
class HeadDraws {
 public:
  HeadDraws() = default;
  HeadDraws(const HeadDraws& other) { *this = other; }
  HeadDraws& operator=(const HeadDraws& other) {
    if (this == &other) return *this;
    clear();
    for (int v : other) push_back(v);
    return *this;
  }
  ~HeadDraws() {
    if (capacity_ > kInPlace) delete[] far_;
  }

  void push_back(int v) {
    if (size_ == capacity_) grow();
    data()[size_++] = v;
  }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int operator[](size_t k) const { return data()[k]; }
  const int* begin() const { return data(); }
  const int* end() const { return data() + size_; }

 private:
  static constexpr uint32_t kInPlace = 4;
  int* data() { return capacity_ > kInPlace ? far_ : near_; }
  const int* data() const { return capacity_ > kInPlace ? far_ : near_; }
  void grow() {
    // Never fewer than the values held: with capacity_ * 2 alone, GCC's
    // bounds warnings took the new array for one of size 0.
    const size_t room = std::max<size_t>(2 * size_t{capacity_}, size_ + 1);
    int* more = new int[room];
    std::copy(begin(), end(), more);
    if (capacity_ > kInPlace) delete[] far_;
    far_ = more;
    capacity_ = static_cast<uint32_t>(room);
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = kInPlace;
  union {
    int near_[kInPlace];
    int* far_;
  };
};

struct CaseHead {
  Case c{};
  HeadDraws draws;  // its first random values, in order
};

// Reads s, a file's first bytes, into h: its header, then its values up to
// kHeadDraws random ones, as far as they are well-formed. False where s
// does not start with a header whose n is in 1..kMaxN and m in 32 bits.
// With divisors_right, says whether the values before the random ones
// are all there and the divisors a run lists, which no seed decides.
bool read_case_head(std::string_view s, CaseHead& h,
                    bool* divisors_right = nullptr);

// Whether h holds all the case's random values that a seed decides: the
// file holds no more values than its head.
bool whole_head(const Case& c, size_t draws);
inline bool whole_head(const CaseHead& h) {
  return whole_head(h.c, h.draws.size());
}

// The generator as it was before h's first random draw, where the draws
// tell it: false where no state gives them, or several that could go on
// to different values. A case of n = 1, whose every value is 1, takes any
// state.
bool find_case_start(const CaseHead& h, Rng& start);

// For a plain check: whether the case input file open as fd, of size
// bytes, is large enough to be compared with the text a run would write
// for it, where it takes half the time parsing it does, rather than
// parsed; and if so, from its head, that case and the generator where its
// values start. False where the file is smaller, its head does not tell
// them, or memory to search for them is short.
bool guess_case_text(int fd, long long size, Case& c, Rng& start);

// About how many states find_case_start tries for a case of n: each of
// the states at its most telling draw, which gives bits 16 to 30 of the
// state less the part that n leaves out.
inline long long case_start_states(int n) {
  return n <= 1 ? 0 : (1LL << 31) / (n < kRandMax + 1 ? n : kRandMax + 1);
}

#endif  // GENERATOR_CASE_HEAD_H_
