/*
 * Makes a thread's buffers on first use and keeps them until freed.
 */
#include "thread_buffers.h"

namespace {

thread_local ThreadBuffers* buffers = nullptr;

}  // namespace

ThreadBuffers& thread_buffers() {
  if (buffers == nullptr) buffers = new ThreadBuffers;
  return *buffers;
}

void free_thread_buffers() {
  delete buffers;
  // Lets a later thread_buffers() start afresh.
  buffers = nullptr;
}
