#include "work_queue.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>

#include "platform.h"
#include "thread_buffers.h"

WorkQueue::WorkQueue(size_t files, size_t open_most, Files& work,
                     bool keep_buffers)
    : files_(files),
      open_most_(std::max<size_t>(open_most, 1)),
      work_(work),
      keep_buffers_(keep_buffers),
      slots_(1) {}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  workers_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
}

unsigned WorkQueue::start(unsigned threads, size_t window, size_t run,
                          bool own_tables) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!workers_.empty() || stop_ || window < 2) return 0;
    most_run_ = std::min<size_t>(std::max<size_t>(run, 1), 64);
    run_.store(most_run_, std::memory_order_relaxed);
    try {
      slots_.resize(window);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    // Files begun before this one hold slot 0, and only the last of them
    // may still be in hand: it is released before the file that takes
    // slot 0 again may begin.
    window_ = window;
    base_ = next_;
    threads_ = threads;
    own_tables_ = own_tables;
  }
  // With the lock let go, so that each worker goes to work as it starts:
  // a thread takes 40 to 90 us to start here, and with the lock held the
  // first waited for the last. Only this thread touches workers_.
  for (unsigned t = 0; t < threads; t++)
    if (!add_worker(t, own_tables)) break;  // fewer threads, or none
  if (workers_.empty()) {
    std::lock_guard<std::mutex> lock(mu_);
    window_ = 1;
    slots_.resize(1);
  }
  return static_cast<unsigned>(workers_.size());
}

namespace {

thread_local bool own_table_here = false;

}  // namespace

bool WorkQueue::own_table() { return own_table_here; }

// The k-th worker; false where there is no thread, or no memory for one.
bool WorkQueue::add_worker(unsigned k, bool own_tables) {
  try {
    workers_.emplace_back([this, own_tables] {
      work(own_tables);
      // Those the work used on this thread.
      if (keep_buffers_)
        keep_thread_buffers();
      else
        free_thread_buffers();
    });
    place_on_own_processor(workers_.back(), k);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Under the lock, on the caller, once a file has left units or needs the
// process's table where the workers have tables of their own: as many
// workers that share it as there were, the others stopping as they see
// to_share_. Only a thread that shares the table can start one that does.
void WorkQueue::start_workers_sharing_table(std::unique_lock<std::mutex>&) {
  own_tables_ = false;
  for (unsigned t = 0; t < threads_; t++)
    if (!add_worker(t, false)) break;  // the caller does the rest
}

size_t WorkQueue::slot_of(size_t k) const {
  return k < base_ ? 0 : (k - base_ + 1) % window_;
}

// File k is complete. The threads it lets go on are woken with the lock
// let go, so that they do not wake only to wait for it.
void WorkQueue::complete(std::unique_lock<std::mutex>& lock, size_t k) {
  slots_[slot_of(k)].done = k + 1;
  open_--;
  wake_after_completing(lock);
}

// Once files are complete: the caller, and a worker where there is room
// for a run now.
void WorkQueue::wake_after_completing(std::unique_lock<std::mutex>& lock) {
  const bool room = room_for_run();
  lock.unlock();
  caller_.notify_one();
  if (room) workers_cv_.notify_one();
  lock.lock();
}

// How many files a thread begins at a time, from the next: a run, or
// what is left, or what the window or the open files allow at most.
size_t WorkQueue::run_length() const {
  return std::min({run_.load(std::memory_order_relaxed),
                   next_ < files_ ? files_ - next_ : 0, window_, open_most_});
}

void WorkQueue::end_at(size_t files) {
  std::unique_lock<std::mutex> lock(mu_);
  files_ = std::min(files_, files);
  for (auto k = handed_back_.begin(); k != handed_back_.end();) {
    if (*k < files_) {
      ++k;
      continue;
    }
    k = handed_back_.erase(k);
    open_--;
  }
}

// Stored only where it changes, so that the threads do not write the
// line beside the queue's lock for every file they open.
void WorkQueue::runs_of(size_t run) {
  run = std::min(std::max<size_t>(run, 1), most_run_);
  if (run_.load(std::memory_order_relaxed) != run)
    run_.store(run, std::memory_order_relaxed);
}

// Under the lock: whether the window and the open files leave room for
// the next run. A thread waits for room for a whole run, and is woken
// only then: a file at a time, as the caller releases them, would cost
// the turn of the lock and the wake-up that runs save, and a thread that
// took single files would keep the others waiting for a whole run.
bool WorkQueue::room_for(size_t count) const {
  return next_ < files_ && next_ + count <= released_ + window_ &&
         open_ + count <= open_most_;
}

// Under the lock: the first unit not yet handed out, of the files in
// hand, in the order they were begun; else the next run of files, where
// there is room for it.
bool WorkQueue::take(Take& t, bool own_table) {
  // A unit reads a file through a descriptor of the process's table.
  if (handing_out_ > 0 && !own_table) {
    for (size_t k = released_; k < next_; k++) {
      Slot& s = slots_[slot_of(k)];
      if (s.given == s.units) continue;
      t = Take{true, k, s.given++};
      if (s.given == s.units) handing_out_--;
      return true;
    }
  }
  if (!handed_back_.empty()) {
    t = Take{false, handed_back_.front(), 1};
    handed_back_.pop_front();
    return true;
  }
  const size_t count = run_length();
  if (room_for(count)) {
    t = Take{false, next_, count};
    next_ += count;
    open_ += count;
    return true;
  }
  return false;
}

// Under the lock: the file in slot leaves units, handed out from now
// on, to the workers and to the caller, who may be waiting for it.
void WorkQueue::hand_out(std::unique_lock<std::mutex>& lock, size_t slot,
                         size_t units) {
  Slot& s = slots_[slot];
  s.units = s.left = units;
  s.given = 0;
  handing_out_++;
  if (own_tables_) to_share_ = true;
  lock.unlock();
  workers_cv_.notify_all();
  caller_.notify_one();
  lock.lock();
}

void WorkQueue::run_one(std::unique_lock<std::mutex>& lock, const Take& t) {
  if (t.unit) {
    const size_t slot = slot_of(t.k);
    lock.unlock();
    work_.unit(slot, t.j);
    lock.lock();
    if (--slots_[slot].left > 0) return;
    lock.unlock();
    const size_t more = work_.finish(slot);
    lock.lock();
    if (more == 0) {
      complete(lock, t.k);
      return;
    }
    hand_out(lock, slot, more);
    return;
  }
  begin_files(lock, t);
}

// Files k..end - 1 of a run, not begun, handed back for any thread to
// begin one at a time; with to_share, for threads that share the
// process's table of descriptors, this one having a table of its own.
// Called with the lock let go.
void WorkQueue::hand_back(std::unique_lock<std::mutex>& lock, size_t k,
                          size_t end, bool to_share) {
  lock.lock();
  if (to_share) to_share_ = true;
  for (size_t back = k; back < end; back++) handed_back_.push_back(back);
  lock.unlock();
  workers_cv_.notify_all();
  caller_.notify_one();
}

// Files t.k..t.k + t.j - 1 begun in turn, the lock let go. Those that
// leave units are handed out at once; those complete once begun are
// completed together at the end, with one turn of the lock. Where the
// runs have been cut to one meanwhile (a file large enough to be work
// for a thread on its own turned up), the rest of the run is handed back,
// for any thread to begin one at a time.
void WorkQueue::begin_files(std::unique_lock<std::mutex>& lock, const Take& t) {
  uint64_t complete_ones = 0;  // bit j: file t.k + j
  size_t end = t.k + t.j;
  lock.unlock();
  for (size_t j = 0; t.k + j < end; j++) {
    const size_t k = t.k + j;
    if (j > 0 && run_.load(std::memory_order_relaxed) == 1) {
      hand_back(lock, k, end, false);
      end = k;
      break;
    }
    const size_t slot = slot_of(k);
    const size_t units = work_.begin(k, slot);
    if (units == 0) {
      complete_ones |= uint64_t{1} << j;
      continue;
    }
    if (units == kSharedTable) {
      hand_back(lock, k, end, true);
      end = k;
      break;
    }
    lock.lock();
    hand_out(lock, slot, units);
    lock.unlock();
  }
  lock.lock();
  if (complete_ones == 0) return;
  for (size_t j = 0; t.k + j < end; j++)
    if (complete_ones >> j & 1) {
      slots_[slot_of(t.k + j)].done = t.k + j + 1;
      open_--;
    }
  wake_after_completing(lock);
}

void WorkQueue::work(bool own_tables) {
  own_table_here = own_tables && own_descriptor_table();
  const bool own = own_table_here;
  std::unique_lock<std::mutex> lock(mu_);
  Take t{};
  for (;;) {
    workers_cv_.wait(
        lock, [&] { return stop_ || (own && to_share_) || take(t, own); });
    if (stop_) return;
    if (own && to_share_) {
      // What woke this thread may have been meant for one that goes on.
      lock.unlock();
      workers_cv_.notify_one();
      return;
    }
    if (!t.unit && room_for_run()) {
      lock.unlock();
      workers_cv_.notify_one();  // room for the next run too
      lock.lock();
    }
    run_one(lock, t);
  }
}

// The caller does what it can while it waits, its file's own units
// among them; with no workers it does everything.
size_t WorkQueue::wait(size_t k) {
  std::unique_lock<std::mutex> lock(mu_);
  let_go(lock);
  Take t{};
  // The window may widen while this thread begins a file.
  while (slots_[slot_of(k)].done != k + 1) {
    if (to_share_ && own_tables_) start_workers_sharing_table(lock);
    if (take(t, false))
      run_one(lock, t);
    else
      caller_.wait(lock);
  }
  return slot_of(k);
}

// Noted here, and let go under the lock the caller takes next anyway, or
// once a worker's run of files is released: a small file costs about
// what a turn of the lock costs.
void WorkQueue::release(size_t k) {
  releasing_ = k + 1;
  if (releasing_ - released_ < run_.load(std::memory_order_relaxed) &&
      releasing_ < files_)
    return;
  std::unique_lock<std::mutex> lock(mu_);
  let_go(lock);
}

// Under the lock: the files the caller has released since the last time.
// A worker is woken where that makes room for a run, not where the room
// was there already: a worker woken for it, finding more, wakes the next
// (work()), so that each room wakes one thread, not one for each release.
void WorkQueue::let_go(std::unique_lock<std::mutex>& lock) {
  if (releasing_ == released_) return;
  const bool was_room = room_for_run();
  for (size_t k = released_; k < releasing_; k++) slots_[slot_of(k)].done = 0;
  released_ = releasing_;
  if (!was_room && room_for_run()) {
    lock.unlock();
    workers_cv_.notify_one();
    lock.lock();
  }
}

unsigned worker_threads(size_t count) {
  unsigned cores = processor_count();
  if (cores <= 1 || count == 0) return 0;
  return std::min(cores - 1, 8u);
}
