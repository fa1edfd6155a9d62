#ifndef GENERATOR_SOURCE_H_
#define GENERATOR_SOURCE_H_

// Where the readers of case files take bytes from, and the one loop that
// reads them into a block.

#include <atomic>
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
struct Copy {
  int fd = -1;
  std::atomic<int> error{0};
};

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

#endif  // GENERATOR_SOURCE_H_
