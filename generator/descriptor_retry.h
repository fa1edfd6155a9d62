#ifndef GENERATOR_DESCRIPTOR_RETRY_H_
#define GENERATOR_DESCRIPTOR_RETRY_H_

// How often a case whose file could not be opened for want of a descriptor
// is read again, a millisecond apart, before that is reported.
constexpr int kDescriptorTries = 10000;

#endif  // GENERATOR_DESCRIPTOR_RETRY_H_
