#ifndef GENERATOR_OUT_H_
#define GENERATOR_OUT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "case_names.h"

// The text of a file is made in buffers of this size and goes to the file
// a whole buffer at a time: in writes of 64 kB, writing a file of 283 MB
// took 1.5 times as long as in writes of 512 kB, the system's cost of each
// write being that large.
constexpr size_t kOutBuffer = 1 << 19;

struct OutWriter;  // a thread that writes one buffer while the next is made

// Writes one case file safely: everything goes to a temporary file beside
// it, created under a fresh name that did not exist, so that no link, FIFO
// or other file planted in the directory is ever opened for writing. The
// temporary file replaces the real name only in replace_pair, once both
// files of the case are complete and closed.
//
// Once a file has grown past 8 MB, and where there are two
// processors or more, its full buffers go to a thread of the Out's own,
// which writes one while the next is made in another buffer; where no
// thread or no memory for one is to be had, they are written here as
// before. The outcome of a write is taken up when the next buffer is
// handed on or the file is closed, so a failed write stops the text one
// buffer later, with the same reason.
struct Out {
  int fd = -1;
  char name[kCaseNameSize] = "";  // the final name, for messages
  char temp[kTempNameSize] = "";  // where the text goes; empty when none
  std::string reason;             // why it failed, once it has
  size_t len = 0;
  uint64_t at = 0;              // bytes written to the file so far
  uint64_t reserved = 0;        // disk space asked for up to here
  bool kept = false;            // so space may be kept past the end
  char* buf = own;              // where the text is made: own, or spare
  unsigned full = 0;            // full buffers of this file so far
  OutWriter* writer = nullptr;  // made for the first large file
  bool writer_tried = false;    // none to be had: all written here
  char own[kOutBuffer];         // kept on the heap, as Out is
  Out() = default;
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  ~Out();
};

// Starts writing name, a case file name. Returns false, with o.reason
// set, when the temporary file cannot be created.
bool out_open(Out& o, const char* name);

// Appends text. A write error is remembered: out_ok turns false, and
// out_close reports it.
void out_write(Out& o, const char* s, size_t n);
void out_drain(Out& o);  // hands the buffer to the file
inline void out_char(Out& o, char c) {
  if (o.len == kOutBuffer) out_drain(o);
  o.buf[o.len++] = c;
}
inline bool out_ok(const Out& o) { return o.reason.empty(); }

// For text made straight into the buffer: out_space returns where it goes
// and sets room to the bytes free there, at least need (no more than the
// buffer); out_commit then takes the n bytes made.
inline char* out_space(Out& o, size_t need, size_t& room) {
  if (kOutBuffer - o.len < need) out_drain(o);
  room = kOutBuffer - o.len;
  return o.buf + o.len;
}
inline void out_commit(Out& o, size_t n) { o.len += n; }

// Flushes and closes the temporary file. On failure removes it, sets
// o.reason and returns false.
bool out_close(Out& o);

// With --sync: every file out_close closes is made durable first, where
// the system needs that before its rename (flush_file).
void out_make_durable(bool on);

// Closes and removes the temporary file, if there is one.
void out_discard(Out& o);

// Puts the closed temporary files of one case in place: moves the old
// answer file aside under a fresh temporary name, renames the input file
// into place, then the answer file, and removes the old answer file. So at
// every moment the case is its old pair, its new pair, or an input file
// with no answer file (and perhaps the old answer aside, which the next
// run removes), never a new input beside an old answer. Should the input
// file not go into place, the old answer file is moved back: the old pair
// stays. On failure removes what is left of the temporary files and sets
// error to a message that says whether the case is left without its
// answer file.
bool replace_pair(Out& in, Out& answer, std::string& error);

// Removes the temporary files that a killed run left in the current
// directory, those of the names this tool writes and no others, and puts
// their names in removed. The caller holds the directory's lock, so none of
// them belongs to a live run. Returns false with error set to "NAME:
// REASON".
bool remove_leftovers(std::vector<std::string>& removed, std::string& error);

// The file operations replace_pair uses; tests swap them to fail at a
// chosen step. Each returns false with errno set.
struct FileOps {
  bool (*remove)(const char* name);
  bool (*rename)(const char* from, const char* to);
  bool (*rename_new)(const char* from, const char* to);
};
extern FileOps file_ops;

#endif  // GENERATOR_OUT_H_
