#ifndef GENERATOR_THREAD_BUFFERS_H_
#define GENERATOR_THREAD_BUFFERS_H_

// The buffers a thread reads case files with, kept from one file to the
// next. A thread reaches its own through a plain thread_local pointer, not
// through thread_local objects: a thread's first use of an object with a
// destructor has glibc register the destructor, and glibc stops the
// process when it has no memory to do that, where a failed new throws
// bad_alloc, which the readers catch. A thread that the check starts frees
// its buffers with free_thread_buffers() before it ends, or leaves them
// with keep_thread_buffers() where the process ends soon after; the main
// thread's last as long as the process.

#include <cstdint>
#include <vector>

struct ThreadBuffers {
  std::vector<char> input;  // the case input reader's block
  std::vector<char> file;   // --check --seed's block of the file
  std::vector<char> text;   // and of the text it is compared with
  // The table of one case's random draws, made by case_text for a case of
  // a great many: each draw's value and text, for n = draws_n.
  int draws_n = 0;
  std::vector<uint64_t> draw_texts;
  std::vector<uint32_t> draw_values;
};

// The calling thread's buffers, empty the first time; throws bad_alloc.
ThreadBuffers& thread_buffers();

// Frees the calling thread's buffers, if it has any.
void free_thread_buffers();

// Leaves the calling thread's buffers, if it has any, to the next thread
// that asks for buffers, or to the process's end: for a thread that ends
// as the process is about to. Freeing them costs a few hundred
// microseconds at the end of a check of large files on four processors,
// the threads' unmapping of their megabytes taking turns.
void keep_thread_buffers();

#endif  // GENERATOR_THREAD_BUFFERS_H_
