// The fast paths of the case input reader on x86-64: SSSE3, and AVX2
// where the processor has it, chosen when the program runs.

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "case_input.h"
#include "case_input_fast.h"

#if !defined(__GNUC__) || !defined(__x86_64__) || \
    __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the x86-64 fast paths need GCC or Clang on x86-64"
#endif

namespace {

// The fast path takes the well-formed values at p, a value's start, in
// groups of up to 16 blocks of 64 bytes, and returns where they stop: at
// the first value that is not well-formed or not in 1..n, or where fewer
// than kFastReach bytes are left before end, for the value-by-value code
// to go on from.
//
// It works in the three passes of a SIMD parser, so that no step waits on
// the one before and the branches seldom turn on the data:
// - each block's spaces, digits and zeros are found at once as bit masks,
//   with SSSE3 or, where the processor has it, AVX2, and with them
//   whatever rules out the fast path: a byte that is neither, an empty
//   value, a leading zero;
// - the ends of the values before the first of those are written out as
//   offsets, eight at a time;
// - the values are converted two at a time (four with AVX2), each pair by
//   one load, a shuffle by the two lengths and multiply-adds.
// A value of more than six digits or above n gives its group up whole to
// the value-by-value code, which words what is wrong.

struct Masks {
  uint64_t spaces, digits, zeros;
};

__attribute__((target("ssse3"))) inline Masks classify_sse(const char* p) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i zero = _mm_set1_epi8('0');
  // '0'..'9' plus 0x50 are the only bytes below -118 as signed bytes.
  const __m128i shift = _mm_set1_epi8(0x50);
  const __m128i below = _mm_set1_epi8(-118);
  Masks m{0, 0, 0};
  for (int k = 0; k < 4; k++) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i s = _mm_cmpeq_epi8(v, space);
    __m128i d = _mm_cmplt_epi8(_mm_add_epi8(v, shift), below);
    __m128i z = _mm_cmpeq_epi8(v, zero);
    m.spaces |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(s))} << 16 * k;
    m.digits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(d))} << 16 * k;
    m.zeros |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(z))} << 16 * k;
  }
  return m;
}

__attribute__((target("avx2"))) inline Masks classify_avx2(const char* p) {
  const __m256i space = _mm256_set1_epi8(' ');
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

// The ends of the values in a group of blocks, as offsets from the
// group's start, after a -1 where the first value's start is taken from.
// Each 64-bit mask of spaces is written out eight offsets at a time, so
// that the loop seldom turns on how many there are; what lies past the
// last is written over or never read.
constexpr int kGroupBlocks = 16;
struct Ends {
  int32_t at[1 + kGroupBlocks * 64 + 16];
};

// The lowest set bit of w; 63, not undefined, for 0, with no branch.
inline int first_set(uint64_t w) {
  return __builtin_ctzll(w | uint64_t{1} << 63);
}

__attribute__((target("ssse3"), always_inline)) inline int32_t* put_ends(
    uint64_t w, int32_t base, int32_t* out) {
  const int count = __builtin_popcountll(w);
  for (int i = 0; i < 8; i++) {
    out[i] = base + first_set(w);
    w &= w - 1;
  }
  if (count > 8) {
    for (int i = 8; i < 16; i++) {
      out[i] = base + first_set(w);
      w &= w - 1;
    }
    for (int i = 16; i < count; i++) {
      out[i] = base + first_set(w);
      w &= w - 1;
    }
  }
  return out + count;
}

// Takes the values of one group: up to kGroupBlocks blocks from p, all
// within reach of end. First each block's spaces, digits and zeros are
// found as masks, and what rules out the fast path (a byte that is
// neither, an empty value, a leading zero) ends the group before it; the
// ends of the values are written out; then the values are converted two
// at a time, each pair independent of the one before: the 16 bytes from
// the first are shuffled by the two lengths into the two halves of a
// register, and multiply-adds combine the digits. A value of more than six
// digits or above n is trouble: the group is given up, and the
// value-by-value code takes over where it began. Returns how far the
// values taken reach; sets more when the next group may go on from there.
// Converts values (an even number) whose ends are at ends[1..] and marks
// them in bits; false when one has more than six digits or is above n.
using Convert = bool (*)(const char* p, const int32_t* ends, size_t values,
                         int n, uint64_t* bits);

// Two values at a time, one pair a 128-bit register.
struct Pair {
  __m128i text;  // the two values' digits less '0', at the halves' ends
  // The distances from one value's end to the next: a value of more than
  // six digits makes them, or'ed together, more than 7.
  unsigned distances;
};

__attribute__((target("ssse3"), always_inline)) inline Pair pair_at(
    const char* p, const int32_t* ends) {
  const auto d0 = static_cast<unsigned>(ends[1] - ends[0]);
  const auto d1 = static_cast<unsigned>(ends[2] - ends[1]);
  const auto* table = reinterpret_cast<const __m128i*>(shuffles.at);
  __m128i a =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + ends[0] + 1));
  a = _mm_shuffle_epi8(_mm_sub_epi8(a, _mm_set1_epi8('0')),
                       table[(d0 & 7) * 8 + (d1 & 7)]);
  return Pair{a, d0 | d1};
}

// The digits at the ends of each 64-bit half combined into the value, in
// the half's low 32 bits: in pairs, fours and eights by multiply-adds.
__attribute__((target("ssse3"), always_inline)) inline __m128i combine(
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

// A value above n is marked as 0, which is no value; the group is given up
// then, and the file is rejected, whatever else it marked.
__attribute__((target("ssse3"))) bool convert_sse(const char* p,
                                                  const int32_t* ends,
                                                  size_t values, int n,
                                                  uint64_t* bits) {
  const __m128i most = _mm_set1_epi32(n);
  __m128i above = _mm_setzero_si128();
  unsigned distances = 0;
  for (size_t i = 0; i < values; i += 2) {
    Pair pair = pair_at(p, ends + i);
    distances |= pair.distances;
    __m128i v = combine(pair.text);
    __m128i high = _mm_cmpgt_epi32(v, most);
    above = _mm_or_si128(above, high);
    v = _mm_andnot_si128(high, v);
    mark(bits, static_cast<uint32_t>(_mm_cvtsi128_si32(v)));
    mark(bits, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4))));
  }
  return distances <= 7 && _mm_movemask_epi8(above) == 0;
}

// Four at a time: two pairs, one in each half of a 256-bit register.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) bool convert_avx2(
    const char* p, const int32_t* ends, size_t values, int n, uint64_t* bits) {
  const __m256i most = _mm256_set1_epi32(n);
  __m256i above = _mm256_setzero_si256();
  unsigned distances = 0;
  size_t i = 0;
  for (; i + 4 <= values; i += 4) {
    Pair low = pair_at(p, ends + i);
    Pair high = pair_at(p, ends + i + 2);
    distances |= low.distances | high.distances;
    __m256i v = combine(_mm256_set_m128i(high.text, low.text));
    __m256i big = _mm256_cmpgt_epi32(v, most);
    above = _mm256_or_si256(above, big);
    v = _mm256_andnot_si256(big, v);
    // The four values are 32-bit words 0, 1, 4 and 5.
    alignas(32) uint32_t got[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(got), v);
    mark(bits, got[0]);
    mark(bits, got[1]);
    mark(bits, got[4]);
    mark(bits, got[5]);
  }
  return distances <= 7 && _mm256_movemask_epi8(above) == 0 &&
         (i == values || convert_sse(p, ends + i, values - i, n, bits));
}

template <Masks (*kClassify)(const char*), Convert kConvert>
__attribute__((target("ssse3"), always_inline)) inline size_t take_group(
    const char* p, size_t blocks, int n, uint64_t* bits, long long& count,
    bool& more) {
  Ends ends;
  ends.at[0] = -1;
  int32_t* out = ends.at + 1;
  uint64_t start_bit = 1;  // a value starts at p
  more = true;
  for (size_t b = 0; b < blocks; b++) {
    const Masks m = kClassify(p + 64 * b);
    const uint64_t starts = (m.spaces << 1) | start_bit;
    start_bit = m.spaces >> 63;
    const uint64_t doubt =
        ~(m.spaces | m.digits) | (starts & (m.spaces | m.zeros));
    if (doubt != 0) {
      out = put_ends(m.spaces & ((doubt & (0 - doubt)) - 1),
                     static_cast<int32_t>(64 * b), out);
      more = false;
      break;
    }
    out = put_ends(m.spaces, static_cast<int32_t>(64 * b), out);
  }
  const size_t values = static_cast<size_t>(out - (ends.at + 1)) & ~size_t{1};
  if (values == 0) {
    more = false;
    return 0;
  }

  if (!kConvert(p, ends.at, values, n, bits)) {
    more = false;
    return 0;
  }
  count += static_cast<long long>(values);
  return static_cast<size_t>(ends.at[values] + 1);
}

template <Masks (*kClassify)(const char*), Convert kConvert>
__attribute__((target("ssse3"), always_inline)) inline const char*
well_formed_run(const char* p, const char* end, int n, uint64_t* bits,
                long long& count) {
  bool more = true;
  while (more && end - p >= static_cast<ptrdiff_t>(kFastReach)) {
    const size_t blocks = std::min<size_t>(
        kGroupBlocks, static_cast<size_t>(end - p - 16) / kFastBlock);
    p += take_group<kClassify, kConvert>(p, blocks, n, bits, count, more);
  }
  return p;
}

__attribute__((target("ssse3"))) const char* well_formed_run_sse(
    const char* p, const char* end, int n, uint64_t* bits, long long& count) {
  return well_formed_run<classify_sse, convert_sse>(p, end, n, bits, count);
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) const char*
well_formed_run_avx2(const char* p, const char* end, int n, uint64_t* bits,
                     long long& count) {
  return well_formed_run<classify_avx2, convert_avx2>(p, end, n, bits, count);
}

// What the processor and the system offer, asked with cpuid only when
// --check first reads a file: __builtin_cpu_supports would have the
// runtime ask at every start, a run's too, where a virtual machine makes
// each cpuid cost a trap. AVX2 also needs the system to save the wide
// registers (OSXSAVE, and XCR0 holding the SSE and AVX state).
struct Features {
  bool avx2 = false;
  bool ssse3 = false;
  Features() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return;
    ssse3 = (c & bit_SSSE3) != 0;
    bool avx = (c & bit_AVX) != 0 && (c & bit_OSXSAVE) != 0;
    if (!avx) return;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6) return;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return;
    avx2 = (b & bit_AVX2) != 0 && (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
  }
};

// Whether this processor has what a fast path needs.
bool processor_has(FastPath path) {
  static const Features features;  // asked once, safely among threads
  switch (path) {
    case FastPath::kAvx2:
      return features.avx2;
    case FastPath::kSsse3:
      return features.ssse3;
    case FastPath::kNone:
      break;
  }
  return true;
}

// The fastest path allowed; tests lower it to compare the paths.
std::atomic<FastPath> fastest{FastPath::kAvx2};

}  // namespace

FastRun fast_run() {
  FastPath allowed = fastest.load(std::memory_order_relaxed);
  if (allowed == FastPath::kAvx2 && processor_has(FastPath::kAvx2))
    return well_formed_run_avx2;
  if (allowed != FastPath::kNone && processor_has(FastPath::kSsse3))
    return well_formed_run_sse;
  return nullptr;
}

bool limit_fast_path(FastPath path) {
  fastest.store(path, std::memory_order_relaxed);
  return processor_has(path);
}
