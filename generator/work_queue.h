#ifndef GENERATOR_WORK_QUEUE_H_
#define GENERATOR_WORK_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// One queue of --check's reading work, for a caller who takes the files'
// results in order. Its units are the files, k = 0, 1, ..., files - 1,
// each begun by begin(k, slot) in order, and the units that a file's work
// adds, such as the pieces of a large one, which are taken before any
// file not yet begun. A file is complete once done(k) is called, by its
// own work or by the last of its units; wait(k) returns then, with its
// slot, and release(k) lets the slot be used again. No file is begun more
// than window places past the released ones, nor while open_most files
// are begun and not complete, so that neither memory nor descriptors grow
// with the set.
//
// Until start() is called the caller does every unit itself, in wait(),
// with a window of one: slot 0. After it, worker threads do them too, in
// a window of slots widened to the caller's, and the caller, while it
// waits, still takes the units in hand.
class WorkQueue {
 public:
  using Begin = std::function<void(size_t k, size_t slot)>;
  // A unit added by a file's work: run(ctx, j).
  struct Unit {
    void (*run)(void* ctx, size_t j);
    void* ctx;
    size_t j;
  };

  WorkQueue(size_t files, size_t open_most, Begin begin);
  ~WorkQueue();  // stops the workers once the units in hand are done
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Starts up to threads workers, once, and widens the window to window
  // slots: the files begun from then on take slots 1, 2, ..., window - 1,
  // 0, 1, ... Call it from the thread that waits, with no worker running;
  // returns how many started (with none, the window stays one).
  unsigned start(unsigned threads, size_t window);
  // Adds units run(ctx, 0..count - 1) at once; throws bad_alloc, having
  // added none.
  void add(void (*run)(void* ctx, size_t j), void* ctx, size_t count);
  // File k is complete; from any thread, once per file begun.
  void done(size_t k);
  size_t wait(size_t k);
  void release(size_t k);

 private:
  // What a thread takes: a unit, or else the next file.
  bool take(Unit& unit, size_t& file);
  size_t slot_of(size_t k) const;
  void run_one(std::unique_lock<std::mutex>& lock, const Unit& unit,
               size_t file);
  void work();

  const size_t files_;
  size_t window_ = 1;
  size_t base_ = 0;  // the first file of the widened window
  const size_t open_most_;
  const Begin begin_;
  std::mutex mu_;
  // Each change wakes only those it lets go on, since a wake-up costs
  // about as much as a small case: the caller when a file is complete or
  // units are added, a worker when a file may be begun, all when units
  // are added.
  std::condition_variable caller_;
  std::condition_variable workers_cv_;
  std::vector<Unit> units_;  // from head_ on, not yet taken
  size_t head_ = 0;
  size_t next_ = 0;           // the next file to begin
  size_t released_ = 0;       // the files before this one are released
  size_t open_ = 0;           // files begun and not complete
  std::vector<size_t> done_;  // per slot: the file complete there plus one
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// How many worker threads to read count files with beside the caller:
// one for each processor but the caller's, at most 8, and none for no
// files. One file may be large enough to be read in pieces.
unsigned worker_threads(size_t count);

#endif  // GENERATOR_WORK_QUEUE_H_
