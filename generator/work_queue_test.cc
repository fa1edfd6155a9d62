#include "work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

// A file's work, as the check's: every third file is completed by the last
// of the units it adds, the others by their own work.
struct Files {
  explicit Files(size_t count) : begun(count), units_run(count), left(count) {}
  std::vector<std::atomic<int>> begun;
  std::vector<std::atomic<int>> units_run;
  std::vector<std::atomic<int>> left;
  std::atomic<size_t> released{0};
  std::atomic<size_t> open{0};
  std::atomic<size_t> most_open{0};
  std::atomic<bool> too_far{false};
  WorkQueue* queue = nullptr;
  std::atomic<size_t> window{1};  // the queue's, as it widens
};

struct UnitOf {
  Files* files;
  size_t k;
};

void complete(Files& f, size_t k) {
  f.open--;
  f.queue->done(k);
}

void run_unit(void* ctx, size_t) {
  UnitOf& u = *static_cast<UnitOf*>(ctx);
  if (u.k % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(30));
  u.files->units_run[u.k]++;
  if (--u.files->left[u.k] == 0) complete(*u.files, u.k);
}

// Whatever the number of threads, the window, the open files allowed and
// when the threads start, every file is begun once, in order, into a slot
// no other unreleased file holds, and the caller gets each once it is
// complete, its units all run; no file is begun more than window places
// ahead of the released ones, nor more than open_most at once.
TEST(WorkQueue, EveryFileOnceInOrderWithItsUnits) {
  for (unsigned threads : {0u, 1u, 3u, 8u})
    for (size_t window : {size_t{1}, size_t{2}, size_t{5}})
      for (size_t open_most : {size_t{1}, size_t{3}})
        for (size_t from : {size_t{0}, size_t{37}}) {
          const size_t count = 200;
          Files f(count);
          std::vector<size_t> slot_holds(window, count);
          std::vector<UnitOf> units(count);
          WorkQueue queue(count, open_most, [&](size_t k, size_t slot) {
            if (k >= f.released + f.window) f.too_far = true;
            size_t open = ++f.open;
            for (size_t was = f.most_open; open > was;)
              if (f.most_open.compare_exchange_weak(was, open)) break;
            f.begun[k]++;
            slot_holds[slot] = k;
            units[k] = UnitOf{&f, k};
            if (k % 3 == 0) {
              f.left[k] = 1 + static_cast<int>(k % 5);
              queue.add(run_unit, &units[k], k % 5 + 1);
            } else {
              complete(f, k);
            }
          });
          f.queue = &queue;
          for (size_t k = 0; k < count; k++) {
            if (k == from) {
              f.window = window;  // before any worker can begin a file
              if (queue.start(threads, window) == 0) f.window = 1;
            }
            size_t slot = queue.wait(k);
            ASSERT_LT(slot, window);
            ASSERT_EQ(slot_holds[slot], k)
                << threads << " threads, window " << window;
            ASSERT_EQ(f.begun[k], 1);
            ASSERT_EQ(f.units_run[k], k % 3 == 0 ? int(k % 5 + 1) : 0);
            f.released = k + 1;
            queue.release(k);
          }
          EXPECT_FALSE(f.too_far) << threads << " threads, window " << window;
          EXPECT_LE(f.most_open, open_most);
        }
}

// Stopping early, with files still to do, returns without doing them all.
TEST(WorkQueue, StopsWithFilesLeft) {
  std::atomic<int> begun{0};
  {
    WorkQueue* q = nullptr;
    WorkQueue queue(1000000, 8, [&](size_t k, size_t) {
      begun++;
      q->done(k);
    });
    q = &queue;
    queue.start(4, 8);
    queue.wait(0);
    queue.release(0);
  }
  EXPECT_LE(begun, 9);
}

}  // namespace
