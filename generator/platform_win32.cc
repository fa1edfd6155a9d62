// The operating system layer on 64-bit Windows, through the C runtime
// (msvcrt) where it serves and the Win32 API where it does not.

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform.h"
#include "platform_internal.h"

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

std::string not_regular(unsigned mode) {
  if (S_ISDIR(mode)) return "is a directory, not a regular file";
  return "is not a regular file";
}

// Ctrl-C and Ctrl-Break are only noted. Closing the console ends the
// process as soon as this returns, so that waits here for the batch to
// finish the case in hand and exit on its own.
BOOL WINAPI on_console_event(DWORD event) {
  bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
                 event == CTRL_SHUTDOWN_EVENT;
  if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  note_interrupt(closing ? SIGTERM : SIGINT);
  if (closing) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// Text mode: a line end is written as CR LF, as the platform's own tools
// write text.
int open_new(const char* name) {
  return _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

FILE* stream_for_writing(int fd) { return _fdopen(fd, "w"); }

namespace {

// Another program, a virus scanner, an indexer or an editor, may hold a
// file that was just written without letting it be deleted, and mostly
// lets go within a second or two. So a remove or a rename that meets a
// sharing violation, or the access denied that a pending delete gives, is
// tried again, backing off, for about three seconds; then it fails as it
// would have at once. A directory is never retried: it is not held.
constexpr DWORD kHeldFor = 3000;  // milliseconds

bool is_a_directory(const char* name) {
  DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Tries attempt on name (renamed to to, or removed when to is null) while
// another program seems to hold it.
template <class Attempt>
bool retry_while_held(const char* name, const char* to, Attempt attempt) {
  DWORD waited = 0;
  for (DWORD pause = 10;; pause = pause < 400 ? 2 * pause : 500) {
    if (attempt()) return true;
    DWORD code = GetLastError();
    bool held = (code == ERROR_SHARING_VIOLATION ||
                 code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED) &&
                GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES &&
                !is_a_directory(name) && (to == nullptr || !is_a_directory(to));
    if (!held || waited >= kHeldFor) {
      SetLastError(code);
      return false;
    }
    Sleep(pause);
    waited += pause;
  }
}

void set_errno(DWORD code) {
  errno = code == ERROR_DISK_FULL ? ENOSPC
          : code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
              ? ENOENT
          : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                  code == ERROR_LOCK_VIOLATION
              ? EACCES
          : code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? EEXIST
                                                                      : EIO;
}

bool move_file(const char* from, const char* to, DWORD flags) {
  if (retry_while_held(from, to, [&] { return MoveFileExA(from, to, flags); }))
    return true;
  set_errno(GetLastError());
  return false;
}

}  // namespace

bool remove_file(const char* name) {
  if (retry_while_held(name, nullptr, [&] { return DeleteFileA(name) != 0; }))
    return true;
  set_errno(GetLastError());
  return false;
}

bool rename_file(const char* from, const char* to) {
  return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

bool rename_new(const char* from, const char* to) {
  return move_file(from, to, 0);
}

bool change_directory(const char* dir, std::string& reason) {
  if (_chdir(dir) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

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
    int err = errno;
    reason = std::strerror(err);
    return err == EMFILE ? Open::kNoDescriptor : Open::kFailed;
  }
  return Open::kOk;
}

long read_some(int fd, char* buf, size_t size) {
  unsigned n = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return _read(fd, buf, n);
}

void close_fd(int fd) { _close(fd); }

bool can_give_back(int) { return false; }

void give_back(int, long long) {}

unsigned spare_descriptors() { return 512; }  // msvcrt's default

// Files are opened as handles here, never as the descriptors of the
// standard streams, and there is no SIGXFSZ.
void prepare_process() {}

void catch_interrupts() { SetConsoleCtrlHandler(on_console_event, TRUE); }

unsigned long long process_bits() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
         static_cast<unsigned long long>(t.QuadPart);
}

unsigned processor_count() { return std::thread::hardware_concurrency(); }
