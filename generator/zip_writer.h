#ifndef GENERATOR_ZIP_WRITER_H_
#define GENERATOR_ZIP_WRITER_H_

// A zip archive of files in a directory, for an export that a judge takes
// as an upload. Written by the tool itself, since no zip library is
// packaged for the Windows build: local headers, each file's bytes
// deflated (or stored where deflate does not make them smaller), the
// central directory and its end, with zip64 where a size or an offset
// needs more than 32 bits or the entries more than 16.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where a field stops fitting: a value at or above max32 goes into a
// zip64 field (0xFFFFFFFF itself marks one), and so does an entry count
// at or above max16. Only the tests lower them, to reach the zip64 paths
// without files of 4 GiB.
// held is how many bytes of entries a ZipStream holds in memory before
// their turn, past which they are written aside: lowered, it sends them
// there with small files. directory_held is how many bytes of the central
// directory it holds, past which they go aside too until the end.
struct ZipLimits {
  uint64_t max32 = 0xFFFFFFFF;
  uint64_t max16 = 0xFFFF;
  uint64_t held = uint64_t{32} << 20;
  uint64_t directory_held = uint64_t{1} << 20;
};

// Writes to out, an open, empty, writable regular file, a zip archive of
// the files top/NAME for each NAME of names, in that order: NAME relative
// to top, parted by forward slashes, as it is stored. Each directory that
// a name implies (data/, then data/secret/) gets an entry of its own
// before the first file in it, as `zip -r` stores them, so that every
// importer and extractor sees the tree whole; a NAME that ends in '/' is
// such a directory entry itself, for a directory with no file in it.
// Every entry has the same time, 1980-01-01 00:00, so that the same files
// give the same archive. Files are read and compressed on threads threads
// (0: one per processor), a large file in pieces, and never held whole;
// out is written in order, at offsets from 0, and a large file's local
// header is completed once its data is written.
//
// Returns false with error set to one line: the entry that was being read
// or written and the system's reason ("\"data/secret/01.in\": No space left
// on device"), or what the central directory's write met; "interrupted"
// where a signal asked the run to stop (interrupt_signal()), which it
// looks for between pieces. What was written of out is then no archive.
bool write_zip(const std::string& top, const std::vector<std::string>& names,
               int out, unsigned threads, std::string& error,
               const ZipLimits& limits = ZipLimits());

// The same archive, of files that come from elsewhere as they are read
// (an export's copies of the set), in any order and from any thread,
// instead of from a directory: the archive is written in the order of
// names as the files come, each entry as soon as those before it are.
// A file is given whole, in memory, and compressed on the thread that
// gives it; or, a large one, in a file of its own, which is compressed in
// pieces on threads of the stream's once the archive reaches it. Entries
// that come before their turn are held, up to limits.held bytes (a few
// tens of megabytes), and past that written aside to a file named spill (made
// only then), so that memory stays bounded however the files come. So
// does the central directory, past limits.directory_held, and no name is
// held but the directories': for a set of a million files, memory stays
// what a few files take.
class ZipStream {
 public:
  ZipStream(const std::vector<std::string>& names, int out, std::string spill,
            const ZipLimits& limits = ZipLimits());
  // The same, for count names, name(k) the k-th: asked for once as the
  // stream is made and again as each file is given, on its thread.
  ZipStream(size_t count, std::function<std::string(size_t)> name, int out,
            std::string spill, const ZipLimits& limits = ZipLimits());
  ~ZipStream();
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  // File k of names, its size bytes at data; with executable, stored as a
  // program. A file given again is taken once, as first given.
  void put(size_t k, const char* data, size_t size, bool executable);
  // File k of names, the size bytes of the file at path, which must stay
  // as it is until finish.
  void put_file(size_t k, const std::string& path, uint64_t size);
  // Once every file of names has been given: the rest of the entries,
  // then the central directory. False with error set as write_zip sets
  // it, or naming the first file that was never given.
  bool finish(std::string& error);
  // Whether anything has failed, or a signal stopped it; and whether what
  // failed was memory (zlib's or the entries'), error "out of memory".
  bool failed() const;
  bool out_of_memory() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

#endif  // GENERATOR_ZIP_WRITER_H_
