#ifndef GENERATOR_CASE_INPUT_FAST_H_
#define GENERATOR_CASE_INPUT_FAST_H_

// Between the case input reader and its fast paths, which the build takes
// from case_input_x86.cc on x86-64 and from case_input_generic.cc (none)
// elsewhere.

#include <cstddef>
#include <cstdint>

// A fast path reads a block of kFastBlock bytes at a time and then looks up
// to one 16-byte load past its last value, so it needs kFastReach bytes
// before the end of what is in the buffer.
constexpr size_t kFastBlock = 64;
constexpr size_t kFastReach = kFastBlock + 16;

// Takes the well-formed values in 1..n from p, a value's start, marking
// each in bits and counting it in count, and returns where they stop: at
// the first value in doubt or above n, or where fewer than kFastReach bytes
// are left before end. The value-by-value reader goes on from there and
// words whatever is wrong.
using FastRun = const char* (*)(const char* p, const char* end, int n,
                                uint64_t* bits, long long& count);

// The fastest path that limit_fast_path allows and this processor has, or
// nullptr for none.
FastRun fast_run();

// The bytes of text of the next draws random draws from the generator at
// state, each x + 1 with its space, as for n above kRandMax.
using DrawsLength = long long (*)(uint32_t state, long long draws);

// The fast count where limit_fast_path allows AVX2 and this processor has
// it, or nullptr.
DrawsLength fast_draws_length();

#endif  // GENERATOR_CASE_INPUT_FAST_H_
