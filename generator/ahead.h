#ifndef GENERATOR_AHEAD_H_
#define GENERATOR_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs work(k, slot) for k = 0, 1, ..., count - 1 on worker threads, ahead
// of a caller who takes the results in order: wait(k) returns once work(k)
// is done, with the slot it wrote to, and release(k) lets that slot be used
// again. No more than window items are done and not yet released at once,
// so what the slots hold does not grow with count. With no threads, wait(k)
// does work(k) itself.
class Ahead {
 public:
  using Work = std::function<void(size_t k, size_t slot)>;

  Ahead(size_t count, unsigned threads, size_t window, Work work);
  ~Ahead();  // stops the workers once the item in hand is done
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  size_t wait(size_t k);
  void release(size_t k);

 private:
  void run();

  const size_t count_;
  const size_t window_;
  const Work work_;
  std::mutex mu_;
  std::condition_variable changed_;
  size_t next_ = 0;      // the next item a worker takes
  size_t released_ = 0;  // the items before this one are released
  std::vector<size_t> done_;  // per slot: the item done there plus one, or 0
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// How many worker threads to read count files with: one per processor, at
// most 8, and none when there is one processor or one file.
unsigned reader_threads(size_t count);

#endif  // GENERATOR_AHEAD_H_
