#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif
#include <thread>

namespace {

// Lock-free, so a signal handler and the console's handler thread may set
// it.
std::atomic<int> stop_signal{0};

const char* kind_of(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
#ifndef _WIN32
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
#endif
  return "not a regular file";
}

std::string not_regular(unsigned mode) {
  std::string kind = kind_of(mode);
  return kind[0] == 'n' ? "is " + kind : "is " + kind + ", not a regular file";
}

}  // namespace

#ifdef _WIN32

namespace {

std::string windows_reason(DWORD code) {
  char text[256];
  DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' ||
                   text[n - 1] == '.' || text[n - 1] == ' '))
    n--;
  if (n == 0) return "error " + std::to_string(code);
  return std::string(text, n);
}

// Ctrl-C and Ctrl-Break are only noted. Closing the console ends the
// process as soon as this returns, so that waits here for the batch to
// finish the case in hand and exit on its own.
BOOL WINAPI on_console_event(DWORD event) {
  bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
                 event == CTRL_SHUTDOWN_EVENT;
  if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  int none = 0;
  stop_signal.compare_exchange_strong(none, closing ? SIGTERM : SIGINT);
  if (closing) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

FILE* create_new(const char* name) {
  int fd = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* fp = _fdopen(fd, "w");
  if (fp == nullptr) {
    int saved = errno;
    _close(fd);
    _unlink(name);
    errno = saved;
  }
  return fp;
}

bool remove_file(const char* name) { return _unlink(name) == 0; }

bool rename_file(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  DWORD code = GetLastError();
  errno = code == ERROR_DISK_FULL           ? ENOSPC
          : code == ERROR_ACCESS_DENIED     ? EACCES
          : code == ERROR_FILE_NOT_FOUND    ? ENOENT
          : code == ERROR_SHARING_VIOLATION ? EBUSY
                                            : EIO;
  return false;
}

// A hidden lock file that no other handle may share for writing, deleted by
// the system when the last handle to it closes, which process exit does.
// --check shares it for reading with other checks.
Lock lock_directory(bool exclusive, std::string& reason) {
  DWORD access =
      exclusive ? GENERIC_READ | GENERIC_WRITE | DELETE : GENERIC_READ | DELETE;
  DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE h =
      CreateFileA(".generator.lock", access, share, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) return Lock::kTaken;  // held until exit
  DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
    return Lock::kBusy;
  reason = windows_reason(code);
  return Lock::kFailed;
}

Open open_regular(const char* name, int& fd, std::string& reason) {
  struct _stat64 st;
  if (_stat64(name, &st) != 0) {
    reason = errno == ENOENT ? "missing" : std::strerror(errno);
    return errno == ENOENT ? Open::kMissing : Open::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = not_regular(st.st_mode);
    return Open::kFailed;
  }
  fd = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    reason = std::strerror(errno);
    return Open::kFailed;
  }
  return Open::kOk;
}

long read_some(int fd, char* buf, size_t size) {
  unsigned n = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return _read(fd, buf, n);
}

void close_fd(int fd) { _close(fd); }

void catch_interrupts() { SetConsoleCtrlHandler(on_console_event, TRUE); }

namespace {
unsigned long long process_bits() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
         static_cast<unsigned long long>(t.QuadPart);
}
}  // namespace

#else  // POSIX

namespace {

void on_signal(int sig) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, sig);
}

}  // namespace

FILE* create_new(const char* name) {
  int fd =
      open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "w");
  if (fp == nullptr) {
    int saved = errno;
    close(fd);
    unlink(name);
    errno = saved;
  }
  return fp;
}

bool remove_file(const char* name) { return unlink(name) == 0; }

bool rename_file(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

// flock on the directory itself: no lock file, and the kernel drops the
// lock with the last descriptor, which process exit closes.
Lock lock_directory(bool exclusive, std::string& reason) {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return Lock::kFailed;
  }
  while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    close(fd);
    if (saved == EWOULDBLOCK) return Lock::kBusy;
    reason = std::strerror(saved);
    return Lock::kFailed;
  }
  return Lock::kTaken;  // the descriptor stays open until exit
}

Open open_regular(const char* name, int& fd, std::string& reason) {
  struct stat st;
  if (stat(name, &st) != 0) {
    reason = errno == ENOENT ? "missing" : std::strerror(errno);
    return errno == ENOENT ? Open::kMissing : Open::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = not_regular(st.st_mode);
    return Open::kFailed;
  }
  // O_NONBLOCK: should the name have become a FIFO since, opening it
  // returns at once instead of waiting for a writer; fstat then says so.
  fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return Open::kFailed;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = not_regular(st.st_mode);
    close(fd);
    return Open::kFailed;
  }
  return Open::kOk;
}

long read_some(int fd, char* buf, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

void close_fd(int fd) { close(fd); }

void catch_interrupts() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

namespace {
unsigned long long process_bits() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (static_cast<unsigned long long>(getpid()) << 32) ^
         static_cast<unsigned long long>(t.tv_nsec) ^
         (static_cast<unsigned long long>(t.tv_sec) << 20);
}
}  // namespace

#endif

bool is_directory(const char* name) {
  int saved = errno;
  std::error_code ec;
  bool dir =
      std::filesystem::is_directory(std::filesystem::symlink_status(name, ec));
  errno = saved;
  return dir;
}

bool change_directory(const char* dir, std::string& reason) {
#ifdef _WIN32
  if (_chdir(dir) == 0) return true;
#else
  if (chdir(dir) == 0) return true;
#endif
  reason = std::strerror(errno);
  return false;
}

bool is_terminal(int fd) {
#ifdef _WIN32
  return _isatty(fd) != 0;
#else
  return isatty(fd) != 0;
#endif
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

int interrupt_signal() { return stop_signal.load(std::memory_order_relaxed); }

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

unsigned processor_count() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}
