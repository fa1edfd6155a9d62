#ifndef GENERATOR_CASE_TEXT_KERNEL_H_
#define GENERATOR_CASE_TEXT_KERNEL_H_

// Between the case text and its AVX2 kernel, which the build has on x86-64
// only (GENERATOR_HAS_AVX2); kernel.h says when it is used.

#include <cstdint>

// The bytes of text of the next draws random draws from the generator at
// state, each x + 1 with its space, as for n above kRandMax: where a piece
// of a large file starts, for --check --seed.
long long draws_length_avx2(uint32_t state, long long draws);

#endif  // GENERATOR_CASE_TEXT_KERNEL_H_
