#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.h"
#include "progress.h"

bool Block::fill(size_t want) {
  want = std::min(want, cap);
  while (!eof && len < want) {
    // Asks for all the room left, so len may end beyond want.
    long got = src.read(src.ctx, buf + len, cap - len);
    if (got < 0) return false;
    if (got == 0) eof = true;
    len += static_cast<size_t>(got);
  }
  return true;
}

long read_memory(void* ctx, char* buf, size_t size) {
  MemoryFile& f = *static_cast<MemoryFile*>(ctx);
  size_t n = std::min({size, f.most_per_read, f.text.size() - f.pos});
  std::memcpy(buf, f.text.data() + f.pos, n);
  f.pos += n;
  return static_cast<long>(n);
}

long read_open_file(void* ctx, char* buf, size_t size) {
  return read_some(static_cast<OpenFile*>(ctx)->fd, buf, size);
}

long read_range(void* ctx, char* buf, size_t size) {
  FileRange& r = *static_cast<FileRange*>(ctx);
  if (r.pos >= r.end) return 0;
  long long left = r.end - r.pos;
  if (static_cast<long long>(size) > left) size = static_cast<size_t>(left);
  long got = read_at(r.fd, buf, size, r.pos);
  if (got > 0 && r.copy != nullptr && r.copy->error == 0)
    copy_range(*r.copy, buf, static_cast<size_t>(got), r.pos);
  if (got > 0) r.pos += got;
  progress_read(r.fd, got);
  return got;
}

long read_first_bytes(int fd, char* buf, size_t size, Copy* copy) {
  FileRange head{fd, 0, static_cast<long long>(size), copy};
  Block b{range_source(head), buf, size};
  if (!b.fill(size)) return -1;
  return static_cast<long>(b.len);
}

namespace {

// A header is "n m" and its line end, 20 bytes at the most: past this, a
// file whose line end is not seen fails the check, and is copied as it is.
constexpr long long kHeaderScan = 64;

// Looks for the header's LF in buf's n bytes, read at pos.
void find_header_end(Copy& c, const char* buf, size_t n, long long pos) {
  if (pos != c.scanned) return;  // not the next bytes from the start
  const size_t look =
      static_cast<size_t>(std::min<long long>(n, kHeaderScan - pos));
  const char* lf = static_cast<const char*>(std::memchr(buf, '\n', look));
  if (lf == nullptr) {
    c.scanned = pos + static_cast<long long>(n);
    if (n > 0) c.before = buf[n - 1];
    if (c.scanned >= kHeaderScan) c.moved_from = Copy::kInPlace;
    return;
  }
  const char last = lf > buf ? lf[-1] : c.before;
  c.moved_from = last == '\r' ? pos + (lf - buf) : Copy::kInPlace;
}

bool write_part(Copy& c, const char* buf, size_t n, long long at) {
  if (c.memory != nullptr) {
    const long long end = at + static_cast<long long>(n);
    if (end > static_cast<long long>(c.capacity)) {
      c.error = EFBIG;
      return false;
    }
    std::memcpy(c.memory + at, buf, n);
    // Ranges may be written at once, from more than one thread.
    long long was = c.extent.load(std::memory_order_relaxed);
    while (was < end && !c.extent.compare_exchange_weak(was, end)) {
    }
    return true;
  }
  if (write_at(c.fd, buf, n, at)) return true;
  c.error = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

void copy_range(Copy& c, const char* buf, size_t n, long long pos) {
  if (c.moved_from < 0) find_header_end(c, buf, n, pos);
  const long long from = c.moved_from < 0 ? Copy::kInPlace : c.moved_from;
  const long long end = pos + static_cast<long long>(n);
  if (end <= from) {
    write_part(c, buf, n, pos);
  } else if (pos >= from) {
    write_part(c, buf, n, pos - 1);
  } else {
    const size_t kept = static_cast<size_t>(from - pos);
    if (write_part(c, buf, kept, pos))
      write_part(c, buf + kept, n - kept, from - 1);
  }
}
