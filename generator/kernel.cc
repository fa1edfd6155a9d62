#include "kernel.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "quote.h"

#if defined(GENERATOR_HAS_AVX2)
#include <cpuid.h>
#endif

namespace {

#if defined(GENERATOR_HAS_AVX2)
// Whether the processor and the system offer AVX2, with BMI, BMI2 and
// POPCNT, asked with cpuid only when --check first needs it:
// __builtin_cpu_supports would have the runtime ask at every start, a
// run's too, where a virtual machine makes each cpuid cost a trap. The
// system must also save the wide registers (OSXSAVE, and XCR0 holding the
// SSE and AVX state).
bool processor_has_avx2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if ((c & bit_AVX) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_POPCNT) == 0)
    return false;
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6) != 6) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & bit_AVX2) != 0 && (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
}
#endif

// The forced kernel plus one, or 0 for none.
std::atomic<int> forced{0};

}  // namespace

const char* kernel_name(Kernel k) {
  return k == Kernel::kAvx2 ? "avx2" : "portable";
}

bool kernel_runs(Kernel k) {
  if (k == Kernel::kPortable) return true;
#if defined(GENERATOR_HAS_AVX2)
  static const bool avx2 = processor_has_avx2();  // asked once
  return avx2;
#else
  return false;
#endif
}

Kernel kernel() {
  int f = forced.load(std::memory_order_relaxed);
  if (f != 0) return static_cast<Kernel>(f - 1);
  return kernel_runs(Kernel::kAvx2) ? Kernel::kAvx2 : Kernel::kPortable;
}

bool use_kernel(Kernel k) {
  if (!kernel_runs(k)) return false;
  forced.store(static_cast<int>(k) + 1, std::memory_order_relaxed);
  return true;
}

bool kernel_from_environment(std::string& error) {
  const char* value = std::getenv("GENERATOR_KERNEL");
  if (value == nullptr || *value == '\0') return true;  // set to nothing

  const std::string name = value;
  std::string names;
  for (Kernel k : kKernels) {
    if (name == kernel_name(k)) {
      if (use_kernel(k)) return true;
      error = std::string("GENERATOR_KERNEL is ") + kernel_name(k) +
              ", which this processor cannot run";
      return false;
    }
    names += names.empty() ? "" : " or ";
    names += kernel_name(k);
  }
  error = "GENERATOR_KERNEL is " + quoted(name) + ", must be " + names;
  return false;
}
