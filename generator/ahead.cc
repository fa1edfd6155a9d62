#include "ahead.h"

#include <algorithm>
#include <system_error>

#include "platform.h"
#include "thread_buffers.h"

Ahead::Ahead(size_t count, size_t window, Work work)
    : count_(count),
      window_(std::max<size_t>(window, 1)),
      work_(std::move(work)),
      done_(window_, 0) {}

Ahead::~Ahead() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  can_take_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void Ahead::start(unsigned threads) {
  if (!workers_.empty()) return;
  next_ = released_;  // no worker runs yet, so no lock is needed
  for (unsigned t = 0; t < threads; t++) {
    try {
      workers_.emplace_back([this] {
        run();
        free_thread_buffers();  // those the work used on this thread
      });
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: wait() does the rest
    }
  }
}

// A worker takes the next item once its slot is free, that is once the
// item window places before it is released. Each change wakes only the one
// thread it lets go on: the caller when its item is done, one worker when
// a slot is freed, since a wake-up costs about as much as a small case.
void Ahead::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    can_take_.wait(lock, [this] {
      return stop_ || next_ >= count_ || next_ < released_ + window_;
    });
    if (stop_ || next_ >= count_) return;
    size_t k = next_++;
    lock.unlock();
    work_(k, k % window_);
    lock.lock();
    done_[k % window_] = k + 1;
    done_one_.notify_one();
  }
}

size_t Ahead::wait(size_t k) {
  size_t slot = k % window_;
  if (workers_.empty()) {
    work_(k, slot);
    return slot;
  }
  std::unique_lock<std::mutex> lock(mu_);
  done_one_.wait(lock, [&] { return done_[slot] == k + 1; });
  return slot;
}

void Ahead::release(size_t k) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_[k % window_] = 0;
    released_ = k + 1;
  }
  can_take_.notify_one();
}

unsigned reader_threads(size_t count) {
  unsigned cores = processor_count();
  if (cores <= 1 || count <= 1) return 0;
  return static_cast<unsigned>(std::min<size_t>({cores, 8, count}));
}
