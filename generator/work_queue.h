#ifndef GENERATOR_WORK_QUEUE_H_
#define GENERATOR_WORK_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// One queue of --check's reading work, for a caller who takes the files'
// results in order. Its units are the files, k = 0, 1, ..., files - 1,
// each begun in order (a run's rest that is handed back soon after), and
// the units that beginning a file leaves, such as the pieces of a large one,
// which are taken before any file not yet begun. The queue counts a file's
// units and finishes the file after the last of them, on the thread that ran
// it; wait(k) returns once file k is complete, with its slot, and release(k)
// lets the slot be used again (in a while: the caller's releases are let go a
// run at a time). No file is begun more than window places past the released
// ones, nor while open_most files are begun and not complete, so that neither
// memory nor descriptors grow with the set.
//
// Until start() is called the caller does every unit itself, in wait(),
// with a window of one: slot 0. After it, worker threads do them too, in
// a window of slots widened to the caller's, and the caller, while it
// waits, still takes the units in hand. The files not yet begun are
// taken in runs of consecutive ones, with one turn of the lock for the
// run, since a small file costs no more than that turn and the wake-ups
// it brings. Where the caller asks, the workers open and close their
// files in tables of descriptors of their own, which spares them the
// process's table's lock, until a file needs a descriptor that other
// threads can read through.
class WorkQueue {
 public:
  // The work on the files, run by whichever thread takes it.
  class Files {
   public:
    virtual ~Files() = default;
    // Begins file k in slot; returns how many units it leaves to the
    // queue: 0 when the file is complete already. Or, on a thread with a
    // table of descriptors of its own (own_table()), kSharedTable for a
    // file whose units would need its descriptor on other threads, having
    // left nothing open: it is begun again by a thread that shares the
    // process's.
    virtual size_t begin(size_t k, size_t slot) = 0;
    // Unit j of the file in slot, of those begin left.
    virtual void unit(size_t slot, size_t j) = 0;
    // Completes the file in slot, once all its units are done; or
    // returns how many more units it leaves, done and finished in turn
    // as the first were.
    virtual size_t finish(size_t slot) = 0;
  };

  static constexpr size_t kSharedTable = ~size_t{0};

  // With keep_buffers, each worker leaves its buffers to the next thread
  // or to the process's end as it stops (keep_thread_buffers), for a
  // caller that ends soon after; else it frees them.
  WorkQueue(size_t files, size_t open_most, Files& work,
            bool keep_buffers = false);
  ~WorkQueue();  // stops the workers once the units in hand are done
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Starts up to threads workers, once, and widens the window to window
  // slots: the files begun from then on take slots 1, 2, ..., window - 1,
  // 0, 1, ... A thread begins up to run files at a time (1..64). Call it
  // from the thread that waits, with no worker running (from begin(),
  // before any has started, as the check does); returns how many started
  // (with none, the window stays one).
  //
  // With own_tables, each worker takes a table of descriptors of its own
  // where it can, and only begins files there: the units of a file are
  // left to threads that share the process's table. Once a file leaves
  // units, or one of those workers hands a file back for them, those
  // workers stop and as many that share the table start in their place.
  unsigned start(unsigned threads, size_t window, size_t run = 1,
                 bool own_tables = false);
  // Whether the calling thread is a worker with a table of its own.
  static bool own_table();
  // From now on, runs of up to run files (1 up to start's): a caller that
  // sees its files grow large enough for one to be work enough for a
  // thread asks for runs of 1, and again for longer ones once they shrink.
  // Any thread may call it, at any time.
  void runs_of(size_t run);
  // From now on, files 0..files - 1 only, files being no more than were
  // given: for a caller that began with a bound and has learned how many
  // there are. Those past them already begun are completed as they go,
  // and never waited for; those handed back are dropped.
  void end_at(size_t files);
  size_t wait(size_t k);
  void release(size_t k);

 private:
  // A slot's file and its units.
  struct Slot {
    size_t done = 0;   // the file complete here plus one, or 0
    size_t units = 0;  // those its beginning left
    size_t given = 0;  // of them, handed out
    size_t left = 0;   // of them, not yet done
  };
  // What a thread takes: a unit, file k's unit j, or else files k..k+j-1.
  struct Take {
    bool unit;
    size_t k;
    size_t j;
  };

  size_t run_length() const;
  bool room_for(size_t count) const;
  bool room_for_run() const { return room_for(run_length()); }
  bool take(Take& t, bool own_table);
  void let_go(std::unique_lock<std::mutex>& lock);
  size_t slot_of(size_t k) const;
  void complete(std::unique_lock<std::mutex>& lock, size_t k);
  void wake_after_completing(std::unique_lock<std::mutex>& lock);
  void run_one(std::unique_lock<std::mutex>& lock, const Take& t);
  void hand_out(std::unique_lock<std::mutex>& lock, size_t slot, size_t units);
  void hand_back(std::unique_lock<std::mutex>& lock, size_t k, size_t end,
                 bool to_share);
  void begin_files(std::unique_lock<std::mutex>& lock, const Take& t);
  void work(bool own_tables);
  bool add_worker(unsigned k, bool own_tables);
  void start_workers_sharing_table(std::unique_lock<std::mutex>& lock);

  size_t files_;
  size_t window_ = 1;
  size_t most_run_ = 1;         // start's run
  std::atomic<size_t> run_{1};  // the most files a thread begins at a time
  size_t base_ = 0;             // the first file of the widened window
  const size_t open_most_;
  Files& work_;
  const bool keep_buffers_;
  std::mutex mu_;
  // Each change wakes only those it lets go on, since a wake-up costs
  // about as much as a small case: the caller when a file is complete or
  // units are left, a worker when a file may be begun, all when units
  // are left.
  std::condition_variable caller_;
  std::condition_variable workers_cv_;
  std::vector<Slot> slots_;
  size_t handing_out_ = 0;  // files begun with units not yet handed out
  // Files of a run handed back not yet begun, in order: taken before the
  // next, one at a time.
  std::deque<size_t> handed_back_;
  size_t next_ = 0;       // the next file to begin
  size_t released_ = 0;   // the files before this one are released
  size_t releasing_ = 0;  // and before this one, once let go: the caller's
  size_t open_ = 0;       // files begun and not complete
  bool stop_ = false;
  std::vector<std::thread> workers_;
  unsigned threads_ = 0;     // start's
  bool own_tables_ = false;  // the workers running take tables of their own
  bool to_share_ = false;    // and are to stop, for workers that share one
};

// How many worker threads to read count files with beside the caller:
// one for each processor but the caller's, at most 8, and none for no
// files. One file may be large enough to be read in pieces.
unsigned worker_threads(size_t count);

#endif  // GENERATOR_WORK_QUEUE_H_
