#ifndef GENERATOR_PLATFORM_INTERNAL_H_
#define GENERATOR_PLATFORM_INTERNAL_H_

// What platform.cc, the part common to every platform, takes from
// platform_posix.cc or platform_win32.cc, and what it gives them.

// Bits of this process and this moment, the seed of unique_bits.
unsigned long long process_bits();

// Notes that sig asked the run to stop; the first signal is kept. Safe in
// a signal handler and on the console's handler thread.
void note_interrupt(int sig);

#endif  // GENERATOR_PLATFORM_INTERNAL_H_
