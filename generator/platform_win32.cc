// The operating system layer on 64-bit Windows, through the C runtime
// (msvcrt) where it serves and the Win32 API where it does not.

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "platform_internal.h"
#include "quote.h"

namespace {

// Names are UTF-8 inside the tool and UTF-16 for the system's wide calls,
// which take every name a file system holds; the ANSI calls turn what the
// code page lacks into "?".
std::wstring wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, &w[0], n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

std::string narrow(const wchar_t* w, int length = -1) {
  int n =
      WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, length, &s[0], n, nullptr, nullptr);
  if (length < 0) s.resize(static_cast<size_t>(n - 1));
  return s;
}

// The system's words for code, from its message table, laid out as a
// message's reason: one line, with no period at its end.
std::string windows_reason(DWORD code) {
  wchar_t text[512];
  DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, text, 512, nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' ||
                   text[n - 1] == L'.' || text[n - 1] == L' '))
    n--;
  if (n == 0) return "error " + std::to_string(code);
  for (DWORD k = 0; k < n; k++)
    if (text[k] == L'\r' || text[k] == L'\n') text[k] = L' ';
  return narrow(text, static_cast<int>(n));
}

// The Windows error behind the errno that a call here last failed with on
// this thread, so that failure_reason says it in the system's own words;
// held where the retries ran out on a file that another program holds.
struct Failure {
  int err = 0;
  DWORD code = 0;  // 0: none known
  bool held = false;
};
thread_local Failure last_failure;

// Sets errno for a failed Win32 call, noting its code. A file still held
// when the retries ran out is EBUSY, whatever the last try said.
void set_errno(DWORD code, bool held = false) {
  errno =
      code == ERROR_DISK_FULL                                        ? ENOSPC
      : code == ERROR_DIRECTORY                                      ? ENOTDIR
      : code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT
      : code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ? EBUSY
      : code == ERROR_ACCESS_DENIED                                     ? EACCES
      : code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS       ? EEXIST
      : code == ERROR_TOO_MANY_OPEN_FILES                               ? EMFILE
                                                                        : EIO;
  if (held) errno = EBUSY;
  last_failure = {errno, code, held};
}

// After a C runtime call that failed, with errno set: the Windows error
// behind it, which msvcrt keeps in _doserrno (0 where there is none, as
// the caller set it before the call), noted as set_errno notes one.
void note_crt_failure() {
  const int err = errno;
  last_failure = {err, static_cast<DWORD>(_doserrno), false};
  errno = err;
}

bool is_console(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::atomic<bool> breaking_reads{false};
HANDLE main_thread = nullptr;

// Ctrl-C and Ctrl-Break are only noted. Closing the console ends the
// process as soon as this returns, so that waits here for the batch to
// finish the case in hand and exit on its own.
BOOL WINAPI on_console_event(DWORD event) {
  bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
                 event == CTRL_SHUTDOWN_EVENT;
  if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  note_interrupt(closing ? SIGTERM : SIGINT);
  if (breaking_reads) CancelSynchronousIo(main_thread);
  if (closing) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

int create_new(const char* name) {
  _doserrno = 0;
  const int fd =
      _wopen(wide(name).c_str(),
             _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) note_crt_failure();
  return fd;
}

// The bytes as they are: a case file's line ends are the run's choice,
// made in the text, not text mode's.
bool write_all(int fd, const char* buf, size_t n) {
  return write_whole(
      buf, n, 0, [fd](const char* from, size_t size, long long) -> long long {
        unsigned chunk =
            size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        _doserrno = 0;
        const int done = _write(fd, from, chunk);
        if (done < 0) note_crt_failure();
        if (done == 0) {
          set_errno(ERROR_DISK_FULL);
          return -1;
        }
        return done;
      });
}

bool close_written(int fd) {
  _doserrno = 0;
  if (_close(fd) == 0) return true;
  note_crt_failure();
  return false;
}

namespace {

// Another program, a virus scanner, an indexer or an editor, may hold a
// file that was just written without letting it be deleted, and mostly
// lets go within a second or two. So a remove or a rename that meets a
// sharing violation, or the access denied that a pending delete gives, is
// tried again, backing off, for about three seconds; then it fails as it
// would have at once. A directory is never retried: it is not held.
constexpr DWORD kHeldFor = 3000;  // milliseconds

bool is_a_directory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD attributes_of(const char* name) {
  return GetFileAttributesW(wide(name).c_str());
}

// Tries attempt on name (renamed to to, or removed or opened when to is
// null) while another program seems to hold it. On failure sets errno:
// EBUSY where the file was still held when the retries ran out, which
// failure_reason says as such; otherwise as the system said it. Access
// denied counts as held only where denied_may_be_held: a remove or a
// rename meets it on a file whose delete is pending, while for a read it
// says that the user may not.
template <class Attempt>
bool retry_while_held(const char* name, const char* to, bool denied_may_be_held,
                      Attempt attempt) {
  DWORD waited = 0;
  for (DWORD pause = 10;; pause = pause < 400 ? 2 * pause : 500) {
    if (attempt()) return true;
    DWORD code = GetLastError();
    DWORD attributes = attributes_of(name);
    // A read-only file is not held: waiting would not change it.
    const DWORD target = to == nullptr ? attributes : attributes_of(to);
    bool held =
        (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         (code == ERROR_ACCESS_DENIED && denied_may_be_held)) &&
        attributes != INVALID_FILE_ATTRIBUTES && !is_a_directory(attributes) &&
        !is_a_directory(target) &&
        (code != ERROR_ACCESS_DENIED || target == INVALID_FILE_ATTRIBUTES ||
         (target & FILE_ATTRIBUTE_READONLY) == 0);
    if (!held || waited >= kHeldFor) {
      set_errno(code, held);
      SetLastError(code);
      return false;
    }
    Sleep(pause);
    waited += pause;
  }
}

// Whether name is a directory, as the words for a failure need.
bool names_a_directory(const std::wstring& name) {
  DWORD a = GetFileAttributesW(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool move_file(const char* from, const char* to, DWORD flags) {
  std::wstring f = wide(from), t = wide(to);
  if (retry_while_held(from, to, true, [&] {
        return MoveFileExW(f.c_str(), t.c_str(), flags) != 0;
      }))
    return true;
  const DWORD code = GetLastError();
  // A folder in a case file's place refuses with "access denied": said as
  // POSIX says it, which is what the user needs to hear.
  if (code == ERROR_ACCESS_DENIED && errno == EACCES && names_a_directory(t))
    errno = EISDIR;
  return false;
}

}  // namespace

bool remove_file(const char* name) {
  std::wstring w = wide(name);
  return retry_while_held(name, nullptr, true,
                          [&] { return DeleteFileW(w.c_str()) != 0; });
}

bool flush_file(int fd) {
  if (FlushFileBuffers(handle_of(fd))) return true;
  set_errno(GetLastError());
  return false;
}

// NTFS journals the names: the files flushed before their renames are
// all there is to make durable.
bool flush_directory() { return true; }

bool remove_own_file(const char* name) {
  const DWORD a = attributes_of(name);
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
      !is_a_directory(a))
    SetFileAttributesW(wide(name).c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  return remove_file(name);
}

bool is_read_only(const char* name) {
  const DWORD a = attributes_of(name);
  return a != INVALID_FILE_ATTRIBUTES && !is_a_directory(a) &&
         (a & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string failure_reason(int err) {
  if (err != last_failure.err || last_failure.code == 0)
    return std::strerror(err);  // no Windows error known behind it
  if (last_failure.held)
    return "another program holds it (a virus scanner, an indexer or an "
           "editor, say), still after three seconds of trying";
  return windows_reason(last_failure.code);
}

bool rename_file(const char* from, const char* to) {
  return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

bool rename_new(const char* from, const char* to) {
  return move_file(from, to, 0);
}

bool change_directory(const char* dir, std::string& reason) {
  const std::wstring w = wide(dir);
  _doserrno = 0;
  if (_wchdir(w.c_str()) == 0) return true;
  const int saved = errno;
  const DWORD code = static_cast<DWORD>(_doserrno);
  // msvcrt says "Invalid argument" of a file given as a folder, which the
  // system calls an invalid directory name.
  DWORD a = GetFileAttributesW(w.c_str());
  reason = a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)
               ? windows_reason(ERROR_DIRECTORY)
           : code != 0 ? windows_reason(code)
                       : std::strerror(saved);
  return false;
}

// A console: _isatty says so of any character device, the null device too.
bool is_terminal(int fd) { return is_console(handle_of(fd)); }

long long regular_file_offset(int fd) {
  HANDLE h = handle_of(fd);
  LARGE_INTEGER at, zero{};
  if (GetFileType(h) != FILE_TYPE_DISK ||
      !SetFilePointerEx(h, zero, &at, FILE_CURRENT))
    return -1;
  return static_cast<long long>(at.QuadPart);
}

namespace {

// A directory's lock is named kernel objects, not a file in it, so that a
// check writes nothing and works in a read-only folder. The names come from
// the folder's volume serial number and file index, which every path to it
// shares. Mutexes, because the system releases them when their owner ends,
// however it ends:
//  - a gate, which a run holds throughout and a check only while it joins;
//  - kCheckSlots slots, of which a check holds one throughout and a run
//    all at once, so that a run and a check keep apart and checks share.
// Mutexes belong to the thread that takes them: the main thread, which
// lives as long as the process.
constexpr DWORD kCheckSlots = MAXIMUM_WAIT_OBJECTS;
constexpr DWORD kGateWait = 500;  // milliseconds, for a check joining

std::wstring lock_prefix(const char* path, std::string& reason) {
  HANDLE dir =
      CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (dir == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(dir, &info)) {
    reason = windows_reason(GetLastError());
    if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
    return std::wstring();
  }
  CloseHandle(dir);
  wchar_t prefix[64];
  swprintf(prefix, 64, L"Global\\generator-%08lx-%08lx%08lx-",
           static_cast<unsigned long>(info.dwVolumeSerialNumber),
           static_cast<unsigned long>(info.nFileIndexHigh),
           static_cast<unsigned long>(info.nFileIndexLow));
  return prefix;
}

// A mutex of the directory's, or nullptr. Access denied means that another
// user's process holds it.
HANDLE lock_object(const std::wstring& prefix, const std::wstring& what) {
  return CreateMutexW(nullptr, FALSE, (prefix + what).c_str());
}

bool taken(DWORD wait, DWORD count = 1) {
  return wait < WAIT_OBJECT_0 + count ||
         (wait >= WAIT_ABANDONED_0 && wait < WAIT_ABANDONED_0 + count);
}

Lock object_failure(std::string& reason) {
  DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED) return Lock::kBusy;
  reason = windows_reason(code);
  return Lock::kFailed;
}

}  // namespace

const wchar_t kRemoteLockName[] = L".generator-run.lock";

void* take_file_lock(const wchar_t* name, bool& busy, std::string& reason) {
  busy = false;
  HANDLE h =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) return h;
  const DWORD code = GetLastError();
  busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
  if (!busy) reason = windows_reason(code);
  return nullptr;
}

namespace {

// Whether the current folder is on another machine: a mapped network
// drive, or reached by a UNC path.
bool folder_is_remote() {
  wchar_t here[MAX_PATH + 1], root[MAX_PATH + 1];
  DWORD got = GetCurrentDirectoryW(MAX_PATH + 1, here);
  if (got == 0 || got > MAX_PATH) return false;
  if (here[0] == L'\\' && here[1] == L'\\') return true;  // \\server\share
  return GetVolumePathNameW(here, root, MAX_PATH + 1) &&
         GetDriveTypeW(root) == DRIVE_REMOTE;
}

}  // namespace

Lock lock_directory(bool exclusive, std::string& reason) {
  return lock_directory_at(".", exclusive, reason);
}

Lock lock_directory_at(const char* path, bool exclusive, std::string& reason) {
  std::wstring prefix = lock_prefix(path, reason);
  if (prefix.empty()) return Lock::kFailed;
  // Named objects are this PC's alone: in a shared folder a run also
  // holds a file lock that the other machines' runs see. A check writes
  // nothing, there too. (A package elsewhere is locked on this PC alone:
  // the file would be an entry of the package.)
  if (std::strcmp(path, ".") == 0 && folder_is_remote()) {
    if (exclusive) {
      bool busy;
      if (take_file_lock(kRemoteLockName, busy, reason) == nullptr)
        return busy ? Lock::kBusy : Lock::kFailed;
    } else {
      // Another machine's run holds the file: a check only looks, opening
      // it where it is and creating nothing.
      HANDLE h = CreateFileW(kRemoteLockName, GENERIC_READ, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
      else if (GetLastError() == ERROR_SHARING_VIOLATION)
        return Lock::kBusy;
    }
  }
  HANDLE gate = lock_object(prefix, L"gate");
  if (gate == nullptr) return object_failure(reason);
  if (!taken(WaitForSingleObject(gate, kGateWait))) {
    CloseHandle(gate);
    return Lock::kBusy;
  }
  HANDLE slots[kCheckSlots];
  DWORD made = 0;
  Lock result = Lock::kTaken;
  bool joined = false;  // a check's slot
  while (made < kCheckSlots && !joined) {
    HANDLE slot = lock_object(prefix, std::to_wstring(made));
    if (slot == nullptr) {
      result = object_failure(reason);
      break;
    }
    slots[made++] = slot;
    joined = !exclusive && taken(WaitForSingleObject(slot, 0));
  }
  if (result == Lock::kTaken && exclusive &&
      !taken(WaitForMultipleObjects(made, slots, TRUE, 0), made))
    result = Lock::kChecking;
  if (result == Lock::kTaken && !exclusive && !joined) {
    result = Lock::kFailed;
    reason = std::to_string(kCheckSlots) +
             " checks are reading it already, as many as can at once";
  }
  // A run keeps the gate and every slot, a check its one slot, open and
  // owned until the process ends.
  DWORD kept = result != Lock::kTaken ? 0 : exclusive ? made : 1;
  for (DWORD k = 0; k + kept < made; k++) CloseHandle(slots[k]);
  if (result != Lock::kTaken || !exclusive) {
    ReleaseMutex(gate);
    CloseHandle(gate);
  }
  return result;
}

const char* refused_file_kind(unsigned long attributes,
                              unsigned long reparse_tag) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (reparse_tag == IO_REPARSE_TAG_SYMLINK)
      return "is a symbolic link, not a regular file";
    if (reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)
      return "is a junction, not a regular file";
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return "is a directory, not a regular file";
  return nullptr;
}

const char* refused_answer_kind(unsigned long attributes,
                                unsigned long reparse_tag) {
  const unsigned long linked =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return (attributes & linked) == linked
             ? refused_file_kind(attributes, reparse_tag)
             : nullptr;
}

// The entry as the directory lists it, which gives a reparse point's tag
// without opening it.
const char* linked_directory(const char* name) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(wide(name).c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  FindClose(h);
  return refused_answer_kind(found.dwFileAttributes, found.dwReserved0);
}

namespace {

// name opened for reading, the reparse point itself where follow is
// false; INVALID_HANDLE_VALUE with the last error set where it cannot be.
HANDLE open_for_reading(const std::wstring& name, bool follow) {
  return CreateFileW(
      name.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
}

}  // namespace

// The file is opened as it stands, a link or a junction not followed, and
// what it is is asked of the handle, not of the name, so that nothing can
// be swapped in between; _wopen would follow a link.
// What is opened is asked what it is, with nothing looked at before: the
// listing's word adds nothing here.
Open open_regular(const char* name, bool, int& fd, long long& size,
                  std::string& reason) {
  const Open opened = open_regular(name, fd, reason);
  if (opened != Open::kOk) return opened;
  size = size_of(fd);
  return Open::kOk;
}

Open open_listed(const char* name, char*, size_t, size_t& got, bool& unasked,
                 int& fd, long long& size, std::string& reason) {
  got = 0;
  unasked = false;  // asked as it is opened, as every file is here
  return open_regular(name, false, fd, size, reason);
}

bool regular_size(int fd, long long& size, std::string& reason) {
  size = size_of(fd);
  if (size >= 0) return true;
  reason = failure_reason(errno);
  return false;
}

Open open_regular(const char* name, int& fd, std::string& reason) {
  const std::wstring w = wide(name);
  HANDLE h = INVALID_HANDLE_VALUE;
  // Once errno is set, with its code kept, so that failure_reason(errno)
  // says even a missing file in the system's words.
  auto failed = [&]() {
    if (errno == ENOENT) {
      reason = "missing";
      return Open::kMissing;
    }
    reason = failure_reason(errno);
    return errno == EMFILE ? Open::kNoDescriptor : Open::kFailed;
  };
  if (!retry_while_held(name, nullptr, false, [&] {
        h = open_for_reading(w, false);
        return h != INVALID_HANDLE_VALUE;
      }))
    return failed();
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag,
                                    sizeof tag)) {
    set_errno(GetLastError());
    CloseHandle(h);
    return failed();
  }
  if (const char* kind =
          refused_file_kind(tag.FileAttributes, tag.ReparseTag)) {
    CloseHandle(h);
    reason = kind;
    return Open::kFailed;
  }
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Not a link: a placeholder of a cloud folder, say, read as its file.
    CloseHandle(h);
    h = open_for_reading(w, true);
    if (h == INVALID_HANDLE_VALUE) {
      set_errno(GetLastError());
      return failed();
    }
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    reason = "is not a regular file";
    return Open::kFailed;
  }
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    int err = errno;
    CloseHandle(h);
    reason = std::strerror(err);  // msvcrt's own table is full: no Win32 code
    return err == EMFILE ? Open::kNoDescriptor : Open::kFailed;
  }
  return Open::kOk;
}

long long directory_size() { return 0; }

bool is_directory(const char* name) {
  int saved = errno;
  DWORD attributes = attributes_of(name);
  errno = saved;
  return is_a_directory(attributes) &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool list_directory(const std::function<void(const char*, bool regular)>& each,
                    std::string& reason) {
  return list_directory([&](const char* name) { each(name, false); }, reason);
}

bool list_directory(const std::function<void(const char*)>& each,
                    std::string& reason) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(L"*", FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // not even "."
    reason = windows_reason(code);
    return false;
  }
  do {
    each(narrow(found.cFileName).c_str());
  } while (FindNextFileW(h, &found));
  DWORD code = GetLastError();
  FindClose(h);
  if (code != ERROR_NO_MORE_FILES) {
    reason = windows_reason(code);
    return false;
  }
  return true;
}

// Ctrl-C at the console ends a read there as if the input had ended, and
// the console's handler thread notes it only a moment later: a read of the
// console that ends so is held for that moment, and returns as interrupted
// if it was.
long read_some(int fd, char* buf, size_t size) {
  unsigned n = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  _doserrno = 0;
  int got = _read(fd, buf, n);
  if (got < 0) note_crt_failure();
  if (got > 0 || !breaking_reads || !is_console(handle_of(fd))) return got;
  for (int waited = 0; interrupt_signal() == 0 && waited < 300; waited += 10)
    Sleep(10);
  if (interrupt_signal() == 0) return got;
  errno = EINTR;
  return -1;
}

void close_fd(int fd) { _close(fd); }

// ReadFile with the offset given, which a handle opened for synchronous
// reading allows too; msvcrt's own position is not used.
long read_at(int fd, char* buf, size_t size, long long offset) {
  DWORD n = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(handle_of(fd), buf, n, &got, &at)) return static_cast<long>(got);
  DWORD code = GetLastError();
  if (code == ERROR_HANDLE_EOF) return 0;
  set_errno(code);
  return -1;
}

long peek_at(int fd, char* buf, size_t size, long long offset) {
  HANDLE h = handle_of(fd);
  LARGE_INTEGER at, zero{};
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) {
    set_errno(GetLastError());
    return -1;
  }
  long got = read_at(fd, buf, size, offset);
  const int saved = errno;
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  errno = saved;
  return got;
}

long long size_of(int fd) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(fd), &size)) return -1;
  return static_cast<long long>(size.QuadPart);
}

bool can_give_back(int) { return false; }

void give_back(int, long long) {}

unsigned spare_descriptors() { return 512; }  // msvcrt's default

// Files are opened as handles here, never as the descriptors of the
// standard streams, and there is no SIGXFSZ. Standard error, unbuffered,
// goes to a console or the null device a byte a write: it is buffered,
// and flushed where a message must show at once and before the summary on
// standard output (msvcrt buffers no stream by the line).
void prepare_process() {
  static const DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                    STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; fd++) {
    HANDLE h = GetStdHandle(kStandard[fd]);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) note_closed_at_start(fd);
  }
  static char messages[1 << 12];
  setvbuf(stderr, messages, _IOFBF, sizeof messages);
}

void catch_interrupts(bool break_reads) {
  static bool installed = false;
  if (!installed) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                    GetCurrentProcess(), &main_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(on_console_event, TRUE);
  }
  installed = true;
  breaking_reads = break_reads;
}

void default_interrupts() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  breaking_reads = false;
}

void catch_ending_signals() {}

void end_by_signal(int) {}

// msvcrt's own parse of the UTF-16 command line, by the rules that the
// narrow argv follows.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                              int glob, void* startup);

std::vector<std::string> command_line(int argc, char** argv) {
  int count = 0;
  wchar_t** args = nullptr;
  wchar_t** env = nullptr;
  int startup = 0;  // _startupinfo: the new handler mode
  if (__wgetmainargs(&count, &args, &env, 0, &startup) < 0 || args == nullptr)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> result;
  for (int i = 0; i < count; i++) result.push_back(narrow(args[i]));
  return result;
}

void put_text(FILE* f, const std::string& text) {
  HANDLE h = handle_of(_fileno(f));
  if (!is_console(h)) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);  // a message shows at once, as at a console
    return;
  }
  std::fflush(f);
  std::wstring w = wide(text.c_str());
  DWORD written;
  WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
}

unsigned long long process_bits() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
         static_cast<unsigned long long>(t.QuadPart);
}

unsigned processor_count() { return std::thread::hardware_concurrency(); }

bool reserve_space(int, uint64_t, uint64_t) { return false; }
bool release_space(int, uint64_t) { return true; }

void place_on_own_processor(std::thread&, unsigned) {}

unsigned process_processor_count() { return processor_count(); }

bool address_space_limited() { return false; }

void place_on_any_processor(std::thread&) {}

bool own_descriptor_table() { return false; }

void* zeroed_pages(size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

int create_new_binary(const char* name) {
  return _wopen(wide(name).c_str(),
                _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

bool write_at(int fd, const char* buf, size_t n, long long offset) {
  return write_whole(
      buf, n, offset,
      [fd](const char* from, size_t size, long long pos) -> long long {
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        DWORD done = 0;
        if (!WriteFile(handle_of(fd), from, chunk, &done, &at)) {
          set_errno(GetLastError());
          return -1;
        }
        return done;
      });
}

bool file_stamp(int fd, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_of(fd), &info)) {
    set_errno(GetLastError());
    return false;
  }
  stamp.device = info.dwVolumeSerialNumber;
  stamp.file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
               info.nFileIndexLow;
  stamp.size = static_cast<long long>(
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) |
      info.nFileSizeLow);
  stamp.modified = info.ftLastWriteTime.dwHighDateTime;
  stamp.modified_part = info.ftLastWriteTime.dwLowDateTime;
  return true;
}

// A directory's mode comes of its parent's permissions on Windows.
bool make_directory(const char* name) {
  if (CreateDirectoryW(wide(name).c_str(), nullptr)) return true;
  set_errno(GetLastError());
  return false;
}

bool remove_directory(const char* name) {
  if (RemoveDirectoryW(wide(name).c_str())) return true;
  const DWORD code = GetLastError();
  set_errno(code);
  if (code == ERROR_DIR_NOT_EMPTY) errno = ENOTEMPTY;
  return false;
}

bool look_at_entry(const char* name, bool& exists, bool& empty_dir,
                   std::string& reason) {
  exists = empty_dir = false;
  const DWORD a = attributes_of(name);
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      return true;
    reason = windows_reason(code);
    return false;
  }
  exists = true;
  if (!is_a_directory(a) || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return true;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW((wide(name) + L"\\*").c_str(), FindExInfoBasic,
                              &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    reason = windows_reason(GetLastError());
    return false;
  }
  empty_dir = true;
  do {
    if (std::wcscmp(found.cFileName, L".") != 0 &&
        std::wcscmp(found.cFileName, L"..") != 0)
      empty_dir = false;
  } while (empty_dir && FindNextFileW(h, &found));
  FindClose(h);
  return true;
}

// MoveFileEx replaces no directory: an empty one in the way is removed
// first, which leaves a moment with nothing named to, never a half tree.
bool rename_directory(const char* from, const char* to) {
  bool exists, empty;
  std::string reason;
  if (look_at_entry(to, exists, empty, reason) && empty &&
      !remove_directory(to))
    return false;
  return move_file(from, to, 0);
}

bool list_entries(const std::string& dir, std::vector<Entry>& entries,
                  std::string& reason) {
  WIN32_FIND_DATAW found;
  HANDLE h =
      FindFirstFileExW(wide((dir + "/*").c_str()).c_str(), FindExInfoBasic,
                       &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    reason = quoted_name(dir) + ": " + windows_reason(GetLastError());
    return false;
  }
  do {
    const std::string name = narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    const DWORD a = found.dwFileAttributes;
    entries.push_back(
        {name, (a & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::kLink
               : (a & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::kDirectory
                                                  : EntryKind::kFile});
  } while (FindNextFileW(h, &found));
  const DWORD code = GetLastError();
  FindClose(h);
  if (code != ERROR_NO_MORE_FILES) {
    reason = quoted_name(dir) + ": " + windows_reason(code);
    return false;
  }
  return true;
}

bool remove_entry(const std::string& name, EntryKind kind,
                  std::string& reason) {
  const std::wstring w = wide(name.c_str());
  SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A link to a folder goes as a folder does, one to a file as a file.
  const bool ok = kind == EntryKind::kDirectory ? RemoveDirectoryW(w.c_str())
                  : kind == EntryKind::kLink
                      ? RemoveDirectoryW(w.c_str()) || DeleteFileW(w.c_str())
                      : DeleteFileW(w.c_str());
  if (ok) return true;
  reason = quoted_name(name) + ": " + windows_reason(GetLastError());
  return false;
}

bool copy_entry(const std::string& from, const std::string& to, EntryKind kind,
                std::string& reason) {
  if (kind != EntryKind::kFile) {
    reason = quoted_name(from) + ": a link, which is not copied here";
    return false;
  }
  if (CopyFileW(wide(from.c_str()).c_str(), wide(to.c_str()).c_str(), TRUE))
    return true;
  reason = quoted_name(to) + ": " + windows_reason(GetLastError());
  return false;
}

bool link_entry(const std::string& from, const std::string& to,
                std::string& reason) {
  if (CreateHardLinkW(wide(to.c_str()).c_str(), wide(from.c_str()).c_str(),
                      nullptr))
    return true;
  reason = quoted_name(to) + ": " + windows_reason(GetLastError());
  return false;
}

void copy_attributes(const std::string&, const std::string&, EntryKind) {}

// The read-only attribute is cleared entry by entry as each is removed.
void make_removable(const char*) {}

bool is_executable(int) { return false; }

void make_executable(const char*) {}

bool exchange_directories(const char*, const char*) {
  errno = ENOSYS;  // no atomic swap of two folders' names here
  return false;
}

namespace {

// name made a full path by the system, "." and ".." resolved, or empty.
std::wstring full_wide_path(const std::wstring& name) {
  DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::wstring();
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(name.c_str(), n, &full[0], nullptr);
  if (n == 0) return std::wstring();
  full.resize(n);
  return full;
}

}  // namespace

bool full_path(const char* name, std::string& path, std::string& reason) {
  std::wstring full = full_wide_path(wide(name));
  if (full.empty()) {
    reason = windows_reason(GetLastError());
    return false;
  }
  path = narrow(full.c_str());
  return true;
}

namespace {

// Whether the directory inner is outer or lies inside it, by their full
// names, letters of either case taken as one, as NTFS takes them.
bool lies_within(const std::wstring& inner, const std::wstring& outer) {
  std::wstring at = full_wide_path(inner);
  std::wstring top = full_wide_path(outer);
  while (!top.empty() && (top.back() == L'\\' || top.back() == L'/'))
    top.pop_back();
  return !top.empty() && at.size() >= top.size() &&
         _wcsnicmp(at.c_str(), top.c_str(), top.size()) == 0 &&
         (at.size() == top.size() || at[top.size()] == L'\\');
}

}  // namespace

bool is_within_current_directory(const std::string& path) {
  return lies_within(wide(path.c_str()), L".");
}

bool current_directory_is_within(const std::string& path) {
  return lies_within(L".", wide(path.c_str()));
}
