// The operating system layer on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#ifdef __linux__
#include <sched.h>
#endif

#include "platform.h"
#include "platform_internal.h"
#include "quote.h"

namespace {

std::string not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory, not a regular file";
  if (S_ISLNK(mode)) return "is a symbolic link, not a regular file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

void on_signal(int sig) { note_interrupt(sig); }

}  // namespace

int create_new(const char* name) {
  return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool write_all(int fd, const char* buf, size_t n) {
  return write_whole(buf, n, 0, [fd](const char* from, size_t size, long long) {
    return static_cast<long long>(write(fd, from, size));
  });
}

bool reserve_space(int fd, uint64_t from, uint64_t count) {
#ifdef __linux__
  constexpr long kExt4 = 0xEF53;  // EXT4_SUPER_MAGIC, ext2 and ext3 too
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0 || fs.f_type != kExt4) return false;
  (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                  static_cast<off_t>(count));  // a hint
  return true;
#else
  (void)fd, (void)from, (void)count;
  return false;
#endif
}

// A truncation to the size the file has already frees the blocks kept
// past its end.
bool release_space(int fd, uint64_t size) {
  for (;;) {
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// EINTR from close says nothing of the data, and the descriptor is closed
// all the same on Linux.
bool close_written(int fd) { return close(fd) == 0 || errno == EINTR; }

bool remove_file(const char* name) { return unlink(name) == 0; }

bool rename_file(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

// renameat2 refuses to replace where the file system allows it; elsewhere
// the name is looked up first, which the directory's lock makes safe from
// another run.
bool rename_new(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  struct stat st;
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from, to) == 0;
}

bool change_directory(const char* dir, std::string& reason) {
  if (chdir(dir) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

bool remove_own_file(const char* name) { return remove_file(name); }

bool flush_file(int fd) {
#ifdef __linux__
  (void)fd;
  return true;
#else
  return fsync(fd) == 0;
#endif
}

bool flush_directory() {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
#ifdef __linux__
  bool done = syncfs(fd) == 0;
#else
  bool done = fsync(fd) == 0;
#endif
  int saved = errno;
  close(fd);
  errno = saved;
  return done;
}

bool is_read_only(const char*) { return false; }

std::string failure_reason(int err) { return std::strerror(err); }

bool is_terminal(int fd) { return isatty(fd) != 0; }

long long regular_file_offset(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(lseek(fd, 0, SEEK_CUR));
}

const char* linked_directory(const char*) { return nullptr; }

long long directory_size() {
  struct stat st;
  return stat(".", &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

bool is_directory(const char* name) {
  int saved = errno;
  struct stat st;
  bool dir = lstat(name, &st) == 0 && S_ISDIR(st.st_mode);
  errno = saved;
  return dir;
}

bool list_directory(const std::function<void(const char*)>& each,
                    std::string& reason) {
  return list_directory([&](const char* name, bool) { each(name); }, reason);
}

bool list_directory(const std::function<void(const char*, bool regular)>& each,
                    std::string& reason) {
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    each(entry->d_name, entry->d_type == DT_REG);
  }
  int saved = errno;
  closedir(dir);
  if (saved != 0) {
    reason = std::strerror(saved);
    return false;
  }
  return true;
}

std::vector<std::string> command_line(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void put_text(FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
}

// flock on the directory itself: no lock file, and the kernel drops the
// lock with the last descriptor, which process exit closes.
Lock lock_directory(bool exclusive, std::string& reason) {
  return lock_directory_at(".", exclusive, reason);
}

Lock lock_directory_at(const char* path, bool exclusive, std::string& reason) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return Lock::kFailed;
  }
  while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    // Held: by checks alone if it can still be shared.
    bool checking =
        saved == EWOULDBLOCK && exclusive && flock(fd, LOCK_SH | LOCK_NB) == 0;
    close(fd);
    if (checking) return Lock::kChecking;
    if (saved == EWOULDBLOCK) return Lock::kBusy;
    reason = std::strerror(saved);
    return Lock::kFailed;
  }
  return Lock::kTaken;  // the descriptor stays open until exit
}

Open open_regular(const char* name, int& fd, std::string& reason) {
  long long size;
  return open_regular(name, false, fd, size, reason);
}

Open open_regular(const char* name, bool listed_regular, int& fd,
                  long long& size, std::string& reason) {
  struct stat st;
  // Not opened unless it is a regular file: opening a device can do
  // something. The listing's word for it saves the look.
  if (!listed_regular) {
    if (lstat(name, &st) != 0) {
      reason = errno == ENOENT ? "missing" : std::strerror(errno);
      return errno == ENOENT ? Open::kMissing : Open::kFailed;
    }
    if (!S_ISREG(st.st_mode)) {
      reason = not_regular(st.st_mode);
      return Open::kFailed;
    }
  }
  // O_NONBLOCK: should the name have become a FIFO since, opening it
  // returns at once instead of waiting for a writer; fstat then says so.
  // O_NOFOLLOW: nor is a link that has taken its place followed.
  fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) {
      reason = "missing";
      return Open::kMissing;
    }
    reason = err == ELOOP ? not_regular(S_IFLNK) : std::strerror(err);
    return err == EMFILE || err == ENFILE ? Open::kNoDescriptor : Open::kFailed;
  }
  if (!regular_size(fd, size, reason)) {
    close(fd);
    return Open::kFailed;
  }
  return Open::kOk;
}

Open open_listed(const char* name, char* head, size_t cap, size_t& got,
                 bool& unasked, int& fd, long long& size, std::string& reason) {
  got = 0;
  unasked = false;
  fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  // Not opened: open_regular looks again and says why in its own words.
  if (fd < 0) return open_regular(name, false, fd, size, reason);
  const long n = read_at(fd, head, cap, 0);
  const int saved = errno;
  // A block device reads whole sectors of 512 bytes: a short read of that
  // size is asked too, as it could be one holding a case's text.
  if (n > 0 && static_cast<size_t>(n) < cap && n % 512 != 0) {
    got = static_cast<size_t>(n);
    size = n;
    unasked = true;
    return Open::kOk;
  }
  // Failed (a FIFO's or a directory's read at an offset does), empty (as
  // the null device reads) or full (as /dev/zero reads): asked after all.
  const bool regular = regular_size(fd, size, reason);
  if (!regular || n < 0) {
    if (regular) reason = std::strerror(saved);
    close(fd);
    return Open::kFailed;
  }
  got = static_cast<size_t>(n);
  return Open::kOk;
}

bool regular_size(int fd, long long& size, std::string& reason) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = not_regular(st.st_mode);
    return false;
  }
  size = static_cast<long long>(st.st_size);
  return true;
}

long read_some(int fd, char* buf, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    if (interrupt_signal() != 0) return -1;  // errno is EINTR
  }
}

void close_fd(int fd) { close(fd); }

long read_at(int fd, char* buf, size_t size, long long offset) {
  for (;;) {
    ssize_t n = pread(fd, buf, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    if (interrupt_signal() != 0) return -1;  // errno is EINTR
  }
}

long peek_at(int fd, char* buf, size_t size, long long offset) {
  return read_at(fd, buf, size, offset);  // pread moves no offset
}

long long size_of(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

unsigned spare_descriptors() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 1u << 20;
  int lowest = fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (lowest < 0) return 0;
  close(lowest);
  return limit.rlim_cur > static_cast<rlim_t>(lowest)
             ? static_cast<unsigned>(limit.rlim_cur - lowest)
             : 0;
}

bool can_give_back(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void give_back(int fd, long long count) {
  lseek(fd, static_cast<off_t>(-count), SEEK_CUR);
}

bool address_space_limited() {
  struct rlimit space;
  return getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
}

void prepare_process() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    note_closed_at_start(fd);
    // The lowest free descriptor is fd itself.
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
  signal(SIGXFSZ, SIG_IGN);
#ifdef __GLIBC__
  // glibc gives each thread that allocates an arena of its own, and keeps
  // 64 MB of address space for each, used or not: under a limit on the
  // address space (ulimit -v) those alone fill it, and an export's large
  // files find no room for their pieces. There the threads share two.
  if (address_space_limited()) mallopt(M_ARENA_MAX, 2);
#endif
  // Unbuffered, standard error has each message formatted through a buffer
  // on the stack, 8 kB in glibc, which a small stack limit cannot spare;
  // line by line through a buffer of its own, the messages come out as
  // soon as they are whole all the same.
  static char messages[BUFSIZ];
  setvbuf(stderr, messages, _IOLBF, sizeof messages);
}

namespace {
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction first_actions[3];  // what each did before, once caught
bool caught[3];
}  // namespace

// Without SA_RESTART while the batch is read, so that a read waiting at a
// terminal returns; with it after, so that no other call is cut short. A
// signal ignored from the start stays ignored, as nohup and a shell's
// background jobs ask.

void catch_interrupts(bool break_reads) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = break_reads ? 0 : SA_RESTART;
  for (int k = 0; k < 3; k++) {
    if (!caught[k]) {
      if (sigaction(kStopSignals[k], nullptr, &first_actions[k]) != 0 ||
          first_actions[k].sa_handler == SIG_IGN)
        continue;
      caught[k] = true;
    }
    sigaction(kStopSignals[k], &sa, nullptr);
  }
}

namespace {

// The signals besides those three whose default ends the process, that a
// user, a pipe or a limit may send: not the faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL), which a handler that returns would only meet again.
constexpr int kEndingSignals[] = {
    SIGPIPE,   SIGQUIT, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
    SIGUSR1,   SIGUSR2, SIGTRAP, SIGSYS,  SIGABRT,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
struct sigaction ending_first[NSIG];
bool ending_caught[NSIG];

template <typename Each>
void each_ending_signal(Each each) {
  for (int sig : kEndingSignals) each(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) each(sig);
#endif
}

}  // namespace

void default_interrupts() {
  for (int k = 0; k < 3; k++)
    if (caught[k]) sigaction(kStopSignals[k], &first_actions[k], nullptr);
  each_ending_signal([](int sig) {
    if (sig > 0 && sig < NSIG && ending_caught[sig])
      sigaction(sig, &ending_first[sig], nullptr);
  });
}

void catch_ending_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  each_ending_signal([&sa](int sig) {
    if (sig <= 0 || sig >= NSIG) return;
    if (!ending_caught[sig]) {
      if (sigaction(sig, nullptr, &ending_first[sig]) != 0 ||
          ending_first[sig].sa_handler == SIG_IGN)
        return;
      ending_caught[sig] = true;
    }
    sigaction(sig, &sa, nullptr);
  });
}

void end_by_signal(int sig) {
  if (sig <= 0 || sig >= NSIG || !ending_caught[sig]) return;
  std::fflush(nullptr);
  struct rlimit core;
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
}

unsigned long long process_bits() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (static_cast<unsigned long long>(getpid()) << 32) ^
         static_cast<unsigned long long>(t.tv_nsec) ^
         (static_cast<unsigned long long>(t.tv_sec) << 20);
}

#ifdef __linux__
namespace {

// The processors this thread may run on, and the one it is on, where
// there are two or more of them.
bool processors_here(cpu_set_t& set, int& here) {
  here = sched_getcpu();
  return here >= 0 && sched_getaffinity(0, sizeof set, &set) == 0 &&
         CPU_COUNT(&set) >= 2 && here < CPU_SETSIZE && CPU_ISSET(here, &set);
}

}  // namespace
#endif

void place_on_own_processor(std::thread& t, unsigned k) {
#ifdef __linux__
  cpu_set_t set;
  int here;
  if (!processors_here(set, here)) return;
  int skip = static_cast<int>(k % static_cast<unsigned>(CPU_COUNT(&set) - 1));
  for (int step = 1; step < CPU_SETSIZE; step++) {
    const int c = (here + step) % CPU_SETSIZE;
    if (!CPU_ISSET(c, &set) || skip-- > 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(c, &one);
    pthread_setaffinity_np(t.native_handle(), sizeof one, &one);  // a hint
    return;
  }
#else
  (void)t;
  (void)k;
#endif
}

#ifdef __linux__
namespace {

// The process's first thread's mask, which no worker changes.
bool process_processors(cpu_set_t& set) {
  return sched_getaffinity(getpid(), sizeof set, &set) == 0;
}

}  // namespace
#endif

unsigned process_processor_count() {
#ifdef __linux__
  cpu_set_t set;
  if (process_processors(set)) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return processor_count();
}

void place_on_any_processor(std::thread& t) {
#ifdef __linux__
  cpu_set_t set;
  if (process_processors(set))
    pthread_setaffinity_np(t.native_handle(), sizeof set, &set);  // a hint
#else
  (void)t;
#endif
}

#if defined(__SANITIZE_THREAD__)
#define GENERATOR_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GENERATOR_UNDER_TSAN 1
#endif
#endif

bool own_descriptor_table() {
#if defined(GENERATOR_UNDER_TSAN)
  // ThreadSanitizer takes a descriptor's number to name one file in the
  // whole process, and would call the same number on two threads with
  // tables of their own a race. Under it the table stays the process's,
  // and the thread keeps to what a table of its own allows all the same,
  // where ThreadSanitizer sees that it does.
  return true;
#elif defined(__linux__)
  return unshare(CLONE_FILES) == 0;
#else
  return false;
#endif
}

void* zeroed_pages(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

unsigned processor_count() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

int create_new_binary(const char* name) { return create_new(name); }

bool write_at(int fd, const char* buf, size_t n, long long offset) {
  return write_whole(buf, n, offset,
                     [fd](const char* from, size_t size, long long at) {
                       return static_cast<long long>(
                           pwrite(fd, from, size, static_cast<off_t>(at)));
                     });
}

bool file_stamp(int fd, FileStamp& stamp) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  stamp.device = static_cast<unsigned long long>(st.st_dev);
  stamp.file = static_cast<unsigned long long>(st.st_ino);
  stamp.size = static_cast<long long>(st.st_size);
#ifdef __APPLE__
  stamp.modified = static_cast<long long>(st.st_mtimespec.tv_sec);
  stamp.modified_part = static_cast<long long>(st.st_mtimespec.tv_nsec);
#else
  stamp.modified = static_cast<long long>(st.st_mtim.tv_sec);
  stamp.modified_part = static_cast<long long>(st.st_mtim.tv_nsec);
#endif
  return true;
}

bool make_directory(const char* name) { return mkdir(name, 0777) == 0; }

bool remove_directory(const char* name) { return rmdir(name) == 0; }

bool look_at_entry(const char* name, bool& exists, bool& empty_dir,
                   std::string& reason) {
  struct stat st;
  exists = empty_dir = false;
  if (lstat(name, &st) != 0) {
    if (errno == ENOENT) return true;
    reason = std::strerror(errno);
    return false;
  }
  exists = true;
  if (!S_ISDIR(st.st_mode)) return true;
  DIR* dir = opendir(name);
  if (dir == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  empty_dir = true;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0)
      empty_dir = false;
  }
  int saved = errno;
  closedir(dir);
  if (saved != 0) {
    reason = std::strerror(saved);
    return false;
  }
  return true;
}

// rename(2) replaces an empty directory in one step, and refuses one that
// holds anything, or anything but a directory.
bool rename_directory(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

namespace {

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

}  // namespace

bool list_entries(const std::string& dir, std::vector<Entry>& entries,
                  std::string& reason) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    reason = quoted_name(dir) + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
    errno = 0;
  }
  const int listed = errno;
  closedir(d);
  if (listed != 0) {
    reason = quoted_name(dir) + ": " + std::strerror(listed);
    return false;
  }
  for (const std::string& name : names) {
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) != 0) {
      reason = quoted_name(dir + "/" + name) + ": " + std::strerror(errno);
      return false;
    }
    entries.push_back({name, kind_of(st.st_mode)});
  }
  return true;
}

bool remove_entry(const std::string& name, EntryKind kind,
                  std::string& reason) {
  if ((kind == EntryKind::kDirectory ? rmdir(name.c_str())
                                     : unlink(name.c_str())) == 0)
    return true;
  reason = quoted_name(name) + ": " + std::strerror(errno);
  return false;
}

bool copy_entry(const std::string& from, const std::string& to, EntryKind kind,
                std::string& reason) {
  if (kind == EntryKind::kLink) {
    std::vector<char> target(4096);
    for (;;) {
      const ssize_t n = readlink(from.c_str(), target.data(), target.size());
      if (n < 0) {
        reason = quoted_name(from) + ": " + std::strerror(errno);
        return false;
      }
      if (static_cast<size_t>(n) < target.size()) {
        target.resize(static_cast<size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    target.push_back('\0');
    if (symlink(target.data(), to.c_str()) == 0) return true;
    reason = quoted_name(to) + ": " + std::strerror(errno);
    return false;
  }
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) {
    reason = quoted_name(from) + ": " + std::strerror(errno);
    return false;
  }
  const int out = create_new_binary(to.c_str());
  bool ok = out >= 0;
  std::string failed = to;
  std::vector<char> buf(1 << 16);
  while (ok) {
    const long n = read_some(in, buf.data(), buf.size());
    if (n <= 0) {
      if (n < 0) failed = from;
      ok = n == 0;
      break;
    }
    ok = write_all(out, buf.data(), static_cast<size_t>(n));
  }
  int saved = errno;
  close(in);
  if (out >= 0 && !close_written(out) && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) reason = quoted_name(failed) + ": " + std::strerror(saved);
  return ok;
}

bool link_entry(const std::string& from, const std::string& to,
                std::string& reason) {
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return true;
  reason = quoted_name(to) + ": " + std::strerror(errno);
  return false;
}

void copy_attributes(const std::string& from, const std::string& to,
                     EntryKind kind) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return;
  if (kind != EntryKind::kLink) chmod(to.c_str(), st.st_mode & 07777);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void make_removable(const char* dir) {
  struct stat st;
  if (lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
      (st.st_mode & S_IRWXU) != S_IRWXU)
    chmod(dir, (st.st_mode & 07777) | S_IRWXU);
}

bool is_executable(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

void make_executable(const char* name) {
  struct stat st;
  if (stat(name, &st) != 0) return;
  // Executable by whoever may read it.
  const mode_t reads = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  chmod(name, (st.st_mode & 07777) | (reads >> 2));
}

bool exchange_directories(const char* a, const char* b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0;
#else
  (void)a;
  (void)b;
  errno = ENOSYS;
  return false;
#endif
}

bool full_path(const char* name, std::string& path, std::string& reason) {
  if (name[0] == '/') {
    path = name;
    return true;
  }
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) {
    reason = errno == ERANGE || errno == ENAMETOOLONG
                 ? "its path is longer than " + std::to_string(sizeof here) +
                       " bytes"
                 : std::strerror(errno);
    return false;
  }
  path = std::string(here) + "/" + name;
  return true;
}

namespace {

// Whether the directory inner is outer or lies inside it: up from inner
// through "..", which goes where the system goes, links and all, until
// the root, whose ".." is itself.
bool lies_within(const std::string& inner, const std::string& outer) {
  struct stat top, at, up;
  if (stat(outer.c_str(), &top) != 0 || stat(inner.c_str(), &at) != 0)
    return false;
  std::string p = inner;
  for (;;) {
    if (at.st_dev == top.st_dev && at.st_ino == top.st_ino) return true;
    p += "/..";
    if (stat(p.c_str(), &up) != 0 ||
        (up.st_dev == at.st_dev && up.st_ino == at.st_ino))
      return false;
    at = up;
  }
}

}  // namespace

bool is_within_current_directory(const std::string& path) {
  return lies_within(path, ".");
}

bool current_directory_is_within(const std::string& path) {
  return lies_within(".", path);
}
