#ifndef GENERATOR_PLATFORM_INTERNAL_H_
#define GENERATOR_PLATFORM_INTERNAL_H_

// What platform.cc, the part common to every platform, takes from
// platform_posix.cc or platform_win32.cc, and what it gives them.

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "platform.h"

// Bits of this process and this moment, the seed of unique_bits.
unsigned long long process_bits();

// An entry of a directory: its name and what it is, taken as it stands.
struct Entry {
  std::string name;
  EntryKind kind;
};

// Appends each entry of the directory dir but "." and "..". False with
// reason set, naming (quoted) what could not be read.
bool list_entries(const std::string& dir, std::vector<Entry>& entries,
                  std::string& reason);

// Removes the entry name, of that kind: a directory (empty by now), or
// anything else as the file or link it is. False with reason set.
bool remove_entry(const std::string& name, EntryKind kind, std::string& reason);

// The one loop behind each system's write_all and write_at: writes the n
// bytes at buf, the first at offset, by calls of write_some(buf, n,
// offset), each of which writes some of them and returns how many, or -1
// with errno set. A call cut short by a signal (EINTR) is made again; one
// that writes nothing fails with EIO.
template <class WriteSome>
bool write_whole(const char* buf, size_t n, long long offset,
                 WriteSome write_some) {
  while (n > 0) {
    const long long done = write_some(buf, n, offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = EIO;
      return false;
    }
    buf += done;
    n -= static_cast<size_t>(done);
    offset += done;
  }
  return true;
}

// Notes, in prepare_process, that the standard descriptor fd (0, 1 or 2)
// was closed as the process started, for was_closed.
void note_closed_at_start(int fd);

// Notes that sig asked the run to stop; the first signal is kept. Safe in
// a signal handler and on the console's handler thread.
void note_interrupt(int sig);

#ifdef _WIN32
// Why a file with these attributes, and where it is a reparse point this
// reparse tag, opened as it stands and not followed, is not read as a
// case file: a directory, a symbolic link or a junction, as POSIX refuses
// a link; nullptr for a file to read, other reparse points (a cloud
// placeholder, say) among them. The layer's seam for the tests: wine shows
// no link to a Windows program.
const char* refused_file_kind(unsigned long attributes,
                              unsigned long reparse_tag);

// Why an entry with these attributes and reparse tag is refused in a case
// answer file's place before anything moves: a directory reparse point, a
// directory link or a junction, which once moved aside no run could remove
// as a file. nullptr for the rest: a directory itself is refused as one,
// and a link to a file is moved aside and removed as the file it is.
const char* refused_answer_kind(unsigned long attributes,
                                unsigned long reparse_tag);

// The name of the file lock a run holds in a remote folder, which other
// machines see where they cannot see this one's named objects.
extern const wchar_t kRemoteLockName[];

// Takes the file lock name: created if need be, opened with no sharing
// and deleted when the last handle closes; returns the handle, or null
// with busy set where another process, on this machine or another, holds
// it, or with reason set where it cannot be made. The handle is kept
// until the process ends.
void* take_file_lock(const wchar_t* name, bool& busy, std::string& reason);
#endif

#endif  // GENERATOR_PLATFORM_INTERNAL_H_
