#ifndef GENERATOR_AHEAD_H_
#define GENERATOR_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs work(k, slot) for k = 0, 1, ..., count - 1 for a caller who takes
// the results in order: wait(k) returns once work(k) is done, with the slot
// it wrote to, and release(k) lets that slot be used again. Until start()
// is called, wait(k) does work(k) itself; after it, worker threads do the
// items ahead of the caller, no more than window of them done and not yet
// released at once, so what the slots hold does not grow with count.
class Ahead {
 public:
  using Work = std::function<void(size_t k, size_t slot)>;

  Ahead(size_t count, size_t window, Work work);
  ~Ahead();  // stops the workers once the items in hand are done
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // Starts up to threads workers, once, with the first item not yet
  // released. Call it between a release and the next wait.
  void start(unsigned threads);
  size_t wait(size_t k);
  void release(size_t k);

 private:
  void run();

  const size_t count_;
  const size_t window_;
  const Work work_;
  std::mutex mu_;
  std::condition_variable can_take_;  // workers wait here
  std::condition_variable done_one_;  // the caller waits here
  size_t next_ = 0;                   // the next item a worker takes
  size_t released_ = 0;               // the items before this one are released
  std::vector<size_t> done_;  // per slot: the item done there plus one, or 0
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// How many worker threads to read count files with: one per processor, at
// most 8, and none when there is one processor or one file.
unsigned reader_threads(size_t count);

#endif  // GENERATOR_AHEAD_H_
