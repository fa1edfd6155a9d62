#include "work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform.h"
#include "thread_buffers.h"

namespace {

// A file's work, as the check's: every third file leaves units to the
// queue, which finishes it after the last of them, and some of those leave
// more units when first finished, as a file that is parsed after all
// where comparing it found a difference; the others are complete once
// begun. Like the check, it asks for runs of one file after some
// files and for long ones after others, so that runs are cut short and
// their rest handed back. Records what breaks the queue's promises.
struct Files : WorkQueue::Files {
  Files(size_t count, size_t window)
      : begun(count), units_run(count), finished(count), in_slot(window) {}

  size_t begin(size_t k, size_t slot) override {
    if (k >= released + window) too_far = true;
    size_t now = ++open;
    for (size_t was = most_open; now > was;)
      if (most_open.compare_exchange_weak(was, now)) break;
    begun[k]++;
    in_slot[slot] = k;
    if (queue != nullptr) queue->runs_of(k % 10 < 3 ? 1 : 64);
    if (!leaves_units(k)) {
      open--;
      return 0;
    }
    return k % 5 + 1;
  }

  void unit(size_t slot, size_t) override {
    size_t k = in_slot[slot];
    if (k % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(30));
    units_run[k]++;
  }

  size_t finish(size_t slot) override {
    size_t k = in_slot[slot];
    // Every unit is done before the file is finished.
    if (units_run[k] != static_cast<int>(k % 5 + 1) * (finished[k] + 1))
      early = true;
    if (++finished[k] < finishes(k)) return k % 5 + 1;
    open--;
    return 0;
  }

  bool leaves_units(size_t k) const { return k >= units_from && k % 3 == 0; }
  // How often file k is finished, and its units run that many times.
  int finishes(size_t k) const {
    return !leaves_units(k) ? 0 : k % 4 == 0 ? 2 : 1;
  }

  std::vector<std::atomic<int>> begun;
  std::vector<std::atomic<int>> units_run;
  std::vector<std::atomic<int>> finished;
  std::vector<size_t> in_slot;  // the file begun in each slot
  std::atomic<size_t> released{0};
  std::atomic<size_t> open{0};
  std::atomic<size_t> most_open{0};
  std::atomic<bool> too_far{false};
  std::atomic<bool> early{false};
  std::atomic<size_t> window{1};  // the queue's, as it widens
  WorkQueue* queue = nullptr;     // to ask for runs of
  size_t units_from = 0;          // the files before leave none
};

// Waits for each of f's files in turn, with the workers started before
// file from, and releases it once it is complete: into its own slot,
// begun once, with its units all run and finished as often as it asks.
void take_in_order(Files& f, WorkQueue& queue, size_t from, unsigned threads,
                   size_t run, bool own_tables) {
  f.queue = &queue;
  const size_t window = f.in_slot.size();
  for (size_t k = 0; k < f.begun.size(); k++) {
    if (k == from) {
      f.window = window;  // before any worker can begin a file
      if (queue.start(threads, window, run, own_tables) == 0) f.window = 1;
    }
    size_t slot = queue.wait(k);
    ASSERT_LT(slot, window);
    ASSERT_EQ(f.in_slot[slot], k) << threads << " threads, window " << window;
    ASSERT_EQ(f.begun[k], 1);
    ASSERT_EQ(f.units_run[k], int(k % 5 + 1) * f.finishes(k));
    ASSERT_EQ(f.finished[k], f.finishes(k));
    f.released = k + 1;
    queue.release(k);
  }
}

// Whatever the number of threads, the window, the open files allowed, the
// runs a worker takes and when the threads start, every file is begun
// once, in order, into a slot
// no other unreleased file holds, and the caller gets each once it is
// complete: its units all run, and then it finished (once, or after each
// round of units its finishing left). No file is
// begun more than window places ahead of the released ones, nor more than
// open_most at once.
TEST(WorkQueue, EveryFileOnceInOrderWithItsUnits) {
  for (unsigned threads : {0u, 1u, 3u, 8u})
    for (size_t window : {size_t{1}, size_t{2}, size_t{5}})
      for (size_t open_most : {size_t{1}, size_t{3}})
        for (size_t run : {size_t{1}, size_t{4}})
          for (size_t from : {size_t{0}, size_t{37}}) {
            const size_t count = 200;
            Files f(count, window);
            WorkQueue queue(count, open_most, f);
            take_in_order(f, queue, from, threads, run, false);
            if (HasFatalFailure()) return;
            EXPECT_FALSE(f.too_far) << threads << " threads, window " << window;
            EXPECT_FALSE(f.early) << threads << " threads, window " << window;
            EXPECT_LE(f.most_open, open_most);
          }
}

// A caller that began with a bound and learns how many files there are:
// those below are each begun once and complete in order, none is begun
// past what the window allowed when it learned, and the queue stops with
// the rest never waited for.
TEST(WorkQueue, EndsAtWhatTheCallerLearns) {
  for (unsigned threads : {0u, 3u, 8u})
    for (size_t run : {size_t{1}, size_t{4}}) {
      const size_t bound = 200, window = 8, known = 32;
      Files f(bound, window);
      {
        WorkQueue queue(bound, 8, f);
        f.queue = &queue;
        f.window = window;
        if (queue.start(threads, window, run) == 0) f.window = 1;
        for (size_t k = 0; k < bound; k++) {
          if (k == 30) queue.end_at(known);
          if (k == known) break;
          size_t slot = queue.wait(k);
          ASSERT_EQ(f.in_slot[slot], k);
          ASSERT_EQ(f.begun[k], 1);
          ASSERT_EQ(f.finished[k], f.finishes(k));
          f.released = k + 1;
          queue.release(k);
        }
      }
      for (size_t k = 30 + window; k < bound; k++)
        EXPECT_EQ(f.begun[k], 0) << k << ", " << threads << " threads";
      EXPECT_FALSE(f.early);
    }
}

// Workers with tables of descriptors of their own: a file that would leave
// units is handed back, begun again on a thread that shares the
// process's table, and its units and finishing run only on such threads;
// each file is still begun once there, completes in order with its units,
// and the window and the open files hold as ever. The workers that stop
// for it are followed by as many that share the table, not by the caller
// alone: the caller, given a unit of a file with more left, waits until a
// worker has run one, which a queue that started none never lets happen.
TEST(WorkQueue, FilesWithUnitsGoToThreadsThatShareTheTable) {
  struct OwnTables : Files {
    using Files::Files;
    size_t begin(size_t k, size_t slot) override {
      if (WorkQueue::own_table()) {
        began_on_own = true;
        if (leaves_units(k)) return WorkQueue::kSharedTable;
      } else if (k < units_from) {
        // The caller slower, so that the workers begin files too.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      return Files::begin(k, slot);
    }
    void unit(size_t slot, size_t j) override {
      if (WorkQueue::own_table()) on_own = true;
      if (std::this_thread::get_id() != caller) {
        std::lock_guard<std::mutex> lock(mu);
        worker_ran_unit = true;
        worker_ran.notify_all();
      } else if (!caller_waited && j + 1 < in_slot[slot] % 5 + 1) {
        // Once, and bounded, so that a queue with no worker left fails,
        // not hangs.
        caller_waited = true;
        std::unique_lock<std::mutex> lock(mu);
        worker_ran.wait_for(lock, std::chrono::seconds(20),
                            [&] { return worker_ran_unit.load(); });
      }
      Files::unit(slot, j);
    }
    size_t finish(size_t slot) override {
      if (WorkQueue::own_table()) on_own = true;
      return Files::finish(slot);
    }
    std::atomic<bool> began_on_own{false};
    std::atomic<bool> on_own{false};  // a unit or a finish
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mu;
    std::condition_variable worker_ran;
    std::atomic<bool> worker_ran_unit{false};  // set under mu
    bool caller_waited = false;                // the caller's own
  };
  bool can = false;
  std::thread([&] { can = own_descriptor_table(); }).join();
  if (!can) GTEST_SKIP() << "no thread here can have a table of its own";
  bool any_own = false;
  for (unsigned threads : {1u, 3u, 8u})
    for (size_t window : {size_t{2}, size_t{16}})
      for (size_t run : {size_t{1}, size_t{4}})
        for (size_t from : {size_t{0}, size_t{37}}) {
          const size_t count = 300, open_most = 8;
          OwnTables f(count, window);
          f.units_from = from + 100;  // many small files first, as a check
          WorkQueue queue(count, open_most, f);
          take_in_order(f, queue, from, threads, run, true);
          if (HasFatalFailure()) return;
          ASSERT_TRUE(f.worker_ran_unit)
              << "no worker ran a unit, " << threads << " threads, run " << run;
          EXPECT_FALSE(f.on_own) << threads << " threads, run " << run;
          EXPECT_FALSE(f.too_far);
          EXPECT_FALSE(f.early);
          EXPECT_LE(f.most_open, open_most);
          any_own = any_own || f.began_on_own;
        }
  // A worker that never got a turn is no fault, but nor did this test
  // see one with a table of its own.
  if (!any_own) GTEST_SKIP() << "no worker began a file in time";
}

// The buffers each worker takes for its files, as it begins them.
struct BuffersTaken : WorkQueue::Files {
  size_t begin(size_t, size_t) override {
    ThreadBuffers* b = &thread_buffers();
    // Long enough that the files are shared among the workers.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard<std::mutex> lock(mu);
    if (std::this_thread::get_id() != caller)
      held[std::this_thread::get_id()] = b;
    return 0;
  }
  void unit(size_t, size_t) override {}
  size_t finish(size_t) override { return 0; }

  // Runs a queue of them with threads workers, keeping their buffers or
  // not; returns those held, of which no two workers may share any.
  std::set<ThreadBuffers*> run(unsigned threads, bool keep) {
    {
      WorkQueue queue(64, 8, *this, keep);
      queue.start(threads, 8);
      for (size_t k = 0; k < 64; k++) {
        queue.wait(k);
        queue.release(k);
      }
    }
    std::set<ThreadBuffers*> all;
    for (const auto& taken : held) all.insert(taken.second);
    EXPECT_EQ(all.size(), held.size()) << "two workers shared buffers";
    return all;
  }

  std::thread::id caller = std::this_thread::get_id();
  std::mutex mu;
  std::map<std::thread::id, ThreadBuffers*> held;  // by the workers
};

// Workers that keep their buffers as they stop leave them to the next
// workers, which take them rather than make their own, each its own.
TEST(WorkQueue, WorkersThatKeepTheirBuffersLeaveThemToTheNext) {
  BuffersTaken first;
  const std::set<ThreadBuffers*> kept = first.run(3, true);
  if (kept.size() < 2) GTEST_SKIP() << "fewer than two workers began a file";
  BuffersTaken second;
  for (ThreadBuffers* b : second.run(2, false))
    EXPECT_EQ(kept.count(b), 1u)
        << "a worker made buffers where some were kept";
}

// Stopping early, with files still to do, returns without doing them all.
TEST(WorkQueue, StopsWithFilesLeft) {
  struct Count : WorkQueue::Files {
    size_t begin(size_t, size_t) override { return begun++, 0; }
    void unit(size_t, size_t) override {}
    size_t finish(size_t) override { return 0; }
    std::atomic<int> begun{0};
  } count;
  {
    WorkQueue queue(1000000, 8, count);
    queue.start(4, 8);
    queue.wait(0);
    queue.release(0);
  }
  EXPECT_LE(count.begun, 9);
}

}  // namespace
