#ifndef GENERATOR_CASE_INPUT_KERNEL_H_
#define GENERATOR_CASE_INPUT_KERNEL_H_

// Between the case input reader and its AVX2 kernel, which the build has
// on x86-64 only (GENERATOR_HAS_AVX2); kernel.h says when it is used.

#include <cstddef>
#include <cstdint>

// The kernel reads a stride of kFastStride bytes at a time and then looks up
// to one 16-byte load past its last value, so it needs kFastReach bytes
// before the end of what is in the buffer.
constexpr size_t kFastStride = 64;
constexpr size_t kFastReach = kFastStride + 16;

// Takes the well-formed values in 1..n from p, a value's start, marking
// each in bits and counting it in count, and returns where they stop: at
// the first value in doubt or above n, or where fewer than kFastReach bytes
// are left before end. The value-by-value reader goes on from there and
// words whatever is wrong.
using FastRun = const char* (*)(const char* p, const char* end, int n,
                                uint64_t* bits, long long& count);
const char* well_formed_run_avx2(const char* p, const char* end, int n,
                                 uint64_t* bits, long long& count);

#endif  // GENERATOR_CASE_INPUT_KERNEL_H_
