#include "out.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "case_names.h"
#include "platform.h"
#include "quote.h"

FileOps file_ops = {remove_own_file, rename_file, rename_new};

namespace {

// Keeps the first error as o's reason; later ones follow from it.
void note_error(Out& o, int err) {
  if (o.reason.empty()) o.reason = failure_reason(err != 0 ? err : EIO);
}

// A temporary name for name, of fresh bits each time.
void fresh_temp_name(const char* name, char (&temp)[kTempNameSize]) {
  temp_name(name, static_cast<unsigned>(unique_bits() & 0xFFFFFFFFu), temp);
}

// From this size of a file on (8 MB), its disk space is set aside 32 MB
// at a time ahead of its writes, where the file system gains by it
// (reserve_space): writing a file of 283 MB on ext4 took 0.65 of the
// time. The space kept past the file's end is given back as it is closed;
// a run killed before that leaves at most one step of it, with the
// temporary file that holds it.
constexpr uint64_t kReserveFrom = uint64_t{8} << 20;
constexpr uint64_t kReserveStep = uint64_t{32} << 20;

// Writes count bytes at the end of o's file. The thread that writes its
// buffers at the time is the only one that touches o.at and o.reserved.
bool write_on(Out& o, int fd, const char* from, size_t count) {
  if (o.at >= kReserveFrom && o.at + count > o.reserved) {
    if (reserve_space(fd, o.at, kReserveStep)) o.kept = true;
    o.reserved = o.at + kReserveStep;
  }
  if (!write_all(fd, from, count)) return false;
  o.at += count;
  return true;
}

}  // namespace

// Writes the buffers handed to it, in the order given, from a ring of
// kRing buffers: the Out's own and the writer's spares. A buffer handed on
// is the Out's again once written, and the ring holds one more full buffer
// than is being written, so that the thread finds its next one waiting
// instead of sleeping until it comes: waking a thread took longer here
// than making a buffer. The run's own thread waits for all to be written
// before it touches the file otherwise, so the file sees its writes in
// order and from one thread at a time.
struct OutWriter {
  static constexpr int kRing = 3;
  Out& out;
  std::mutex mu;
  std::condition_variable cv;
  int fd = -1;
  char* bufs[kRing] = {};
  size_t lens[kRing] = {};
  int next = 0;     // the buffer to be written next
  int pending = 0;  // buffers handed on and not yet written
  int made = 0;     // the buffer the text is made in
  bool stop = false;
  int err = 0;  // errno of a write that failed; those after it are skipped
  std::unique_ptr<char[]> spares{new char[(kRing - 1) * kOutBuffer]};
  std::thread thread;

  explicit OutWriter(Out& o) : out(o), thread([this] { work(); }) {
    bufs[0] = o.own;
    for (int k = 1; k < kRing; k++)
      bufs[k] = spares.get() + (k - 1) * kOutBuffer;
  }
  ~OutWriter() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
    }
    cv.notify_all();
    thread.join();
  }

  void work() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait(lock, [this] { return pending > 0 || stop; });
      if (pending == 0) return;
      const int to = fd;
      const char* from = bufs[next];
      const size_t count = lens[next];
      const bool skip = err != 0;
      lock.unlock();
      const bool written = skip || write_on(out, to, from, count);
      const int why = written ? 0 : errno;
      lock.lock();
      if (!skip) err = why;
      next = (next + 1) % kRing;
      pending--;
      cv.notify_all();
    }
  }
};

namespace {

// From the file's buffer of this number on (8 MB), full buffers go to the
// writer thread. A smaller file is written as before: here the wait for
// the thread at the file's end cost more than the overlap gained up to
// about that size (40 files of 1.1 MB took 1.3 times as long with the
// thread from the second buffer on, 10 of 5.7 MB 1.15 times from the
// fifth; 10 of 28 MB took 0.9 times as long).
constexpr unsigned kWriterFrom = 16;

// Waits until the writer thread has written all but most of the buffers
// handed on, and keeps the outcome of its writes as o's. Returns the lock,
// held.
std::unique_lock<std::mutex> settle(Out& o, OutWriter& w, int most) {
  std::unique_lock<std::mutex> lock(w.mu);
  w.cv.wait(lock, [&] { return w.pending <= most; });
  if (w.err != 0) note_error(o, w.err);
  w.err = 0;
  return lock;
}

// Waits until every buffer handed on is written.
void settle(Out& o) {
  if (o.writer != nullptr) settle(o, *o.writer, 0);
}

// The writer thread, made the first time a file is large enough, where
// there is a second processor to run it, and held to the processor after
// the run's own, as a worker is; null where there is none, or no thread
// or memory to be had. Once the writes cost less than the text, the
// thread sleeps between buffers, and Linux woke it where it took longer
// to run: writing one case of m = 5e7 on 15 processors took 1.09 times as
// long.
OutWriter* writer_for(Out& o) {
  if (o.writer != nullptr || o.writer_tried) return o.writer;
  o.writer_tried = true;
  if (processor_count() < 2) return nullptr;
  try {
    o.writer = new OutWriter(o);
    place_on_own_processor(o.writer->thread, 0);
  } catch (const std::exception&) {  // no memory, or no thread
    o.writer = nullptr;
  }
  return o.writer;
}

}  // namespace

Out::~Out() { delete writer; }

void out_drain(Out& o) {
  if (o.len == 0) return;
  OutWriter* w = o.full++ >= kWriterFrom ? writer_for(o) : nullptr;
  if (w == nullptr) {
    if (o.reason.empty() && !write_on(o, o.fd, o.buf, o.len))
      note_error(o, errno);
    o.len = 0;
    return;
  }
  // The buffer after this one in the ring is free once at most the one
  // before this is still to be written.
  std::unique_lock<std::mutex> lock = settle(o, *w, OutWriter::kRing - 2);
  if (o.reason.empty()) {
    w->fd = o.fd;
    w->lens[w->made] = o.len;
    w->pending++;
    w->made = (w->made + 1) % OutWriter::kRing;
    o.buf = w->bufs[w->made];
    lock.unlock();
    w->cv.notify_all();
  }
  o.len = 0;
}

bool out_open(Out& o, const char* name) {
  std::snprintf(o.name, sizeof o.name, "%s", name);
  o.reason.clear();
  o.len = 0;
  o.at = 0;
  o.reserved = 0;
  o.kept = false;
  o.full = 0;
  // A fresh name each time; should one exist already, whatever it is, the
  // next is tried, and nothing existing is ever opened.
  for (int attempt = 0; attempt < 16; attempt++) {
    fresh_temp_name(o.name, o.temp);
    o.fd = create_new(o.temp);
    if (o.fd >= 0) return true;
    if (errno != EEXIST) break;
  }
  note_error(o, errno);
  o.temp[0] = '\0';
  return false;
}

void out_write(Out& o, const char* s, size_t n) {
  if (o.len + n > kOutBuffer) out_drain(o);
  if (n > kOutBuffer) {
    settle(o);
    if (o.reason.empty() && !write_on(o, o.fd, s, n)) note_error(o, errno);
    return;
  }
  std::memcpy(o.buf + o.len, s, n);
  o.len += n;
}

namespace {

bool durable = false;  // --sync

}  // namespace

void out_make_durable(bool on) { durable = on; }

bool out_close(Out& o) {
  settle(o);
  if (o.len > 0 && o.reason.empty() && !write_on(o, o.fd, o.buf, o.len))
    note_error(o, errno);
  o.len = 0;
  if (o.kept && o.reason.empty() && !release_space(o.fd, o.at))
    note_error(o, errno);
  if (durable && o.reason.empty() && !flush_file(o.fd)) note_error(o, errno);
  bool closed = close_written(o.fd);
  o.fd = -1;
  if (o.reason.empty() && !closed) note_error(o, errno);
  if (o.reason.empty()) return true;
  out_discard(o);
  return false;
}

void out_discard(Out& o) {
  settle(o);  // the writer thread's write ends before the file is closed
  if (o.fd >= 0) close_fd(o.fd);
  o.fd = -1;
  if (o.temp[0] != '\0') remove_file(o.temp);
  o.temp[0] = '\0';
}

bool replace_pair(Out& in, Out& answer, std::string& error) {
  // Why name failed with err, said before any other call can fail.
  auto reason = [](const char* name, int err) {
    return is_read_only(name) ? std::string("is read-only")
                              : failure_reason(err);
  };
  auto failed = [&](const char* name, const std::string& why,
                    bool answer_gone) {
    error = std::string(name) + ": " + why;
    error += answer_gone
                 ? "; its case is left without " + std::string(answer.name) +
                       ", which a rerun of the batch with its seed "
                       "restores"
                 : "; the case keeps its old pair";
    out_discard(in);
    out_discard(answer);
    return false;
  };
  // The old answer file is moved aside, not deleted, so that it can come
  // back should the input file not go into place. A directory of that name
  // is not the tool's to move.
  char aside[kTempNameSize] = "";
  if (is_directory(answer.name))
    return failed(answer.name, reason(answer.name, EISDIR), false);
  if (const char* kind = linked_directory(answer.name))
    return failed(answer.name, kind, false);
  // A read-only input file cannot be replaced on Windows: said before
  // anything of the case is moved, as at once as a directory in the way.
  if (is_read_only(in.name)) return failed(in.name, "is read-only", false);
  for (int attempt = 0;; attempt++) {
    fresh_temp_name(answer.name, aside);
    if (file_ops.rename_new(answer.name, aside)) break;
    int err = errno;
    aside[0] = '\0';
    if (err == ENOENT) break;  // there is no old answer file
    if (err != EEXIST || attempt == 15)
      return failed(answer.name, reason(answer.name, err), false);
  }
  if (!file_ops.rename(in.temp, in.name)) {
    const std::string why = reason(in.name, errno);
    bool back = aside[0] == '\0' || file_ops.rename(aside, answer.name);
    return failed(in.name, why, !back);
  }
  in.temp[0] = '\0';
  if (!file_ops.rename(answer.temp, answer.name)) {
    const std::string why = reason(answer.name, errno);
    if (aside[0] != '\0') file_ops.remove(aside);
    return failed(answer.name, why, true);
  }
  answer.temp[0] = '\0';
  // The old answer file moved aside is the run's own to remove, read-only
  // or not: left there, no later run could remove it either.
  if (aside[0] != '\0' && !file_ops.remove(aside) && errno != ENOENT) {
    error = std::string(aside) + ": " + failure_reason(errno) + "; the old " +
            answer.name + " is left there, which the next run removes";
    return false;
  }
  return true;
}

bool remove_leftovers(std::vector<std::string>& removed, std::string& error) {
  std::vector<std::string> names;
  std::string reason;
  if (!list_directory(names, reason)) {
    error = "cannot list " + directory_said() + ": " + reason;
    return false;
  }
  for (const std::string& name : names) {
    if (!is_temp_name(name)) continue;
    if (remove_own_file(name.c_str())) {
      removed.push_back(name);
      continue;
    }
    if (errno == ENOENT) continue;
    // A directory of such a name, or a link to one, is not the tool's: it
    // is left alone.
    if (is_directory(name.c_str()) || linked_directory(name.c_str())) continue;
    error = quoted_name(name) + ": " + failure_reason(errno);
    return false;
  }
  return true;
}
