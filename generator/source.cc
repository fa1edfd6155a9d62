/*
 * Fills a block through its source's read function, which takes bytes from memory, an open
 * descriptor or a range of one.
 */
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.h"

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
  // With pos 90 and end 100, a size of 64 becomes 10.
  if (static_cast<long long>(size) > left) size = static_cast<size_t>(left);
  long got = read_at(r.fd, buf, size, r.pos);
  // A failed copy is only noted in error; the read still succeeds.
  if (got > 0 && r.copy != nullptr && r.copy->error == 0 &&
      !write_at(r.copy->fd, buf, static_cast<size_t>(got), r.pos))
    r.copy->error = errno != 0 ? errno : EIO;
  if (got > 0) r.pos += got;
  return got;
}
