// The part of the operating system layer that POSIX and mingw-w64 share.

#include "platform.h"

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform_internal.h"

namespace {

// Lock-free, so a signal handler and the console's handler thread may set
// it.
std::atomic<int> stop_signal{0};

}  // namespace

void note_interrupt(int sig) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, sig);
}

int interrupt_signal() { return stop_signal.load(std::memory_order_relaxed); }

FILE* create_new(const char* name) {
  int fd = open_new(name);
  if (fd < 0) return nullptr;
  FILE* fp = stream_for_writing(fd);
  if (fp == nullptr) {
    int saved = errno;
    close_fd(fd);
    remove_file(name);
    errno = saved;
  }
  return fp;
}

bool is_directory(const char* name) {
  int saved = errno;
  std::error_code ec;
  bool dir =
      std::filesystem::is_directory(std::filesystem::symlink_status(name, ec));
  errno = saved;
  return dir;
}

bool list_directory(std::vector<std::string>& names, std::string& reason) {
  names.clear();
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    names.emplace_back(entry->d_name);
  }
  int saved = errno;
  closedir(dir);
  if (saved != 0) {
    reason = std::strerror(saved);
    return false;
  }
  return true;
}

// splitmix64 over the process's bits and a counter: distinct from call to
// call, and unlikely to repeat between processes.
unsigned long long unique_bits() {
  static unsigned long long state =
      process_bits() ^ static_cast<unsigned long long>(std::time(nullptr)) *
                           0x9E3779B97F4A7C15ULL;
  unsigned long long z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
