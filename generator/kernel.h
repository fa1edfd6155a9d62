#ifndef GENERATOR_KERNEL_H_
#define GENERATOR_KERNEL_H_

// The instruction-set paths that --check reads case input files and counts
// random values' text with: the portable one, which every build has, and
// AVX2 on x86-64. Every path that ships is one the tests can force and
// run, so a machine tests each path it can run, and says which it skips.

#include <string>

enum class Kernel { kPortable, kAvx2 };

// The kernels, in the order the tests go through them.
constexpr Kernel kKernels[] = {Kernel::kPortable, Kernel::kAvx2};

// "portable", "avx2": the names GENERATOR_KERNEL takes.
const char* kernel_name(Kernel k);

// Whether this build and this processor can run k.
bool kernel_runs(Kernel k);

// The kernel in use: the one forced by GENERATOR_KERNEL or use_kernel,
// else the fastest this processor runs. Safe among threads.
Kernel kernel();

// Reads GENERATOR_KERNEL from the environment and forces the kernel it
// names. False, with error set to one line, when it names none, or one
// that this build or processor cannot run: a path the user asked for is
// never swapped for another in silence.
bool kernel_from_environment(std::string& error);

// For tests: forces k, where it runs, and returns whether it does; where
// it does not, the kernel in use stays as it was.
bool use_kernel(Kernel k);

#endif  // GENERATOR_KERNEL_H_
