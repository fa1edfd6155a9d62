#include "progress.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// Files smaller than this are read in a blink: only the case is shown.
constexpr long long kCountedFrom = 1 << 20;

// The large files being read at once: the check's readers have at most a
// few per thread open.
constexpr size_t kFiles = 64;

struct FileCount {
  std::atomic<int> fd{-1};
  std::atomic<long long> i{0};
  std::atomic<long long> size{0};
  std::atomic<long long> done{0};
};

using Clock = std::chrono::steady_clock;

Clock::rep ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

struct Line {
  std::atomic<bool> on{false};
  const char* doing = "";
  std::atomic<long long> i{0};
  std::atomic<long long> total{0};
  std::atomic<long long> values_done{0};
  std::atomic<long long> values_total{0};
  FileCount files[kFiles];
  std::atomic<size_t> next_file{0};

  // When the line is next drawn, on the steady clock.
  std::atomic<Clock::rep> due{0};

  // The line on the screen and standard error, taken by the drawing and
  // by every message said meanwhile.
  std::mutex mutex;
  int width = 0;  // of the line on show, 0 for none
};

Line line;

// "2.1 of 5.7 GB": both in the unit of the total, so that they compare.
std::string bytes_said(long long done, long long size) {
  const char* unit = "kB";
  double scale = 1e3;
  if (size >= 1000000000) {
    unit = "GB";
    scale = 1e9;
  } else if (size >= 1000000) {
    unit = "MB";
    scale = 1e6;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.1f of %.1f %s", done / scale,
                size / scale, unit);
  return text;
}

// The line's text, or "" where no case is in hand yet.
std::string text_now() {
  const long long i = line.i.load(std::memory_order_relaxed);
  if (i <= 0) return "";
  std::string text =
      "generator: " + std::string(line.doing) + " case " + std::to_string(i);
  if (const long long total = line.total.load(std::memory_order_relaxed))
    text += " of " + std::to_string(total);
  for (const FileCount& f : line.files) {
    if (f.i.load(std::memory_order_relaxed) != i) continue;
    const long long size = f.size.load(std::memory_order_relaxed);
    long long done = f.done.load(std::memory_order_relaxed);
    // A file that is parsed after its comparing failed is read twice.
    if (done > size) done = size;
    return text + ", " + bytes_said(done, size);
  }
  const long long values = line.values_total.load(std::memory_order_relaxed);
  if (values > 0)
    text += ", " +
            std::to_string(line.values_done.load(std::memory_order_relaxed)) +
            " of " + std::to_string(values) + " values";
  return text;
}

// Blanks the line with spaces, which every console understands. The
// mutex is held.
void erase_line() {
  if (line.width > 0) std::fprintf(stderr, "\r%*s\r", line.width, "");
  line.width = 0;
}

// Draws the line over the last, its tail blanked where it was longer.
// The mutex is held.
void draw_line() {
  const std::string text = text_now();
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  const int blank = line.width > length ? line.width - length : 0;
  std::fprintf(stderr, "\r%s%*s", text.c_str(), blank, "");
  if (blank > 0) std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
  line.width = length;
}

// Draws the line where it is due, from whichever thread comes first; one
// that finds another drawing or saying something goes on with its work.
void draw_if_due() {
  const Clock::time_point now = Clock::now();
  if (ticks(now) < line.due.load(std::memory_order_relaxed)) return;
  std::unique_lock<std::mutex> lock(line.mutex, std::try_to_lock);
  if (!lock.owns_lock() || !line.on.load() || ticks(now) < line.due.load())
    return;
  line.due = ticks(now + std::chrono::milliseconds(250));
  draw_line();
}

}  // namespace

void progress_start(bool on, const char* doing) {
  progress_end();
  if (!on) return;
  line.doing = doing;
  line.i = 0;
  line.total = 0;
  line.values_total = 0;
  for (FileCount& f : line.files) {
    f.fd = -1;
    f.i = 0;
  }
  // Shown once the job has taken a second.
  line.due = ticks(Clock::now() + std::chrono::seconds(1));
  line.on = true;
}

void progress_case(long long i, long long total) {
  if (!line.on.load(std::memory_order_relaxed)) return;
  line.values_total.store(0, std::memory_order_relaxed);
  line.total.store(total, std::memory_order_relaxed);
  line.i.store(i, std::memory_order_relaxed);
  draw_if_due();
}

void progress_values(long long done, long long total) {
  if (!line.on.load(std::memory_order_relaxed) || total < kCountedFrom) return;
  line.values_done.store(done, std::memory_order_relaxed);
  line.values_total.store(total, std::memory_order_relaxed);
  draw_if_due();
}

void progress_file(long long i, int fd, long long size) {
  if (!line.on.load(std::memory_order_relaxed) || size < kCountedFrom) return;
  // What was counted for that descriptor, or for that case, is over.
  for (FileCount& f : line.files)
    if (f.fd.load() == fd || f.i.load() == i) {
      f.fd = -1;
      f.i = 0;
    }
  FileCount& f = line.files[line.next_file++ % kFiles];
  f.fd = -1;
  f.done = 0;
  f.size = size;
  f.i = i;
  f.fd = fd;
}

void progress_read(int fd, long long got) {
  if (!line.on.load(std::memory_order_relaxed) || got <= 0) return;
  for (FileCount& f : line.files)
    if (f.fd.load(std::memory_order_relaxed) == fd) {
      f.done.fetch_add(got, std::memory_order_relaxed);
      draw_if_due();
      return;
    }
}

void progress_say(FILE* err, const std::string& text) {
  if (!line.on.load(std::memory_order_relaxed)) {
    std::fputs(text.c_str(), err);
    return;
  }
  std::lock_guard<std::mutex> lock(line.mutex);
  if (err != stderr || text.empty()) {
    std::fputs(text.c_str(), err);
    return;
  }
  // Drawn again at once below the text, so that a stream of messages
  // (-v's, one a case) does not hide it; or for the first time, where it
  // is due.
  const bool shown = line.width > 0;
  erase_line();
  std::fputs(text.c_str(), err);
  const Clock::time_point now = Clock::now();
  if (!shown && ticks(now) < line.due.load()) return;
  if (!shown) line.due = ticks(now + std::chrono::milliseconds(250));
  draw_line();
}

void progress_end() {
  if (!line.on.load()) return;
  std::lock_guard<std::mutex> lock(line.mutex);
  erase_line();
  line.on = false;
}
