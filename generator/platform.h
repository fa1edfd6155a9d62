#ifndef GENERATOR_PLATFORM_H_
#define GENERATOR_PLATFORM_H_

// The few operating system calls that the standard library does not offer
// safely: creating a file that must not exist yet, locking the current
// directory, listing it, opening only regular files, and catching the
// signals that ask a run to stop. platform.cc holds what POSIX and Windows
// share; platform_posix.cc and platform_win32.cc the rest, one of them in
// a build.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Creates name for writing, failing with EEXIST when any entry of that
// name exists, be it a file, a link (even a dangling one) or a FIFO, so
// that nothing but a new regular file is ever written. In binary mode on
// Windows too: the bytes go to the file as they are. Returns a descriptor,
// or -1 with errno set.
int create_new(const char* name);

// Writes the n bytes at buf to fd, the whole of them, with no buffering of
// its own. Returns false with errno set.
bool write_all(int fd, const char* buf, size_t n);

// Sets aside disk space for the count bytes of fd from `from` on, without
// changing what the file holds or its size. Only on Linux, and only on
// ext4 (fallocate with FALLOC_FL_KEEP_SIZE), where a write into space set
// aside skips the search for blocks at every page (a run's large file took
// 0.65 of the time, an export of large files about a fifth less); on tmpfs
// the space set aside is zeroed first, which cost more than it saved.
// Returns whether space may have been set aside, in whole or in part: a
// file system short of room may keep what it found.
bool reserve_space(int fd, uint64_t from, uint64_t count);

// Gives back the space that reserve_space set aside past size, the file's
// size. Returns false with errno set.
bool release_space(int fd, uint64_t size);

// Closes fd, which was written; false with errno set when the system says
// that what was written did not all reach the file.
bool close_written(int fd);

// Removes the file name; never a directory. Returns false with errno set.
bool remove_file(const char* name);

// For --sync, what makes a set durable against a power loss. flush_file
// makes the written file fd durable before it is renamed, where the
// system needs that (Windows: FlushFileBuffers; elsewhere but Linux:
// fsync; on Linux nothing, flush_directory covers it). flush_directory
// then makes the current directory's files and names durable (Linux:
// syncfs on it, one call however many files; elsewhere fsync of the
// directory; on Windows nothing more). Each returns false with errno set.
bool flush_file(int fd);
bool flush_directory();

// Removes a file this tool wrote or moved aside itself, read-only or not:
// on Windows, where a read-only file cannot be removed, the attribute is
// cleared first, on that file alone, never on one of the user's.
bool remove_own_file(const char* name);

// Whether name is a file that cannot be replaced for being read-only: on
// Windows, its read-only attribute; never on POSIX, where replacing a file
// asks nothing of the file itself.
bool is_read_only(const char* name);

// The words for a failure with errno err: the system's, but on Windows
// for a file another program holds (EBUSY there), which says so.
std::string failure_reason(int err);

// Whether name is a directory itself, not a link to one. Keeps errno.
bool is_directory(const char* name);

// The size the system gives the current directory, which on most POSIX
// file systems grows with its entries; 0 where it says none (Windows).
long long directory_size();

// Why name, on Windows a directory link or a junction, may not take a case
// answer file's place: moved aside, it could not be removed as a file, and
// every later run would stop at it. nullptr for anything else, and always
// on POSIX, where a link to a directory is moved aside and removed as the
// link it is, the directory untouched.
const char* linked_directory(const char* name);

// Makes dir the current directory. Returns false with reason set.
bool change_directory(const char* dir, std::string& reason);

// How messages name the current directory: dir, as given to name_directory
// once the tool has moved there (-C), or "the current directory".
void name_directory(const char* dir);
const std::string& directory_said();
// The path of name, a file in the current directory, from where the tool
// started: "DIR/name" once it has moved to DIR, name itself before that
// or where it is a full path.
std::string path_from_start(const std::string& name);

// Whether fd is a terminal.
bool is_terminal(int fd);

// Where fd stands in a regular file, or -1 when fd is anything else: a
// pipe, a terminal, a socket, a device.
long long regular_file_offset(int fd);

// The command line's arguments as UTF-8: on Windows taken as the UTF-16
// the system holds, so that a name outside the ANSI code page comes
// through as it was typed. Every name handed to the functions here is
// UTF-8 there, and goes to the system's wide-character calls.
std::vector<std::string> command_line(int argc, char** argv);

// Writes text, UTF-8, to f; where f is a Windows console, through the
// console's wide-character call, so that any name in a message shows as
// written.
void put_text(FILE* f, const std::string& text);

// Renames from to to, replacing a file named to. Returns false with errno
// set.
bool rename_file(const char* from, const char* to);

// Renames from to to only if nothing is named to; fails with EEXIST
// otherwise. Returns false with errno set.
bool rename_new(const char* from, const char* to);

// The lock that keeps two runs from writing case files into one directory
// at once. The operating system drops it when the process ends, however it
// ends, so a killed run leaves no stale lock. A run takes it exclusively;
// --check takes it shared.
// A run refused says which holds it: another run (kBusy) or a check.
enum class Lock { kTaken, kBusy, kChecking, kFailed };
Lock lock_directory(bool exclusive, std::string& reason);

// The same lock on the directory path, which an export into a package
// takes on the package, so that two exports there keep apart.
Lock lock_directory_at(const char* path, bool exclusive, std::string& reason);

// Calls each(name) for every name in the current directory, as it is
// listed, so that a caller keeps only what it needs of a large directory.
// Returns false with reason set when it cannot be listed.
bool list_directory(const std::function<void(const char*)>& each,
                    std::string& reason);

// The same, with whether the listing itself says that the entry is a
// regular file (on Windows it never says: false).
bool list_directory(const std::function<void(const char*, bool regular)>& each,
                    std::string& reason);

// Puts the names in the current directory into names. Returns false with
// reason set when it cannot be listed.
bool list_directory(std::vector<std::string>& names, std::string& reason);

// Opens name for reading, only if it is a regular file itself, not a link
// to one, and without ever blocking (a FIFO is not opened at all). Sets fd,
// or reason: "missing", "is a directory, not a regular file", "is a
// symbolic link, not a regular file", or the system's reason. kNoDescriptor
// when the process or the system has no descriptor to spare, which says
// nothing about the file: the caller may try again once one is free.
enum class Open { kOk, kMissing, kFailed, kNoDescriptor };
Open open_regular(const char* name, int& fd, std::string& reason);

// The same, setting size to the file's; listed_regular where the listing
// said the entry is a regular file, which saves the look at the name
// before it is opened (what is opened is still asked what it is). For the
// many small files of a check, where each system call counts.
Open open_regular(const char* name, bool listed_regular, int& fd,
                  long long& size, std::string& reason);

// Opens name, which the listing said is a regular file, as open_regular
// does (never following a link, never blocking), for the many small files
// of a check, where asking what was opened is one system call in four.
// Reads the file's first bytes into head's cap at once instead, got of
// them: a read short of cap, not empty and not of whole 512-byte sectors
// is a regular file's whole, and the file is not asked (unasked, size
// got). Any other read has the file asked, and refused as open_regular
// refuses it: a FIFO or a directory fails a read at an offset, the null
// device reads nothing, /dev/zero fills head, a block device reads whole
// sectors. Only a character device that reads short would pass unasked,
// and only the superuser can put one there: where what was read fails,
// the caller asks with regular_size before saying why. On Windows the
// file is asked as it is opened, and nothing is read.
Open open_listed(const char* name, char* head, size_t cap, size_t& got,
                 bool& unasked, int& fd, long long& size, std::string& reason);

// Whether the open fd is a regular file, with its size; else false with
// reason set ("is a fifo, not a regular file", or the system's reason).
bool regular_size(int fd, long long& size, std::string& reason);

// How many more descriptors this process may open, about: its limit less
// the lowest that is free. A large number where there is no such limit.
unsigned spare_descriptors();

// Whether fd is a regular file whose offset give_back can move back: not
// on Windows, whose text-mode reads do not count bytes as they stand in the
// file.
bool can_give_back(int fd);

// Moves the offset of fd back by count bytes, so that what was read past
// the point is left for the next reader.
void give_back(int fd, long long count);

// Makes sure that descriptors 0, 1 and 2 are open, opening the null device
// on any that is closed, so that no file the tool opens is ever taken for a
// standard stream; and, on POSIX, has a write past the file size limit fail
// with EFBIG rather than kill the process with SIGXFSZ, and standard error
// buffered by the line, which keeps stdio's own buffer off a small stack;
// on Windows, standard error buffered whole, flushed where a message must
// show. Call it first.
void prepare_process();

// Whether the standard descriptor fd (0, 1 or 2) was closed when the
// process started, before prepare_process opened the null device on it.
bool was_closed(int fd);

// Reads up to size bytes, retrying when a signal interrupts the call,
// unless it asked the run to stop. Returns the count, 0 at the end, or -1
// with errno set.
long read_some(int fd, char* buf, size_t size);
void close_fd(int fd);

// Reads up to size bytes from offset of an open regular file, leaving its
// position alone, so that threads may read one file at once. Returns the
// count, 0 at the end, or -1 with errno set.
long read_at(int fd, char* buf, size_t size, long long offset);

// read_at for a descriptor that others share: its offset stays where it
// was on every system (a Windows ReadFile at an offset moves it).
long peek_at(int fd, char* buf, size_t size, long long offset);

// The size of an open regular file, or -1.
long long size_of(int fd);

// From now on SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break
// and closing the console) only set a flag, which the batch polls, so that
// it can finish or drop the case in hand before it exits. With break_reads,
// a read_some waiting at a terminal or a console returns -1 with errno
// EINTR once the flag is set; call it again without, once the batch is in,
// so that no other call is cut short.
void catch_interrupts(bool break_reads);

// Gives those signals back what they did before catch_interrupts, and
// those of catch_ending_signals too.
void default_interrupts();

// For an export, which has a tree to remove before the process ends: the
// other signals whose default is to end the process, and that a user, a
// pipe or a limit sends (SIGPIPE, SIGQUIT, SIGALRM, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS, SIGABRT and the like), only
// set the flag too, with SA_RESTART; a write to a closed pipe then fails
// with EPIPE. One ignored from the start stays ignored. Nothing on
// Windows, which has none of them.
void catch_ending_signals();

// Once what sig stopped is cleaned up: where sig is one of those of
// catch_ending_signals, ends the process by sig itself, its default action
// restored (writing no core, which would land in the current directory
// and tell of no fault), so that the exit status is the signal's. Returns
// for SIGINT, SIGTERM and SIGHUP, whose status is 128 + sig, as ever.
void end_by_signal(int sig);

// The signal that asked to stop, or 0.
int interrupt_signal();

// Bits that differ from run to run and from call to call, for unique names.
unsigned long long unique_bits();

// size bytes of memory that the system zeroes as they are first touched,
// so that a large table costs only the pages a case touches, and nothing
// before the first case needs it; nullptr where there is none. Never
// given back.
void* zeroed_pages(size_t size);

// How many processors this process may run on (on Linux, those its
// affinity mask allows, as taskset and containers set), or 0 if unknown.
unsigned processor_count();

// Holds thread t, the k-th worker of a few, to a processor of its own: the
// k-th after the calling thread's, among those the affinity mask allows,
// so that runs at once whose callers are on different processors spread
// apart (on Linux; elsewhere it does nothing). On the virtual machines
// measured, Linux woke workers onto processors already busy with another
// and took milliseconds to move them while others stood idle: a check of
// a contest-like set on 8 processors took 1.3 times as long. A worker
// held where something else keeps the processor busy does less of the
// work, since whoever is free takes the next unit from the queue.
void place_on_own_processor(std::thread& t, unsigned k);

// The processors the process may run on, counted as processor_count()
// counts them, whatever the calling thread is held to; and thread t let
// run on any of them, where the thread that started it was held to one
// (on Linux a new thread keeps its starter's mask; elsewhere the count is
// processor_count()'s and t is left as it is). For helpers that a worker
// starts.
unsigned process_processor_count();
void place_on_any_processor(std::thread& t);

// Whether the process runs under a limit on its address space (ulimit -v):
// there threads cost room that their stacks reserve, used or not.
bool address_space_limited();

// Gives the calling thread a table of open files of its own, a copy of
// the process's, and says whether it did (on Linux; elsewhere it does
// not). Opening and closing a file takes a lock on the table: on the
// virtual machines measured, eight threads opening small files at once
// spent most of their time waiting for it. A descriptor opened from then
// on is valid on this thread alone, and the files the process opens
// after are not on it. (Under ThreadSanitizer it says so and leaves the
// table shared, for the thread to be watched keeping to that.)
bool own_descriptor_table();

// For --export, which copies a set into a new directory tree.

// Creates name as create_new does, but in binary mode on Windows too: the
// bytes go to the file as they are.
int create_new_binary(const char* name);

// Writes the n bytes at buf to fd at offset, leaving its position alone,
// so that threads may write one file at once. Returns false with errno set.
bool write_at(int fd, const char* buf, size_t n, long long offset);

// What tells a file apart and says whether it changed: its identity on
// its device, its size and the time it was last written.
struct FileStamp {
  unsigned long long device = 0, file = 0;
  long long size = -1, modified = 0, modified_part = 0;
  bool operator==(const FileStamp& o) const {
    return device == o.device && file == o.file && size == o.size &&
           modified == o.modified && modified_part == o.modified_part;
  }
};
// The stamp of the open file fd; false with errno set.
bool file_stamp(int fd, FileStamp& stamp);

// Creates the directory name, failing with EEXIST when any entry of that
// name exists, a link too; its mode is what the umask leaves of 0777.
// Returns false with errno set.
bool make_directory(const char* name);

// Removes the empty directory name. Returns false with errno set.
bool remove_directory(const char* name);

// Sets exists to whether anything is named name (a link, dangling or not,
// too), and empty_dir to whether that is a directory itself, not a link
// to one, that holds no entry. False with reason set when it cannot be
// told.
bool look_at_entry(const char* name, bool& exists, bool& empty_dir,
                   std::string& reason);

// Renames the directory from to to, where nothing is named to or to is an
// empty directory, which it replaces. On Windows, which renames no
// directory over another, the empty one is removed first. Returns false
// with errno set.
bool rename_directory(const char* from, const char* to);

// What an entry of a directory is, taken as it stands: a link is a link,
// whatever it names.
enum class EntryKind { kFile, kDirectory, kLink, kOther };

// Calls each for every entry below the directory top, a directory before
// what it holds, with its path relative to top ("secret/01.in", forward
// slashes) and its kind; links are not followed. False with reason set,
// naming (quoted) what could not be read, where a directory cannot be listed;
// and false, reason left as it was, where each returns false, which stops it.
bool walk_directory(const std::string& top,
                    const std::function<bool(const std::string& relative,
                                             EntryKind kind)>& each,
                    std::string& reason);

// Removes the directory top and everything below it, a link as the link
// it is. False with reason set, naming what could not be removed.
bool remove_directory_tree(const std::string& top, std::string& reason);

// Makes the new entry to a copy of from, of that kind: a file's bytes, or
// a link's target as a link of its own (POSIX; Windows copies no link).
// False with reason set.
bool copy_entry(const std::string& from, const std::string& to, EntryKind kind,
                std::string& reason);

// Makes the new entry to the same file as from, a hard link, where the
// file system can (a link is linked as the link it is). False with reason
// set where it cannot.
bool link_entry(const std::string& from, const std::string& to,
                std::string& reason);

// Gives to what from has of its permissions and its times (POSIX; on
// Windows nothing), for an entry kept in a new place as it was.
void copy_attributes(const std::string& from, const std::string& to,
                     EntryKind kind);

// Lets the directory dir's entries be listed and removed by its owner, for
// a tree that is to go whole (a read-only folder in it too).
void make_removable(const char* dir);

// Whether the open file fd may be run as a program by its owner (POSIX;
// on Windows, never).
bool is_executable(int fd);

// Lets the file name be run as a program: on POSIX its execute bits, as
// far as its read bits go; on Windows, which runs a file by its name,
// nothing.
void make_executable(const char* name);

// Swaps two directories' names at once, where the system can (Linux's
// renameat2 with RENAME_EXCHANGE): at no moment is either name missing.
// False with errno set where it cannot, ENOSYS or EINVAL where the system
// or the file system has no such call, and on Windows always.
bool exchange_directories(const char* a, const char* b);

// name as a full path, taken from the current directory where it is
// relative, so that it names the same entry after a change of directory.
// False, with reason set, where the current directory cannot be named
// (it was removed, or its path is too long).
bool full_path(const char* name, std::string& path, std::string& reason);

// Whether the directory path, a full path, is the current directory or
// lies inside it. On POSIX each of path's parents is compared with the
// current directory as the system sees them, through links and "..";
// on Windows by name.
bool is_within_current_directory(const std::string& path);

// Whether the current directory is the directory path, a full path, or
// lies inside it: compared as above.
bool current_directory_is_within(const std::string& path);

#endif  // GENERATOR_PLATFORM_H_
