/*
 * Gives a thread the buffers it already holds, else the last set left in a list shared under a
 * mutex, else a new set.
 */
#include "thread_buffers.h"

#include <mutex>
#include <new>
#include <vector>

namespace {

thread_local ThreadBuffers* buffers = nullptr;

// Those threads left for the next, to the process's end.
std::mutex kept_mu;
std::vector<ThreadBuffers*>* kept = nullptr;

}  // namespace

ThreadBuffers& thread_buffers() {
  if (buffers != nullptr) return *buffers;
  {
    std::lock_guard<std::mutex> lock(kept_mu);
    if (kept != nullptr && !kept->empty()) {
      buffers = kept->back();
      kept->pop_back();
      return *buffers;
    }
  }
  buffers = new ThreadBuffers;
  return *buffers;
}

void free_thread_buffers() {
  delete buffers;
  buffers = nullptr;
}

void keep_thread_buffers() {
  if (buffers == nullptr) return;
  std::lock_guard<std::mutex> lock(kept_mu);
  try {
    if (kept == nullptr) kept = new std::vector<ThreadBuffers*>;
    // A throw here leaves the list unchanged, so this thread still owns the buffers.
    kept->push_back(buffers);
  } catch (const std::bad_alloc&) {
    delete buffers;  // no room to keep them
  }
  // Either the list owns them now or they are deleted, so this thread must not reach them again.
  buffers = nullptr;
}
