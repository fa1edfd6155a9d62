#ifndef GENERATOR_ZIP_WRITER_H_
#define GENERATOR_ZIP_WRITER_H_

// A zip archive of files in a directory, for an export that a judge takes
// as an upload. Written by the tool itself, since no zip library is
// packaged for the Windows build: local headers, each file's bytes
// deflated (or stored where deflate does not make them smaller), the
// central directory and its end, with zip64 where a size or an offset
// needs more than 32 bits or the entries more than 16.

#include <cstdint>
#include <string>
#include <vector>

// Where a field stops fitting: a value at or above max32 goes into a
// zip64 field (0xFFFFFFFF itself marks one), and so does an entry count
// at or above max16. Only the tests lower them, to reach the zip64 paths
// without files of 4 GiB.
struct ZipLimits {
  uint64_t max32 = 0xFFFFFFFF;
  uint64_t max16 = 0xFFFF;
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

#endif  // GENERATOR_ZIP_WRITER_H_
