// The AVX2 kernel of the case text: the length of random draws' text.

#include <immintrin.h>

#include <cstdint>

#include "case_text_kernel.h"
#include "rng.h"

namespace {

constexpr RngSteps<32> kStepMaps;

}  // namespace

// Thirty-two draws a round: four registers of eight states each, moved on
// by the map of 32 steps, so that no register waits long on its own last
// step; a value's extra digits are counted by comparing x with 8, 98, 998
// and 9998. Each lane restates rng_draw (rng.h), and the value x + 1 is
// draw_value's (case_values.h) for n above every draw;
// DrawsLengthAvx2 and CaseTextPieces compare it with
// them.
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
      // rng_draw of each lane's state.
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
