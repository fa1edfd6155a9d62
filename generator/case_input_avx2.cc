// The AVX2 kernel of the case input reader, on x86-64.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "case_grammar.h"
#include "case_input_kernel.h"

#if !defined(__GNUC__) || !defined(__x86_64__) || \
    __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the AVX2 kernel needs GCC or Clang on x86-64"
#endif

namespace {

// The fast path takes the well-formed values at p, a value's start, in
// groups of up to 16 strides of 64 bytes, and returns where they stop: at
// the first value that is not well-formed or not in 1..n, or where fewer
// than kFastReach bytes are left before end, for the value-by-value code
// to go on from.
//
// It works in the three passes of a SIMD parser, so that no step waits on
// the one before and the branches seldom turn on the data:
// - each stride's spaces, digits and zeros are found at once as bit masks,
//   and with them whatever rules out the fast path: a byte that is
//   neither, an empty value, a leading zero;
// - the starts of the values before the first of those are written out as
//   offsets, eight at a time;
// - the values are converted four at a time, each pair by one load, a
//   shuffle by the two lengths and multiply-adds;
// - the group's values are marked from the array they were converted
//   into, in one plain loop: marking each as it was converted, moved out
//   of a vector register, measured slower.
// A value longer than the grammar allows or above n gives its group up
// whole to the value-by-value code, which words what is wrong.

struct Masks {
  uint64_t spaces, digits, zeros;
};

__attribute__((target("avx2"))) inline Masks classify_avx2(const char* p) {
  const __m256i space = _mm256_set1_epi8(kValueEnd);
  const __m256i zero = _mm256_set1_epi8('0');
  const __m256i shift = _mm256_set1_epi8(0x50);
  const __m256i below = _mm256_set1_epi8(-118);
  Masks m{0, 0, 0};
  for (int k = 0; k < 2; k++) {
    __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    __m256i s = _mm256_cmpeq_epi8(v, space);
    __m256i d = _mm256_cmpgt_epi8(below, _mm256_add_epi8(v, shift));
    __m256i z = _mm256_cmpeq_epi8(v, zero);
    m.spaces |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(s))}
                << 32 * k;
    m.digits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(d))}
                << 32 * k;
    m.zeros |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(z))}
               << 32 * k;
  }
  return m;
}

// A value with its space fits one half of a register.
static_assert(kMaxValueBytes <= 8, "a value's text is at most 8 bytes");

// shuffles[d0 * 8 + d1] moves two values that end d0 and d1 bytes after
// the previous value's end, so of a = d0 - 1 and b = d1 - 1 digits, the
// first at byte 0 and the second after its space, to the ends of the two
// halves of a register, with zeros before them: byte j of a half takes the
// digit 8 - j places from the value's end, or 0x80, which clears it.
struct Shuffles {
  alignas(16) uint8_t at[64][16];
  constexpr Shuffles() : at() {
    for (int d0 = 0; d0 < 8; d0++)
      for (int d1 = 0; d1 < 8; d1++) {
        const int a = d0 > 0 ? d0 - 1 : 0, b = d1 > 0 ? d1 - 1 : 0;
        for (int j = 0; j < 8; j++) {
          at[d0 * 8 + d1][j] =
              static_cast<uint8_t>(j >= 8 - a ? a - 8 + j : 0x80);
          at[d0 * 8 + d1][8 + j] =
              static_cast<uint8_t>(j >= 8 - b ? a + 1 + b - 8 + j : 0x80);
        }
      }
  }
};
constexpr Shuffles shuffles;

// The starts of the values in a group of strides, as offsets from the
// group's start: 0, then the byte after each space. Each 64-bit mask of
// spaces is written out eight offsets at a time, so that the loop seldom
// turns on how many there are; what lies
// past the last is written over or never read. A group is at most 1024
// bytes, so the offsets fit in 16 bits, and a stride has at most 32 values,
// since no two spaces before a doubt are next to each other.
constexpr int kGroupStrides = 16;
struct Starts {
  uint16_t at[1 + kGroupStrides * 32 + 32];
};

// The lowest set bit of w; 63, not undefined, for 0, with no branch.
inline unsigned first_set(uint64_t w) {
  return static_cast<unsigned>(__builtin_ctzll(w | uint64_t{1} << 63));
}

// Writes the offsets after the spaces in w, a stride at base; returns the
// end of those written.
__attribute__((target("avx2,bmi,popcnt"), always_inline)) inline uint16_t*
put_starts(uint64_t w, unsigned base, uint16_t* out) {
  const int count = __builtin_popcountll(w);
  auto put = [&](int from, int to) {
    for (int i = from; i < to; i++) {
      out[i] = static_cast<uint16_t>(base + 1 + first_set(w));
      w &= w - 1;
    }
  };
  put(0, 8);
  if (count > 8) {
    put(8, 16);
    put(16, count);
  }
  return out + count;
}

// Two values at a time, one pair a 128-bit register.
struct Pair {
  __m128i text;  // the two values' digits less '0', at the halves' ends
  // The distances from one value's start to the next: a value longer than
  // kMaxValueBytes makes them, or'ed together, more than that.
  unsigned distances;
};

__attribute__((target("avx2"), always_inline)) inline Pair pair_at(
    const char* p, const uint16_t* starts) {
  const unsigned d0 = starts[1] - starts[0];
  const unsigned d1 = starts[2] - starts[1];
  const auto* table = reinterpret_cast<const __m128i*>(shuffles.at);
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + starts[0]));
  a = _mm_shuffle_epi8(_mm_sub_epi8(a, _mm_set1_epi8('0')),
                       table[(d0 & 7) * 8 + (d1 & 7)]);
  return Pair{a, d0 | d1};
}

// The digits at the ends of each 64-bit half combined into the value, in
// the half's low 32 bits: in pairs, fours and eights by multiply-adds.
__attribute__((target("avx2"), always_inline)) inline __m128i combine(
    __m128i a) {
  const __m128i by10 = _mm_set1_epi16(0x010A);         // 10, 1, ... (bytes)
  const __m128i by100 = _mm_set1_epi32(0x00010064);    // 100, 1, ...
  const __m128i by10000 = _mm_set1_epi32(0x00012710);  // 10000, 1, ...
  __m128i fours = _mm_madd_epi16(_mm_maddubs_epi16(a, by10), by100);
  return _mm_madd_epi16(_mm_packs_epi32(fours, fours), by10000);
}

__attribute__((target("avx2"), always_inline)) inline __m256i combine(
    __m256i a) {
  const __m256i by10 = _mm256_set1_epi16(0x010A);
  const __m256i by100 = _mm256_set1_epi32(0x00010064);
  const __m256i by10000 = _mm256_set1_epi32(0x00012710);
  __m256i fours = _mm256_madd_epi16(_mm256_maddubs_epi16(a, by10), by100);
  return _mm256_madd_epi16(_mm256_packs_epi32(fours, fours), by10000);
}

inline void mark(uint64_t* bits, uint32_t v) {
  bits[v >> 6] |= uint64_t{1} << (v & 63);
}

// Converts values (an even number) that start at starts[0..] and end
// before the next start into found[0..], two at a time, one pair a 128-bit
// register; false when one is too long or above n.
__attribute__((target("avx2"))) bool convert_pairs(const char* p,
                                                   const uint16_t* starts,
                                                   size_t values, int n,
                                                   uint32_t* found) {
  const __m128i most = _mm_set1_epi32(n);
  __m128i above = _mm_setzero_si128();
  unsigned distances = 0;
  for (size_t i = 0; i < values; i += 2) {
    Pair pair = pair_at(p, starts + i);
    distances |= pair.distances;
    __m128i v = combine(pair.text);
    above = _mm_or_si128(above, _mm_cmpgt_epi32(v, most));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(found + i), v);
  }
  return distances <= kMaxValueBytes && _mm_movemask_epi8(above) == 0;
}

// The same four at a time: two pairs, one in each half of a 256-bit
// register.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) bool convert_avx2(
    const char* p, const uint16_t* starts, size_t values, int n,
    uint32_t* found) {
  const __m256i most = _mm256_set1_epi32(n);
  __m256i above = _mm256_setzero_si256();
  unsigned distances = 0;
  size_t i = 0;
  for (; i + 4 <= values; i += 4) {
    Pair low = pair_at(p, starts + i);
    Pair high = pair_at(p, starts + i + 2);
    distances |= low.distances | high.distances;
    __m256i v = combine(_mm256_set_m128i(high.text, low.text));
    above = _mm256_or_si256(above, _mm256_cmpgt_epi32(v, most));
    // The four values are 32-bit words 0, 1, 4 and 5.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(found + i),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(v, 0x08)));
  }
  return distances <= kMaxValueBytes && _mm256_movemask_epi8(above) == 0 &&
         (i == values ||
          convert_pairs(p, starts + i, values - i, n, found + i));
}

// Takes the values of one group, up to kGroupStrides strides from p, all
// within reach of end, in the three passes above: what rules out the fast
// path ends the group before it, and a value of more than six digits or
// above n gives the group up, for the value-by-value code to take over
// where it began. Returns how far the values taken reach; sets more when
// the next group may go on from there.
__attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline size_t
take_group(const char* p, size_t strides, int n, uint64_t* bits,
           long long& count, bool& more) {
  Starts starts;
  starts.at[0] = 0;
  uint16_t* out = starts.at + 1;
  uint64_t start_bit = 1;  // a value starts at p
  more = true;
  for (size_t b = 0; b < strides; b++) {
    const Masks m = classify_avx2(p + 64 * b);
    const uint64_t first = (m.spaces << 1) | start_bit;
    start_bit = m.spaces >> 63;
    const uint64_t doubt =
        ~(m.spaces | m.digits) | (first & (m.spaces | m.zeros));
    if (doubt != 0) {
      out = put_starts(m.spaces & ((doubt & (0 - doubt)) - 1),
                       static_cast<unsigned>(64 * b), out);
      more = false;
      break;
    }
    out = put_starts(m.spaces, static_cast<unsigned>(64 * b), out);
  }
  const size_t values = static_cast<size_t>(out - (starts.at + 1)) & ~size_t{1};
  uint32_t found[kGroupStrides * 32];
  if (values == 0 || !convert_avx2(p, starts.at, values, n, found)) {
    more = false;
    return 0;
  }
  // Unrolled, the loop's own counting and branching no longer take as many
  // instructions as the marks.
#pragma GCC unroll 8
  for (size_t k = 0; k < values; k++) mark(bits, found[k]);
  count += static_cast<long long>(values);
  return starts.at[values];
}

}  // namespace

__attribute__((target("avx2,bmi,bmi2,popcnt"))) const char*
well_formed_run_avx2(const char* p, const char* end, int n, uint64_t* bits,
                     long long& count) {
  bool more = true;
  while (more && end - p >= static_cast<ptrdiff_t>(kFastReach)) {
    const size_t strides = std::min<size_t>(
        kGroupStrides, static_cast<size_t>(end - p - 16) / kFastStride);
    p += take_group(p, strides, n, bits, count, more);
  }
  return p;
}
