#include "ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

// Whatever the number of threads, the window and when the threads start,
// every item is done once, into a slot no other unreleased item holds, and
// the caller gets them in order; no item starts more than window places
// ahead of the released ones.
TEST(Ahead, EveryItemOnceInOrderWithinTheWindow) {
  for (unsigned threads : {0u, 1u, 3u, 8u})
    for (size_t window : {size_t{1}, size_t{2}, size_t{5}})
      for (size_t from : {size_t{0}, size_t{37}}) {
        const size_t count = 200;
        std::vector<std::atomic<int>> runs(count);
        std::vector<size_t> slot_holds(window, count);
        std::atomic<size_t> released{0};
        std::atomic<bool> too_far{false};
        Ahead ahead(count, window, [&](size_t k, size_t slot) {
          if (k >= released + window) too_far = true;
          if (k % 7 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          slot_holds[slot] = k;
          runs[k]++;
        });
        for (size_t k = 0; k < count; k++) {
          if (k == from) ahead.start(threads);
          size_t slot = ahead.wait(k);
          ASSERT_LT(slot, window);
          ASSERT_EQ(slot_holds[slot], k)
              << threads << " threads, window " << window;
          ASSERT_EQ(runs[k], 1);
          released = k + 1;
          ahead.release(k);
        }
        EXPECT_FALSE(too_far) << threads << " threads, window " << window;
      }
}

// Stopping early, with items still to do, returns without doing them all.
TEST(Ahead, StopsWithItemsLeft) {
  std::atomic<int> done{0};
  {
    Ahead ahead(1000000, 8, [&](size_t, size_t) { done++; });
    ahead.start(4);
    ahead.wait(0);
    ahead.release(0);
  }
  EXPECT_LE(done, 9);
}

}  // namespace
