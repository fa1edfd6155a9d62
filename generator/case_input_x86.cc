// The fast paths of the case input reader on x86-64: SSSE3, AVX2 and
// AVX-512, the fastest the processor has, chosen when the program runs;
// and with AVX2, the length of random draws' text for --check --seed.

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "case_input.h"
#include "case_input_fast.h"
#include "rng.h"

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
//   with SSSE3, AVX2 or AVX-512, the fastest the processor has, and with
//   them whatever rules out the fast path: a byte that is neither, an
//   empty value, a leading zero;
// - the starts of the values before the first of those are written out as
//   offsets, eight at a time, or a block's at once with AVX-512;
// - the values are converted two at a time (four with AVX2), each pair by
//   one load, a shuffle by the two lengths and multiply-adds, or eight at
//   a time with AVX-512, by one load and one byte permutation;
// - the group's values are marked from the array they were converted
//   into, in one plain loop: marking each as it was converted, moved out
//   of a vector register, measured slower.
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

// One 512-bit load and three compares straight into masks.
__attribute__((target("avx512f,avx512bw"))) inline Masks classify_avx512(
    const char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  return Masks{_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')),
               _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')),
                                      _mm512_set1_epi8(10)),
               _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('0'))};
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

// The starts of the values in a group of blocks, as offsets from the
// group's start: 0, then the byte after each space. Each 64-bit mask of
// spaces is written out eight offsets at a time, or all at once with
// AVX-512, so that the loop seldom turns on how many there are; what lies
// past the last is written over or never read. A group is at most 1024
// bytes, so the offsets fit in 16 bits, and a block has at most 32 values,
// since no two spaces before a doubt are next to each other.
constexpr int kGroupBlocks = 16;
struct Starts {
  uint16_t at[1 + kGroupBlocks * 32 + 32];
};

// Writes the offsets after the spaces in w, a block at base; returns the
// end of those written.
using PutStarts = uint16_t* (*)(uint64_t w, unsigned base, uint16_t* out);

// The lowest set bit of w; 63, not undefined, for 0, with no branch.
inline unsigned first_set(uint64_t w) {
  return static_cast<unsigned>(__builtin_ctzll(w | uint64_t{1} << 63));
}

__attribute__((target("ssse3"), always_inline)) inline uint16_t* put_starts(
    uint64_t w, unsigned base, uint16_t* out) {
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

// With AVX-512 (VBMI2): the numbers 1..64 pressed together by the mask are
// the offsets after its spaces, widened to 16 bits and stored at once.
// Before a doubt no two spaces are next to each other, so a block has at
// most 32 of them.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) inline uint16_t*
put_starts_avx512(uint64_t w, unsigned base, uint16_t* out) {
  const __m512i after = _mm512_set_epi8(
      64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
      46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29,
      28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11,
      10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m512i offsets = _mm512_maskz_compress_epi8(w, after);
  _mm512_storeu_si512(
      out,
      _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(offsets)),
                       _mm512_set1_epi16(static_cast<short>(base))));
  return out + __builtin_popcountll(w);
}

// Converts values (an even number) that start at starts[0..] and end
// before the next start into found[0..]; false when one has more than six
// digits or is above n.
using Convert = bool (*)(const char* p, const uint16_t* starts, size_t values,
                         int n, uint32_t* found);

// Two values at a time, one pair a 128-bit register.
struct Pair {
  __m128i text;  // the two values' digits less '0', at the halves' ends
  // The distances from one value's start to the next: a value of more than
  // six digits makes them, or'ed together, more than 7.
  unsigned distances;
};

__attribute__((target("ssse3"), always_inline)) inline Pair pair_at(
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

__attribute__((target("ssse3"))) bool convert_sse(const char* p,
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
  return distances <= 7 && _mm_movemask_epi8(above) == 0;
}

// Four at a time: two pairs, one in each half of a 256-bit register.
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
  return distances <= 7 && _mm256_movemask_epi8(above) == 0 &&
         (i == values || convert_sse(p, starts + i, values - i, n, found + i));
}

// Eight at a time, a value to each 64-bit lane of a 512-bit register. One
// masked load takes the eight values' text, no byte past the last; one
// byte permutation (VBMI) moves each value's digits to the end of its
// lane, with zeros before them; multiply-adds as above make the values.
// Where a value has more than six digits the permutation is wrong, but the
// distances between starts say so and the group is given up.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,bmi,bmi2,popcnt"))) bool
convert_avx512(const char* p, const uint16_t* starts, size_t values, int n,
               uint32_t* found) {
  // Byte j of lane k: 2k, the low byte of the 16-bit word k.
  const __m512i word_of_lane = _mm512_set_epi64(
      0x0E0E0E0E0E0E0E0E, 0x0C0C0C0C0C0C0C0C, 0x0A0A0A0A0A0A0A0A,
      0x0808080808080808, 0x0606060606060606, 0x0404040404040404,
      0x0202020202020202, 0x0000000000000000);
  // Byte j of each lane: j - 9, so that, added to where the next value
  // starts, byte 7 takes the digit before the space that ends the value.
  const __m512i from_next =
      _mm512_set1_epi64(static_cast<long long>(0xFEFDFCFBFAF9F8F7));
  const __m512i by10 = _mm512_set1_epi16(0x010A);
  const __m512i by100 = _mm512_set1_epi32(0x00010064);
  const __m512i by10000 = _mm512_set1_epi64(10000);
  const __m512i most = _mm512_set1_epi64(n);
  __mmask8 above = 0;
  __m128i distances = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 8 <= values; i += 8) {
    const __m128i at =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(starts + i));
    const __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(starts + i + 1));
    distances = _mm_or_si128(distances, _mm_sub_epi16(next, at));
    // Offsets from the first value's start, which fit in a byte while
    // every value has at most six digits.
    const __m128i first = _mm_set1_epi16(static_cast<short>(starts[i]));
    const __m512i start = _mm512_permutexvar_epi8(
        word_of_lane, _mm512_castsi128_si512(_mm_sub_epi16(at, first)));
    const __m512i from = _mm512_add_epi8(
        _mm512_permutexvar_epi8(
            word_of_lane, _mm512_castsi128_si512(_mm_sub_epi16(next, first))),
        from_next);
    const __mmask64 digit = _mm512_cmpge_epi8_mask(from, start);
    const unsigned span = std::min(starts[i + 8] - starts[i], 64);
    const __m512i text =
        _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t{0}, span), p + starts[i]);
    const __m512i digits = _mm512_maskz_permutexvar_epi8(
        digit, from, _mm512_sub_epi8(text, _mm512_set1_epi8('0')));
    __m512i v = _mm512_madd_epi16(_mm512_maddubs_epi16(digits, by10), by100);
    v = _mm512_add_epi64(_mm512_mul_epu32(v, by10000),
                         _mm512_srli_epi64(v, 32));
    above |= _mm512_cmpgt_epu64_mask(v, most);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(found + i),
                        _mm512_cvtepi64_epi32(v));
  }
  return above == 0 &&
         _mm_movemask_epi8(_mm_cmpgt_epi16(distances, _mm_set1_epi16(7))) ==
             0 &&
         (i == values || convert_avx2(p, starts + i, values - i, n, found + i));
}

// Takes the values of one group, up to kGroupBlocks blocks from p, all
// within reach of end, in the three passes above: what rules out the fast
// path ends the group before it, and a value of more than six digits or
// above n gives the group up, for the value-by-value code to take over
// where it began. Returns how far the values taken reach; sets more when
// the next group may go on from there.
template <Masks (*kClassify)(const char*), PutStarts kPutStarts,
          Convert kConvert>
__attribute__((target("ssse3"), always_inline)) inline size_t take_group(
    const char* p, size_t blocks, int n, uint64_t* bits, long long& count,
    bool& more) {
  Starts starts;
  starts.at[0] = 0;
  uint16_t* out = starts.at + 1;
  uint64_t start_bit = 1;  // a value starts at p
  more = true;
  for (size_t b = 0; b < blocks; b++) {
    const Masks m = kClassify(p + 64 * b);
    const uint64_t first = (m.spaces << 1) | start_bit;
    start_bit = m.spaces >> 63;
    const uint64_t doubt =
        ~(m.spaces | m.digits) | (first & (m.spaces | m.zeros));
    if (doubt != 0) {
      out = kPutStarts(m.spaces & ((doubt & (0 - doubt)) - 1),
                       static_cast<unsigned>(64 * b), out);
      more = false;
      break;
    }
    out = kPutStarts(m.spaces, static_cast<unsigned>(64 * b), out);
  }
  const size_t values = static_cast<size_t>(out - (starts.at + 1)) & ~size_t{1};
  uint32_t found[kGroupBlocks * 32];
  if (values == 0 || !kConvert(p, starts.at, values, n, found)) {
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

template <Masks (*kClassify)(const char*), PutStarts kPutStarts,
          Convert kConvert>
__attribute__((target("ssse3"), always_inline)) inline const char*
well_formed_run(const char* p, const char* end, int n, uint64_t* bits,
                long long& count) {
  bool more = true;
  while (more && end - p >= static_cast<ptrdiff_t>(kFastReach)) {
    const size_t blocks = std::min<size_t>(
        kGroupBlocks, static_cast<size_t>(end - p - 16) / kFastBlock);
    p += take_group<kClassify, kPutStarts, kConvert>(p, blocks, n, bits, count,
                                                     more);
  }
  return p;
}

__attribute__((target("ssse3"))) const char* well_formed_run_sse(
    const char* p, const char* end, int n, uint64_t* bits, long long& count) {
  return well_formed_run<classify_sse, put_starts, convert_sse>(p, end, n, bits,
                                                                count);
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) const char*
well_formed_run_avx2(const char* p, const char* end, int n, uint64_t* bits,
                     long long& count) {
  return well_formed_run<classify_avx2, put_starts, convert_avx2>(p, end, n,
                                                                  bits, count);
}

__attribute__((
    target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))
const char*
well_formed_run_avx512(const char* p, const char* end, int n, uint64_t* bits,
                       long long& count) {
  return well_formed_run<classify_avx512, put_starts_avx512, convert_avx512>(
      p, end, n, bits, count);
}

// The bytes of text of the next random draws, each x + 1 with its space,
// as for n above kRandMax, for --check --seed to find where a piece of a
// large file starts. Thirty-two draws a round with AVX2: four registers of
// eight states each, moved on by the map of 32 steps, so that no register
// waits long on its own last step; a value's extra digits are counted by
// comparing x with 8, 98, 998 and 9998.
constexpr RngSteps<32> kStepMaps;

__attribute__((target("avx2"))) long long draws_length_avx2(uint32_t state,
                                                            long long draws) {
  const __m256i low15 = _mm256_set1_epi32(0x7FFF);
  const __m256i mul32 = _mm256_set1_epi32(static_cast<int>(kStepMaps.mul[32]));
  const __m256i add32 = _mm256_set1_epi32(static_cast<int>(kStepMaps.add[32]));
  const __m256i start = _mm256_set1_epi32(static_cast<int>(state));
  __m256i states[4];
  for (int j = 0; j < 4; j++) {
    const auto* mul =
        reinterpret_cast<const __m256i*>(kStepMaps.mul + 1 + 8 * j);
    const auto* add =
        reinterpret_cast<const __m256i*>(kStepMaps.add + 1 + 8 * j);
    states[j] =
        _mm256_add_epi32(_mm256_mullo_epi32(start, _mm256_loadu_si256(mul)),
                         _mm256_loadu_si256(add));
  }
  const __m256i below[4] = {_mm256_set1_epi32(8), _mm256_set1_epi32(98),
                            _mm256_set1_epi32(998), _mm256_set1_epi32(9998)};
  __m256i extra = _mm256_setzero_si256();  // digits past the first, by lane
  long long k = 0;
  for (; draws - k >= 32; k += 32) {
    for (__m256i& s : states) {
      const __m256i x = _mm256_and_si256(_mm256_srli_epi32(s, 16), low15);
      const __m256i more =
          _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(x, below[0]),
                                            _mm256_cmpgt_epi32(x, below[1])),
                           _mm256_add_epi32(_mm256_cmpgt_epi32(x, below[2]),
                                            _mm256_cmpgt_epi32(x, below[3])));
      extra = _mm256_sub_epi32(extra, more);
      s = _mm256_add_epi32(_mm256_mullo_epi32(s, mul32), add32);
    }
  }
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), extra);
  long long bytes = 2 * k;
  for (uint32_t lane : lanes) bytes += lane;
  // The last draws one at a time, from where the rounds left the state.
  Rng rng{state};
  rng_skip(rng, static_cast<uint64_t>(k));
  for (; k < draws; k++) {
    const int x = rng_next(rng);
    bytes += 2 + (x >= 9) + (x >= 99) + (x >= 999) + (x >= 9999);
  }
  return bytes;
}

// What the processor and the system offer, asked with cpuid only when
// --check first reads a file: __builtin_cpu_supports would have the
// runtime ask at every start, a run's too, where a virtual machine makes
// each cpuid cost a trap. AVX2 also needs the system to save the wide
// registers (OSXSAVE, and XCR0 holding the SSE and AVX state), and
// AVX-512 the mask registers and the upper halves and upper sixteen of the
// registers too (XCR0 bits 5 to 7).
struct Features {
  bool avx512 = false;
  bool avx2 = false;
  bool ssse3 = false;
  Features() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return;
    ssse3 = (c & bit_SSSE3) != 0;
    bool avx =
        (c & bit_AVX) != 0 && (c & bit_OSXSAVE) != 0 && (c & bit_POPCNT) != 0;
    if (!avx) return;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6) return;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return;
    avx2 = (b & bit_AVX2) != 0 && (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
    avx512 = avx2 && (xcr0_low & 0xE6) == 0xE6 && (b & bit_AVX512F) != 0 &&
             (b & bit_AVX512BW) != 0 && (c & bit_AVX512VBMI) != 0 &&
             (c & bit_AVX512VBMI2) != 0;
  }
};

// Whether this processor has what a fast path needs.
bool processor_has(FastPath path) {
  static const Features features;  // asked once, safely among threads
  switch (path) {
    case FastPath::kAvx512:
      return features.avx512;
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
std::atomic<FastPath> fastest{FastPath::kAvx512};

}  // namespace

FastRun fast_run() {
  FastPath allowed = fastest.load(std::memory_order_relaxed);
  if (allowed == FastPath::kAvx512 && processor_has(FastPath::kAvx512))
    return well_formed_run_avx512;
  if (allowed <= FastPath::kAvx2 && processor_has(FastPath::kAvx2))
    return well_formed_run_avx2;
  if (allowed != FastPath::kNone && processor_has(FastPath::kSsse3))
    return well_formed_run_sse;
  return nullptr;
}

DrawsLength fast_draws_length() {
  return fastest.load(std::memory_order_relaxed) <= FastPath::kAvx2 &&
                 processor_has(FastPath::kAvx2)
             ? draws_length_avx2
             : nullptr;
}

bool limit_fast_path(FastPath path) {
  fastest.store(path, std::memory_order_relaxed);
  return processor_has(path);
}
