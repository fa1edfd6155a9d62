#include "case_text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "case_text_kernel.h"
#include "kernel.h"
#include "thread_buffers.h"

namespace {

// "00", "01", ..., "99".
struct Pairs {
  char at[200];
  constexpr Pairs() : at() {
    for (int k = 0; k < 100; k++) {
      at[2 * k] = static_cast<char>('0' + k / 10);
      at[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
  }
};
constexpr Pairs kPairs;

// Two digits of the table as the bytes of a 16-bit word.
inline uint64_t pair(unsigned k) {
  uint16_t w;
  std::memcpy(&w, kPairs.at + 2 * k, 2);
  return w;
}

// The text of v in 1..kMaxN and a space, as the bytes of a word in memory
// order, and the text's length in the top byte. Its six digits, with
// leading zeros, are made two at a time from the table into the word, with
// the space, and the word is shifted down past the leading zeros. Built in
// a register, not in memory, so that no store of two bytes has to reach a
// load of eight.
inline uint64_t value_word(int value) {
  const unsigned v = static_cast<unsigned>(value);
  const unsigned low = v % 10000;
  const int digits =
      1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t text = pair(v / 10000) | pair(low / 100) << 16 |
                  pair(low % 100) << 32 | uint64_t{' '} << 48;
  text >>= 8 * (6 - digits);
#else
  char six[7];
  std::memcpy(six, kPairs.at + 2 * (v / 10000), 2);
  std::memcpy(six + 2, kPairs.at + 2 * (low / 100), 2);
  std::memcpy(six + 4, kPairs.at + 2 * (low % 100), 2);
  six[6] = ' ';
  uint64_t text = 0;
  for (int k = 0; k <= digits; k++)
    text |= uint64_t{static_cast<unsigned char>(six[6 - digits + k])} << 8 * k;
#endif
  return text | static_cast<uint64_t>(digits + 1) << 56;
}

// v in 1..kMaxN and a space at p, with kValueRoom bytes written; returns
// the end of the value's text. The word is stored at once: what follows
// the space is written over by the next value, or lies past the end.
inline char* put_value(char* p, int value) {
  const uint64_t text = value_word(value);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &text, kValueRoom);
#else
  for (size_t k = 0; k < kValueRoom; k++)
    p[k] = static_cast<char>(text >> 8 * k);
#endif
  return p + (text >> 56);
}

}  // namespace

char* put_int(char* p, int v) {
  char digits[12];
  int k = sizeof digits;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    digits[--k] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) digits[--k] = '-';
  std::memcpy(p, digits + k, sizeof digits - k);
  return p + (sizeof digits - k);
}

size_t case_header(const Case& c, char* buf, LineEnd e) {
  char* p = put_int(buf, c.n);
  *p++ = ' ';
  p = put_int(p, c.m);
  if (e == LineEnd::kCrLf) *p++ = '\r';
  *p++ = '\n';
  return static_cast<size_t>(p - buf);
}

namespace {

// The text of every value a random draw can give, 1..kRandMax + 1, as
// value_word has it: 256 kB, made once a thread has made the text of
// enough random values without it to pay for it (value_texts_for).
struct ValueTexts {
  uint64_t at[kRandMax + 2];
  ValueTexts() : at() {
    for (int v = 1; v <= kRandMax + 1; v++) at[v] = value_word(v);
  }
};

const ValueTexts& value_texts() {
  static const ValueTexts texts;  // made once, safely among threads
  return texts;
}

// The table costs about as much to make as it saves on the text of 2^16
// draws, a fifth of a millisecond: a run or a check of a few tiny cases,
// which takes about a millisecond in all, computes each draw's text
// instead. The draws are counted on each thread across its cases, so that
// a set of many small ones pays for the table once and then uses it.
constexpr long long kTableWorthIt = 1 << 16;  // random values on one thread
std::atomic<bool> value_texts_made{false};
thread_local long long draws_without_table = 0;
std::atomic<DrawTexts> draw_texts{DrawTexts::kCounted};

// The table of every value's text, for a further draws draws on this
// thread, or nullptr while it is not worth making.
const uint64_t* value_texts_for(long long draws) {
  const DrawTexts how = draw_texts.load(std::memory_order_relaxed);
  if (how == DrawTexts::kComputed) return nullptr;
  if (how == DrawTexts::kCounted &&
      !value_texts_made.load(std::memory_order_acquire)) {
    draws_without_table += draws;
    if (draws_without_table < kTableWorthIt) return nullptr;
    value_texts();
    value_texts_made.store(true, std::memory_order_release);
  }
  return value_texts().at;
}

// Where a case's draws x in 0..kRandMax get their value (draw_value) and
// its text. For a case of a great many draws, a table of both, made for the
// case on each thread that asks, gives them in one load; for fewer,
// making that table would cost more than the remainders it saves.
constexpr int kOwnTableWorthIt = 1 << 19;  // random values in a case

struct TableDraws {
  const uint64_t* texts;
  const uint32_t* values;
  uint64_t text(uint32_t x) const { return texts[x]; }
  int value(uint32_t x) const { return static_cast<int>(values[x]); }
};

template <bool kBelowDraws, bool kTable = true>
struct ComputedDraws {
  const uint64_t* texts;  // value_texts(), where kTable
  const CaseValues* v;
  // draw_value restated: for n above every draw, x % n is x.
  int value(uint32_t x) const {
    return kBelowDraws ? case_draw_value(x, *v) : static_cast<int>(x) + 1;
  }
  uint64_t text(uint32_t x) const {
    return kTable ? texts[value(x)] : value_word(value(x));
  }
};

// The thread's table of the case's draws (384 kB), made again where it was
// made for another n.
TableDraws table_draws(const CaseValues& v) {
  ThreadBuffers& b = thread_buffers();
  if (b.draws_n != v.n) {
    b.draws_n = 0;  // until it is whole
    b.draw_texts.resize(kRandMax + 1);
    b.draw_values.resize(kRandMax + 1);
    ComputedDraws<true> computed{value_texts().at, &v};
    for (uint32_t x = 0; x <= kRandMax; x++) {
      b.draw_values[x] = static_cast<uint32_t>(computed.value(x));
      b.draw_texts[x] = computed.text(x);
    }
    b.draws_n = v.n;
  }
  return TableDraws{b.draw_texts.data(), b.draw_values.data()};
}

// Calls f with where v's draws get their value and text, for a case or
// piece of draws of them, of which fresh are yet to be counted on this
// thread: a table of the case's own for a great many, or computed, the
// text from the table of every value's text once it is worth making.
template <class F>
auto with_draws(const CaseValues& v, long long draws, long long fresh, F f) {
  if (draws >= kOwnTableWorthIt) return f(table_draws(v));
  const uint64_t* texts = value_texts_for(fresh);
  if (texts == nullptr) {
    if (v.n > kRandMax) return f(ComputedDraws<false, false>{texts, &v});
    return f(ComputedDraws<true, false>{texts, &v});
  }
  if (v.n > kRandMax) return f(ComputedDraws<false>{texts, &v});
  return f(ComputedDraws<true>{texts, &v});
}

// Whether every value 1..last is blocked already, as it soon is in a case
// of many draws: marking them again would change nothing.
bool all_blocked(const BlockedSet& b, int last) {
  for (int v = 1; v <= last; v++) {
    if ((v & 63) == 0 && v + 63 <= last) {
      if (b.bits[v >> 6] != ~uint64_t{0}) return false;
      v += 63;
    } else if (!blocked_has(b, v)) {
      return false;
    }
  }
  return true;
}

constexpr RngSteps<4> kSteps;

// One draw's value and its text at p; returns the end.
template <bool kMark, class Draws>
inline char* put_draw(const Draws& d, uint32_t state, char* p,
                      BlockedSet& blocked) {
  const auto x = static_cast<uint32_t>(rng_draw(state));
  uint64_t text = d.text(x);
  std::memcpy(p, &text, kValueRoom);
  if (kMark) blocked_add(blocked, d.value(x));
  return p + (text >> 56);
}

// The random values from p on, while there is room. Four draws a round,
// each made from the state before the round by the map of its own number
// of steps: the four multiplications are independent, where one step after
// another would wait on each.
template <bool kMark, class Draws>
char* put_random_values(CaseValues& v, const Draws& d, char* p, char* last,
                        BlockedSet& blocked) {
  uint32_t state = v.rng.state;
  char* const last_round = last - 3 * kValueRoom;
  for (; p <= last_round && v.m - v.taken >= 4; v.taken += 4) {
    uint32_t s1 = state * kSteps.mul[1] + kSteps.add[1];
    uint32_t s2 = state * kSteps.mul[2] + kSteps.add[2];
    uint32_t s3 = state * kSteps.mul[3] + kSteps.add[3];
    state = state * kSteps.mul[4] + kSteps.add[4];
    p = put_draw<kMark>(d, s1, p, blocked);
    p = put_draw<kMark>(d, s2, p, blocked);
    p = put_draw<kMark>(d, s3, p, blocked);
    p = put_draw<kMark>(d, state, p, blocked);
  }
  for (; p <= last && v.taken < v.m; v.taken++) {
    state = state * kSteps.mul[1] + kSteps.add[1];
    p = put_draw<kMark>(d, state, p, blocked);
  }
  v.rng.state = state;
  return p;
}

}  // namespace

void use_draw_texts(DrawTexts how) {
  draw_texts.store(how, std::memory_order_relaxed);
}

bool every_draw_marked(const BlockedSet& blocked, const CaseValues& v) {
  return all_blocked(blocked, std::min(v.n, kRandMax + 1));
}

size_t case_values_text(CaseValues& v, char* buf, size_t room,
                        BlockedSet& blocked, bool mark_draws) {
  char* p = buf;
  char* const last = buf + room - kValueRoom;  // room for one more from here
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A piece of a file may end among the divisors (v.m below v.count).
  const int divisors = std::min(v.count, v.m);
  for (; p <= last && v.taken < divisors; v.taken++) {
    p = put_value(p, v.divisors[v.taken]);
    blocked_add(blocked, v.divisors[v.taken]);
  }
  // No marking once every value a draw can give is blocked.
  const bool mark = mark_draws && !every_draw_marked(blocked, v);
  // The draws are counted once, as they start.
  const int draws = std::max(v.m - v.count, 0);
  p = with_draws(v, draws, v.taken == v.count ? draws : 0, [&](const auto& d) {
    return mark ? put_random_values<true>(v, d, p, last, blocked)
                : put_random_values<false>(v, d, p, last, blocked);
  });
  return static_cast<size_t>(p - buf);
#else
  for (int x; p <= last && case_values_next(v, x);) {
    p = put_value(p, x);
    blocked_add(blocked, x);
  }
  return static_cast<size_t>(p - buf);
#endif
}

namespace {

// The lengths of the random values' text from where v is up to value
// number to, with the generator stepped four draws a round as above.
template <class Draws>
long long draws_length(const CaseValues& v, const Draws& d, int to) {
  uint32_t state = v.rng.state;
  long long bytes = 0;
  int k = v.taken;
  auto length = [&](uint32_t s) {
    return d.text(static_cast<uint32_t>(rng_draw(s))) >> 56;
  };
  for (; to - k >= 4; k += 4) {
    uint32_t s1 = state * kSteps.mul[1] + kSteps.add[1];
    uint32_t s2 = state * kSteps.mul[2] + kSteps.add[2];
    uint32_t s3 = state * kSteps.mul[3] + kSteps.add[3];
    state = state * kSteps.mul[4] + kSteps.add[4];
    bytes += static_cast<long long>(length(s1) + length(s2) + length(s3) +
                                    length(state));
  }
  for (; k < to; k++) {
    state = state * kSteps.mul[1] + kSteps.add[1];
    bytes += static_cast<long long>(length(state));
  }
  return bytes;
}

}  // namespace

long long case_values_length(const CaseValues& start, int to) {
  CaseValues v = start;
  long long bytes = 0;
  char text[kValueRoom * 2];
  for (; v.taken < to && v.taken < v.count; v.taken++)
    bytes += put_value(text, v.divisors[v.taken]) - text;
  if (v.taken >= to) return bytes;
#if defined(GENERATOR_HAS_AVX2)
  if (v.n > kRandMax && kernel() == Kernel::kAvx2)
    return bytes + draws_length_avx2(v.rng.state, to - v.taken);
#endif
  return bytes +
         with_draws(v, to - v.taken, to - v.taken, [&](const auto& draws) {
           return draws_length(v, draws, to);
         });
}
