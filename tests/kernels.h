#ifndef GENERATOR_TESTS_KERNELS_H_
#define GENERATOR_TESTS_KERNELS_H_

// For the unit tests: a suite run once per kernel, each forced in turn.
// A kernel this machine cannot run is reported as skipped, with the
// reason, never passed in silence.

#include <gtest/gtest.h>

#include <string>

#include "kernel.h"

class EveryKernel : public ::testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!use_kernel(GetParam()))
      GTEST_SKIP() << "this processor cannot run the "
                   << kernel_name(GetParam()) << " kernel";
  }
  // Back to the kernel a run would take.
  void TearDown() override {
    use_kernel(kernel_runs(Kernel::kAvx2) ? Kernel::kAvx2 : Kernel::kPortable);
  }
};

#define INSTANTIATE_FOR_EVERY_KERNEL(suite)                                   \
  INSTANTIATE_TEST_SUITE_P(Kernels, suite, ::testing::ValuesIn(kKernels),     \
                           [](const ::testing::TestParamInfo<Kernel>& info) { \
                             return std::string(kernel_name(info.param));     \
                           })

#endif  // GENERATOR_TESTS_KERNELS_H_
