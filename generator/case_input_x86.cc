// The fast paths of the case input reader on x86-64: SSSE3, and AVX2
// where the processor has it, chosen when the program runs.

#include <cpuid.h>
#include <immintrin.h>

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

// The fast path takes the well-formed values at p, a value's start, 64
// bytes at a time, and returns where they stop: at the first value that is
// not well-formed or not in 1..n, or where fewer than kFastReach bytes are
// left before end, for the value-by-value code to go on from.
//
// The spaces, digits and zeros of a block are found at once as bit masks,
// with SSSE3 or, where the processor has it, AVX2. From them comes whatever
// rules out the fast path: a byte that is neither, an empty value, a
// leading zero, a run of 7 digits (which also keeps the lengths within the
// shuffle table). The values ending before the first of those are taken two
// at a time: the 16 bytes from the first are shuffled by the two lengths
// into the two halves of a register, and the digits combined in pairs, fours
// and eights by multiply-adds (SSSE3). A block with a value above n is left
// whole to the value-by-value code.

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

// shuffles[a * 8 + b] moves two values of a and b digits, the first at
// byte 0 and the second after its space, to the ends of the two halves of
// a register, with zeros before them: byte j of a half takes the digit
// 8 - j places from the value's end, or 0x80, which clears it.
struct Shuffles {
  alignas(16) uint8_t at[64][16];
  constexpr Shuffles() : at() {
    for (int a = 0; a < 8; a++)
      for (int b = 0; b < 8; b++)
        for (int j = 0; j < 8; j++) {
          at[a * 8 + b][j] =
              static_cast<uint8_t>(j >= 8 - a ? a - 8 + j : 0x80);
          at[a * 8 + b][8 + j] =
              static_cast<uint8_t>(j >= 8 - b ? a + 1 + b - 8 + j : 0x80);
        }
  }
};
constexpr Shuffles shuffles;

// Takes the values of the block at p that m allows. Returns how far they
// reach, or 0 when the block is left to the value-by-value code; sets more
// when the fast path may go on with the next block. Each pair of values is
// one 16-byte load from a start within the block, so it reads no further
// than kFastReach bytes from p.
__attribute__((target("ssse3"), always_inline)) inline size_t take_block(
    const char* p, Masks m, int n, uint64_t* bits, long long& count,
    bool& more) {
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i by10 = _mm_set1_epi16(0x010A);         // 10, 1, ... (bytes)
  const __m128i by100 = _mm_set1_epi32(0x00010064);    // 100, 1, ...
  const __m128i by10000 = _mm_set1_epi32(0x00012710);  // 10000, 1, ...
  const __m128i most = _mm_set1_epi32(n);
  const auto* table = reinterpret_cast<const __m128i*>(shuffles.at);
  uint64_t starts = (m.spaces << 1) | 1;
  uint64_t long_run = m.digits & (m.digits >> 1);  // bit i: i, i + 1 digits
  long_run &= long_run >> 2;                       // i to i + 3
  long_run &= long_run >> 3;                       // i to i + 6
  uint64_t doubt =
      ~(m.spaces | m.digits) | (starts & (m.spaces | m.zeros)) | long_run;
  uint64_t spaces = m.spaces & ((doubt & (0 - doubt)) - 1);
  size_t start = 0;  // where the next value starts
  long long taken = 0;
  __m128i above = _mm_setzero_si128();
  while ((spaces & (spaces - 1)) != 0) {
    const size_t e0 = static_cast<unsigned>(__builtin_ctzll(spaces));
    spaces &= spaces - 1;
    const size_t e1 = static_cast<unsigned>(__builtin_ctzll(spaces));
    spaces &= spaces - 1;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start));
    a = _mm_shuffle_epi8(_mm_sub_epi8(a, zero),
                         table[(e0 - start) * 8 + (e1 - e0 - 1)]);
    __m128i fours = _mm_madd_epi16(_mm_maddubs_epi16(a, by10), by100);
    __m128i values = _mm_madd_epi16(_mm_packs_epi32(fours, fours), by10000);
    // A value above n is marked as 0, which is no value, and the block is
    // given up below: the file is rejected, whatever else it marked.
    __m128i high = _mm_cmpgt_epi32(values, most);
    above = _mm_or_si128(above, high);
    values = _mm_andnot_si128(high, values);
    auto v0 = static_cast<uint32_t>(_mm_cvtsi128_si32(values));
    auto v1 =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(values, 1)));
    bits[v0 >> 6] |= uint64_t{1} << (v0 & 63);
    bits[v1 >> 6] |= uint64_t{1} << (v1 & 63);
    taken += 2;
    start = e1 + 1;
  }
  if (_mm_movemask_epi8(above) != 0) {
    more = false;
    return 0;
  }
  count += taken;
  // One value or none is left. Before a doubt the value-by-value code
  // takes it; otherwise the next block starts with it.
  more = doubt == 0 && start != 0;
  return start;
}

__attribute__((target("ssse3"))) const char* well_formed_run_sse(
    const char* p, const char* end, int n, uint64_t* bits, long long& count) {
  bool more = true;
  while (more && end - p >= static_cast<ptrdiff_t>(kFastReach))
    p += take_block(p, classify_sse(p), n, bits, count, more);
  return p;
}

__attribute__((target("avx2,bmi,bmi2"))) const char* well_formed_run_avx2(
    const char* p, const char* end, int n, uint64_t* bits, long long& count) {
  bool more = true;
  while (more && end - p >= static_cast<ptrdiff_t>(kFastReach))
    p += take_block(p, classify_avx2(p), n, bits, count, more);
  return p;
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
