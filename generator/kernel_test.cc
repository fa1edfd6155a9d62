#include "kernel.h"

#include <gtest/gtest.h>

namespace {

// The tool asks the processor itself, and only when it first needs to;
// the runtime's answer is the reference.
TEST(Kernel, KnowsTheProcessorAsTheRuntimeDoes) {
  EXPECT_TRUE(kernel_runs(Kernel::kPortable));
#if defined(GENERATOR_HAS_AVX2)
  __builtin_cpu_init();
  bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
              __builtin_cpu_supports("bmi2") &&
              __builtin_cpu_supports("popcnt");
  EXPECT_EQ(kernel_runs(Kernel::kAvx2), avx2);
#else
  EXPECT_FALSE(kernel_runs(Kernel::kAvx2));
#endif
}

// A kernel that cannot run is never taken: the one in use stays.
TEST(Kernel, OnlyAKernelThatRunsIsUsed) {
  const Kernel before = kernel();
  for (Kernel k : kKernels) {
    EXPECT_EQ(use_kernel(k), kernel_runs(k));
    EXPECT_EQ(kernel(), kernel_runs(k) ? k : before);
    use_kernel(before);
  }
}

}  // namespace
