#include "work_queue.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform.h"
#include "thread_buffers.h"

namespace {

constexpr size_t kNoFile = static_cast<size_t>(-1);

}  // namespace

WorkQueue::WorkQueue(size_t files, size_t open_most, Begin begin)
    : files_(files),
      open_most_(std::max<size_t>(open_most, 1)),
      begin_(std::move(begin)),
      done_(1, 0) {}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  workers_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
}

unsigned WorkQueue::start(unsigned threads, size_t window) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!workers_.empty() || stop_ || window < 2) return 0;
  try {
    done_.resize(window, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Files begun before this one hold slot 0, and only the last of them
  // may still be in hand: it is released before the file that takes
  // slot 0 again may begin.
  window_ = window;
  base_ = next_;
  for (unsigned t = 0; t < threads; t++) {
    try {
      workers_.emplace_back([this] {
        work();
        free_thread_buffers();  // those the work used on this thread
      });
      place_apart(workers_.back());
    } catch (const std::exception&) {  // no thread, or no memory for one
      break;  // fewer threads, or none: the caller does the rest
    }
  }
  if (workers_.empty()) {
    window_ = 1;
    done_.resize(1);
  }
  return static_cast<unsigned>(workers_.size());
}

size_t WorkQueue::slot_of(size_t k) const {
  return k < base_ ? 0 : (k - base_ + 1) % window_;
}

void WorkQueue::add(void (*run)(void*, size_t), void* ctx, size_t count) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (head_ == units_.size()) {
      units_.clear();
      head_ = 0;
    }
    units_.reserve(units_.size() + count);  // all, or none
    for (size_t j = 0; j < count; j++) units_.push_back(Unit{run, ctx, j});
  }
  workers_cv_.notify_all();
  caller_.notify_one();
}

void WorkQueue::done(size_t k) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_[slot_of(k)] = k + 1;
    open_--;
  }
  caller_.notify_one();
  workers_cv_.notify_one();  // a file may be begun
}

// Under the lock: the first unit in hand; else the next file, where the
// window and the open files leave room for it.
bool WorkQueue::take(Unit& unit, size_t& file) {
  if (head_ < units_.size()) {
    unit = units_[head_++];
    file = kNoFile;
    return true;
  }
  if (next_ < files_ && next_ < released_ + window_ && open_ < open_most_) {
    file = next_++;
    open_++;
    return true;
  }
  return false;
}

void WorkQueue::run_one(std::unique_lock<std::mutex>& lock, const Unit& unit,
                        size_t file) {
  lock.unlock();
  if (file == kNoFile)
    unit.run(unit.ctx, unit.j);
  else
    begin_(file, slot_of(file));
  lock.lock();
}

void WorkQueue::work() {
  std::unique_lock<std::mutex> lock(mu_);
  Unit unit{};
  size_t file;
  for (;;) {
    workers_cv_.wait(lock, [&] { return stop_ || take(unit, file); });
    if (stop_) return;
    run_one(lock, unit, file);
  }
}

// The caller does what it can while it waits, its file's own pieces
// among them; with no workers it does everything.
size_t WorkQueue::wait(size_t k) {
  std::unique_lock<std::mutex> lock(mu_);
  Unit unit{};
  size_t file;
  // The window may widen while this thread begins a file.
  while (done_[slot_of(k)] != k + 1) {
    if (take(unit, file))
      run_one(lock, unit, file);
    else
      caller_.wait(lock);
  }
  return slot_of(k);
}

void WorkQueue::release(size_t k) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_[slot_of(k)] = 0;
    released_ = k + 1;
  }
  workers_cv_.notify_one();
}

unsigned worker_threads(size_t count) {
  unsigned cores = processor_count();
  if (cores <= 1 || count == 0) return 0;
  return std::min(cores - 1, 8u);
}
