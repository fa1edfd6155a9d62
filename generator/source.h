#ifndef GENERATOR_SOURCE_H_
#define GENERATOR_SOURCE_H_

// Where the readers of case files take bytes from, and the one loop that
// reads them into a block.

#include <atomic>
#include <climits>
#include <cstddef>
#include <string_view>

// read(ctx, buf, size) returns up to size bytes, 0 at the end, or -1 with
// errno set.
struct Source {
  long (*read)(void* ctx, char* buf, size_t size);
  void* ctx;
};

// A block of buf's cap bytes being filled from src: len of them hold the
// file's bytes, pos of those are used, and eof is set once src has ended.
struct Block {
  Source src;
  char* buf;
  size_t cap;
  size_t len = 0;
  size_t pos = 0;
  bool eof = false;

  // Reads on until at least want bytes (at most cap) are in the block or
  // the source ends. False with errno set when reading fails.
  bool fill(size_t want);
};

// A file's bytes in memory, handing out at most most_per_read bytes a
// read, as a pipe or a slow disk might.
struct MemoryFile {
  std::string_view text;
  size_t pos = 0;
  size_t most_per_read = static_cast<size_t>(-1);
};
long read_memory(void* ctx, char* buf, size_t size);
inline Source memory_source(MemoryFile& f) { return Source{read_memory, &f}; }

// An open file, read on from where it stands.
struct OpenFile {
  int fd;
};
long read_open_file(void* ctx, char* buf, size_t size);
inline Source file_source(OpenFile& f) { return Source{read_open_file, &f}; }

// Where what is read of a file is written too, each range's bytes at
// their own offset, so that a file read in pieces and out of order is
// copied whole by being read once (--export). The first write's failure
// is kept as its errno; later writes are not tried.
//
// With lf_header, a header ended by CR LF is copied ended by LF: its LF,
// and every byte after it, is written one place earlier, over the CR.
// Where that LF is, is seen in the reads from the file's start, which come
// before any range past the header is read.
//
// Where memory is set, the bytes go there instead of to fd: capacity of
// them at the most (a range past it is an error, EFBIG), extent saying
// how far the ranges written reach.
struct Copy {
  static constexpr long long kInPlace = LLONG_MAX;

  int fd = -1;
  char* memory = nullptr;
  size_t capacity = 0;
  std::atomic<long long> extent{0};
  std::atomic<int> error{0};
  bool lf_header = false;
  // The offset from which bytes are written one place earlier: kInPlace
  // where none are, or -1 until the header's line end is seen, the first
  // scanned bytes of the file looked through for it, the last of them
  // before.
  long long moved_from = -1;
  long long scanned = 0;
  char before = 0;

  // Begun again, writing to fd.
  void reset(int to, bool lf) {
    fd = to;
    memory = nullptr;
    capacity = 0;
    extent = 0;
    error = 0;
    lf_header = lf;
    moved_from = lf ? -1 : kInPlace;
    scanned = 0;
    before = 0;
  }
  // Begun again, writing to the size bytes at to.
  void reset_memory(char* to, size_t size, bool lf) {
    reset(-1, lf);
    memory = to;
    capacity = size;
  }
  // How many bytes fewer the copy has than the file, once it is whole.
  long long dropped() const {
    return moved_from >= 0 && moved_from != kInPlace ? 1 : 0;
  }
};

// buf's n bytes, read at pos, written to copy as above.
void copy_range(Copy& copy, const char* buf, size_t n, long long pos);

// A range [pos, end) of an open file, read at offsets, so that several
// threads may read ranges of one descriptor at once; with copy, each
// byte read is written to the copy too.
struct FileRange {
  int fd;
  long long pos, end;
  Copy* copy = nullptr;
};
long read_range(void* ctx, char* buf, size_t size);
inline Source range_source(FileRange& r) { return Source{read_range, &r}; }

// The first size bytes of the file open as fd, or all of a shorter one,
// read at offsets into buf (and written to copy, with one), for the
// readers that look at a file's head before its values. Returns how many,
// or -1 with errno set.
long read_first_bytes(int fd, char* buf, size_t size, Copy* copy = nullptr);

#endif  // GENERATOR_SOURCE_H_
