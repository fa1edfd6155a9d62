#include "out.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

void fail(Out& o, int err) {
  if (o.reason.empty()) o.reason = std::strerror(err != 0 ? err : EIO);
}

void discard(Out& o) {
  if (o.fp != nullptr) std::fclose(o.fp);
  o.fp = nullptr;
  std::remove(o.temp);
}

}  // namespace

void out_drain(Out& o) {
  if (o.len == 0) return;
  if (o.reason.empty() && std::fwrite(o.buf, 1, o.len, o.fp) != o.len)
    fail(o, errno);
  o.len = 0;
}

bool out_open(Out& o, const char* name) {
  std::snprintf(o.name, sizeof o.name, "%s", name);
  std::snprintf(o.temp, sizeof o.temp, "%s.tmp", o.name);
  o.reason.clear();
  o.len = 0;
  // Text mode: on Windows a line end is written as CR LF, as the platform's
  // own tools write text.
  o.fp = std::fopen(o.temp, "w");
  if (o.fp == nullptr) {
    fail(o, errno);
    return false;
  }
  return true;
}

void out_write(Out& o, const char* s, size_t n) {
  if (o.len + n > sizeof o.buf) out_drain(o);
  if (n > sizeof o.buf) {
    if (o.reason.empty() && std::fwrite(s, 1, n, o.fp) != n) fail(o, errno);
    return;
  }
  std::memcpy(o.buf + o.len, s, n);
  o.len += n;
}

void out_int(Out& o, int v) {
  char digits[12];
  int k = sizeof digits;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    digits[--k] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) digits[--k] = '-';
  out_write(o, digits + k, sizeof digits - k);
}

bool out_commit(Out& o) {
  out_drain(o);
  if (o.reason.empty() && std::fflush(o.fp) != 0) fail(o, errno);
  if (o.reason.empty() && std::ferror(o.fp)) fail(o, errno);
  int closed = std::fclose(o.fp);
  o.fp = nullptr;
  if (o.reason.empty() && closed != 0) fail(o, errno);
  if (o.reason.empty()) {
    std::error_code ec;
    // Replaces an existing file, on Windows as well.
    std::filesystem::rename(o.temp, o.name, ec);
    if (ec) o.reason = ec.message();
  }
  if (o.reason.empty()) return true;
  discard(o);
  return false;
}
