#ifndef GENERATOR_DESCRIPTOR_RETRY_H_
#define GENERATOR_DESCRIPTOR_RETRY_H_

// The check's answer to running out of descriptors, which says nothing
// about the data: what failed for want of one is done again once the
// other readers have let theirs go.

#include <chrono>
#include <thread>

// How often it is done again, a millisecond apart, before the failure
// is reported.
constexpr int kDescriptorTries = 10000;

// Calls again() while short_of() says the last try found no descriptor
// free, up to kDescriptorTries times.
template <typename ShortOf, typename Again>
void retry_for_descriptors(ShortOf short_of, Again again) {
  for (int tries = 0; tries < kDescriptorTries && short_of(); tries++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    again();
  }
}

#endif  // GENERATOR_DESCRIPTOR_RETRY_H_
