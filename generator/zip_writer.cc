#include "zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "platform.h"
#include "quote.h"

namespace {

// A file is read and compressed a piece at a time; each piece after the
// first is deflated with the 32 kB before it as its dictionary and ends on
// a byte (a sync flush), so that the pieces, made on any thread, join into
// one deflate stream that compresses about as well as one made whole.
constexpr size_t kPiece = size_t{1} << 20;
constexpr size_t kWindow = 32768;
// About how many bytes of pieces may wait, made, for their turn to be
// written: the rest of the threads wait, unless the piece is one the
// writer is at, which always goes.
constexpr uint64_t kBudget = uint64_t{64} << 20;
// 1980-01-01 00:00:00, the earliest time a zip holds.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t kDosTime = 0;

struct Piece {
  std::vector<unsigned char> data;  // as it goes into the archive
  uint32_t crc = 0;                 // of the file's bytes in the piece
  uint64_t length = 0;              // the file's bytes in the piece
  bool done = false;
};

struct Entry {
  std::string name;
  bool directory = false;
  bool executable = false;  // a program, such as an input validator
  bool opened = false;      // the first piece is done: the rest is known
  int fd = -1;              // while pieces after the first are to be read
  uint64_t size = 0;
  bool stored = false;
  std::vector<Piece> pieces;
};

// What the central directory needs of an entry once it is written.
struct Written {
  uint64_t offset = 0, size = 0, compressed = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
};

void put16(std::string& b, uint64_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, uint64_t v) {
  put16(b, v & 0xFFFF);
  put16(b, (v >> 16) & 0xFFFF);
}
void put64(std::string& b, uint64_t v) {
  put32(b, v & 0xFFFFFFFF);
  put32(b, v >> 32);
}

// The local header; zip64 where a size may reach max32, both sizes in
// it then, as the format wants.
std::string local_header(const std::string& name, const Written& w,
                         bool zip64) {
  std::string h;
  put32(h, 0x04034b50);
  put16(h, zip64 ? 45 : 20);
  put16(h, 0);  // flags: sizes and CRC in this header, names in ASCII
  put16(h, w.method);
  put16(h, kDosTime);
  put16(h, kDosDate);
  put32(h, w.crc);
  put32(h, zip64 ? 0xFFFFFFFF : w.compressed);
  put32(h, zip64 ? 0xFFFFFFFF : w.size);
  put16(h, name.size());
  put16(h, zip64 ? 20 : 0);
  h += name;
  if (zip64) {
    put16(h, 0x0001);
    put16(h, 16);
    put64(h, w.size);
    put64(h, w.compressed);
  }
  return h;
}

// The archive as it is written: appended through a buffer, at offsets
// counted from 0, with write_at alone, which keeps to the offset given on
// every system.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  uint64_t offset() const { return flushed_ + buf_.size(); }
  bool put(const void* p, size_t n) {
    if (buf_.size() + n > kPiece && !flush()) return false;
    if (n >= kPiece) {
      if (!write_at(fd_, static_cast<const char*>(p), n,
                    static_cast<long long>(flushed_)))
        return false;
      flushed_ += n;
      return true;
    }
    buf_.append(static_cast<const char*>(p), n);
    return true;
  }
  bool put(const std::string& s) { return put(s.data(), s.size()); }
  bool flush() {
    if (!buf_.empty() && !write_at(fd_, buf_.data(), buf_.size(),
                                   static_cast<long long>(flushed_)))
      return false;
    flushed_ += buf_.size();
    buf_.clear();
    return true;
  }
  // Rewrites bytes written before, at offset at.
  bool patch(uint64_t at, const std::string& s) {
    if (at >= flushed_) {
      buf_.replace(at - flushed_, s.size(), s);
      return true;
    }
    if (!flush()) return false;
    return write_at(fd_, s.data(), s.size(), static_cast<long long>(at));
  }

 private:
  int fd_;
  uint64_t flushed_ = 0;
  std::string buf_;
};

// A raw deflate stream, level 1, made once and reset for each use: the
// same bytes as a fresh one makes, without its 256 kB allocated and
// freed for each of many small files.
struct Deflater {
  z_stream z{};
  bool ready = false;
  bool open() {
    ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    return ready;
  }
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
};

// Deflate of in[skip..n), with in[0..skip) as its dictionary; the stream
// finished where last, or else ended on a byte.
bool deflate_with(Deflater& d, const unsigned char* in, size_t skip, size_t n,
                  bool last, std::vector<unsigned char>& out) {
  if (!d.ready && !d.open()) return false;
  z_stream& z = d.z;
  bool ok = deflateReset(&z) == Z_OK &&
            (skip == 0 ||
             deflateSetDictionary(&z, in, static_cast<uInt>(skip)) == Z_OK);
  out.resize(deflateBound(&z, static_cast<uLong>(n - skip)) + 16);
  z.next_in = const_cast<unsigned char*>(in + skip);
  z.avail_in = static_cast<uInt>(n - skip);
  size_t made = 0;
  while (ok) {
    z.next_out = out.data() + made;
    z.avail_out = static_cast<uInt>(out.size() - made);
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    made = out.size() - z.avail_out;
    if (r == Z_STREAM_END ||
        (!last && z.avail_out != 0 && (r == Z_OK || r == Z_BUF_ERROR)))
      break;
    if (r != Z_OK && r != Z_BUF_ERROR) ok = false;
    out.resize(out.size() * 2);
  }
  out.resize(made);
  return ok;
}

// The same with a stream of its own, for a piece of a large file.
bool deflate_piece(const unsigned char* in, size_t skip, size_t n, bool last,
                   std::vector<unsigned char>& out) {
  Deflater d;
  return deflate_with(d, in, skip, n, last, out);
}

// Reads count bytes of fd from offset into buf, the whole of them: false
// with errno set, or 0 where the file ends before.
bool read_whole(int fd, unsigned char* buf, size_t count, uint64_t offset) {
  while (count > 0) {
    const long got = read_at(fd, reinterpret_cast<char*>(buf), count,
                             static_cast<long long>(offset));
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    buf += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Entry name's record in the central directory, appended to b: w is
// what was written of it.
void put_central_record(std::string& b, const std::string& name, bool directory,
                        bool executable, const Written& w,
                        const ZipLimits& limits) {
  // Only the fields that do not fit go into the zip64 field, in this
  // order.
  std::string extra;
  if (w.size >= limits.max32) put64(extra, w.size);
  if (w.compressed >= limits.max32) put64(extra, w.compressed);
  if (w.offset >= limits.max32) put64(extra, w.offset);
  auto field = [&](uint64_t v) { return v >= limits.max32 ? 0xFFFFFFFF : v; };
  put32(b, 0x02014b50);
  // Made by Unix, 2.0 or 4.5, so that an unzip there gives each
  // entry its permissions, a program's execute bits among them.
  put16(b, (3 << 8) | (extra.empty() ? 20 : 45));
  put16(b, extra.empty() ? 20 : 45);
  put16(b, 0);
  put16(b, w.method);
  put16(b, kDosTime);
  put16(b, kDosDate);
  put32(b, w.crc);
  put32(b, field(w.compressed));
  put32(b, field(w.size));
  put16(b, name.size());
  put16(b, extra.empty() ? 0 : extra.size() + 4);
  put16(b, 0);  // comment
  put16(b, 0);  // disk
  put16(b, 0);  // internal attributes
  // The Unix mode above, MS-DOS's directory bit below.
  const uint32_t mode = directory ? 040755 : executable ? 0100755 : 0100644;
  put32(b, (mode << 16) | (directory ? 0x10 : 0));
  put32(b, field(w.offset));
  b += name;
  if (!extra.empty()) {
    put16(b, 0x0001);
    put16(b, extra.size());
    b += extra;
  }
}

// The end of the central directory of count entries, which runs from
// start to end in the archive, appended to b.
void put_directory_end(std::string& b, uint64_t count, uint64_t start,
                       uint64_t end, const ZipLimits& limits) {
  const uint64_t size = end - start;
  if (count >= limits.max16 || size >= limits.max32 || start >= limits.max32) {
    put32(b, 0x06064b50);
    put64(b, 44);  // the record's size past this field
    put16(b, 45);
    put16(b, 45);
    put32(b, 0);
    put32(b, 0);
    put64(b, count);
    put64(b, count);
    put64(b, size);
    put64(b, start);
    put32(b, 0x07064b50);
    put32(b, 0);
    put64(b, end);
    put32(b, 1);
  }
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  put16(b, count >= limits.max16 ? 0xFFFF : count);
  put16(b, count >= limits.max16 ? 0xFFFF : count);
  put32(b, size >= limits.max32 ? 0xFFFFFFFF : size);
  put32(b, start >= limits.max32 ? 0xFFFFFFFF : start);
  put16(b, 0);
}

// The central directory of the entries written, done[i] entries[i]'s,
// and its end: false where it cannot be written, with errno set.
template <class Entries>
bool write_directory(Output& out, const Entries& entries,
                     const std::vector<Written>& done,
                     const ZipLimits& limits) {
  const uint64_t start = out.offset();
  std::string b;
  bool ok = true;
  for (size_t i = 0; i < done.size() && ok; ++i) {
    const auto& e = entries[i];
    put_central_record(b, e.name, e.directory, e.executable, done[i], limits);
    if (b.size() >= kPiece) {
      ok = out.put(b);
      b.clear();
    }
  }
  put_directory_end(b, done.size(), start, out.offset() + b.size(), limits);
  return ok && out.put(b) && out.flush();
}

// What deflate's failure is said as: zlib fails for want of memory.
constexpr char kNoCompress[] = "cannot compress it";

// Why a read of a file failed: the system's reason, or its end, met
// before the size it had.
std::string read_failure() {
  return errno != 0 ? failure_reason(errno) : "changed while it was read";
}

// Piece k, after the first, of a file of size bytes open as fd, in pieces
// pieces, stored or deflated as its first piece was: false with why set
// where it cannot be read or compressed.
bool make_later_piece(int fd, uint64_t size, size_t k, size_t pieces,
                      bool stored, std::vector<unsigned char>& in, Piece& p,
                      std::string& why) {
  const uint64_t start = static_cast<uint64_t>(k) * kPiece;
  const size_t count =
      static_cast<size_t>(std::min<uint64_t>(size - start, kPiece));
  const size_t skip = stored ? 0 : kWindow;
  in.resize(skip + count);
  if (!read_whole(fd, in.data(), skip + count, start - skip)) {
    why = read_failure();
    return false;
  }
  p.length = count;
  p.crc = static_cast<uint32_t>(crc32(0, in.data() + skip, count));
  if (stored) {
    p.data.assign(in.begin(), in.end());
  } else if (!deflate_piece(in.data(), skip, skip + count, k + 1 == pieces,
                            p.data)) {
    why = kNoCompress;
    return false;
  }
  return true;
}

// Calls add(entry, directory) for the entries that name brings to an
// archive, dirs holding the directories already there: each directory it
// implies (data/, then data/secret/) before the first file in it, as
// `zip -r` stores them, so that every importer and extractor sees the
// tree whole, then the file; a name that ends in '/' is such a directory
// itself.
template <class Add>
void add_entries(const std::string& name, std::set<std::string>& dirs,
                 Add add) {
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    std::string dir = name.substr(0, slash + 1);
    if (dirs.insert(dir).second) add(dir, true);
  }
  if (name.empty() || name.back() != '/') add(name, false);
}

class ZipWriter {
 public:
  ZipWriter(const std::string& top, const std::vector<std::string>& names,
            int out, const ZipLimits& limits)
      : top_(top), out_(out), limits_(limits) {
    std::set<std::string> dirs;
    for (const std::string& name : names)
      add_entries(name, dirs, [this](const std::string& entry, bool directory) {
        add(entry, directory);
      });
  }

  bool run(unsigned threads, std::string& error) {
    if (threads == 0) threads = processor_count();
    threads = std::max(
        1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<size_t>(
                                            1, entries_.size()))));
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < threads; ++k)
      workers.emplace_back([this] { work(); });
    write_all_entries();
    {
      std::lock_guard<std::mutex> lock(m_);
      finished_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : workers) t.join();
    for (Entry& e : entries_)
      if (e.fd >= 0) close_fd(e.fd);
    if (failed_) error = error_;
    return !failed_;
  }

 private:
  void add(const std::string& name, bool directory) {
    entries_.emplace_back();
    entries_.back().name = name;
    entries_.back().directory = directory;
  }

  // Notes the first failure, which stops the workers and the writer.
  void fail(std::string text) {
    std::lock_guard<std::mutex> lock(m_);
    if (!failed_) error_ = std::move(text);
    failed_ = true;
    cv_.notify_all();
  }

  // Takes the next piece to make, in archive order: a later piece of a
  // file begun, then the next file. False when there is none left.
  bool take(size_t& entry, size_t& piece) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      if (failed_ || finished_) return false;
      while (next_ < entries_.size() && entries_[next_].directory) {
        entries_[next_].opened = true;
        ++next_;
        cv_.notify_all();
      }
      bool have = true;
      if (!pending_.empty()) {
        entry = pending_.begin()->first;
        piece = pending_.begin()->second;
      } else if (next_ < entries_.size()) {
        entry = next_;
        piece = 0;
      } else if (firsts_ == 0) {
        return false;
      } else {
        have = false;  // a first piece in hand may add more
      }
      if (have && (held_ < kBudget || entry <= writing_)) {
        if (piece == 0) {
          ++next_;
          ++firsts_;
        } else {
          pending_.erase(pending_.begin());
        }
        held_ += kPiece;
        return true;
      }
      cv_.wait(lock);
    }
  }

  void work() {
    std::vector<unsigned char> in;
    size_t entry, piece;
    while (take(entry, piece)) {
      Entry& e = entries_[entry];
      if (piece == 0)
        make_first(e, in);
      else
        make_piece(e, piece, in);
    }
  }

  void make_first(Entry& e, std::vector<unsigned char>& in) {
    const std::string path = top_ + "/" + e.name;
    int fd = -1;
    long long size = 0;
    std::string reason;
    if (open_regular(path.c_str(), false, fd, size, reason) != Open::kOk) {
      fail(quoted_name(e.name) + ": " + reason);
      return finish_first(e, 0, false, -1);
    }
    e.executable = is_executable(fd);
    const uint64_t whole = static_cast<uint64_t>(size);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(whole, kPiece));
    const size_t pieces = static_cast<size_t>(
        std::max<uint64_t>(1, (whole + kPiece - 1) / kPiece));
    Piece first;
    in.resize(count);
    if (!read(e, fd, in.data(), count, 0)) {
      close_fd(fd);
      return finish_first(e, 0, false, -1);
    }
    first.length = count;
    first.crc = static_cast<uint32_t>(crc32(0, in.data(), count));
    if (!deflate_piece(in.data(), 0, count, pieces == 1, first.data)) {
      fail(quoted_name(e.name) + ": cannot compress it");
      close_fd(fd);
      return finish_first(e, 0, false, -1);
    }
    // Stored where deflate does not make it smaller; a file of many
    // pieces is judged by its first.
    const bool stored = first.data.size() >= count;
    if (stored) first.data.assign(in.begin(), in.end());
    if (pieces == 1) {
      close_fd(fd);
      fd = -1;
    }
    std::lock_guard<std::mutex> lock(m_);
    e.pieces.resize(pieces);
    first.done = true;
    e.pieces[0] = std::move(first);
    held_ += e.pieces[0].data.size();
    held_ -= kPiece;
    for (size_t k = 1; k < pieces; ++k)
      pending_.insert({static_cast<size_t>(&e - entries_.data()), k});
    finish_locked(e, whole, stored, fd);
  }

  void finish_first(Entry& e, uint64_t size, bool stored, int fd) {
    std::lock_guard<std::mutex> lock(m_);
    held_ -= kPiece;
    finish_locked(e, size, stored, fd);
  }

  void finish_locked(Entry& e, uint64_t size, bool stored, int fd) {
    e.size = size;
    e.stored = stored;
    e.fd = fd;
    e.opened = true;
    --firsts_;
    cv_.notify_all();
  }

  void make_piece(Entry& e, size_t k, std::vector<unsigned char>& in) {
    Piece p;
    std::string why;
    const bool ok = make_later_piece(e.fd, e.size, k, e.pieces.size(), e.stored,
                                     in, p, why);
    if (!ok) fail(quoted_name(e.name) + ": " + why);
    std::lock_guard<std::mutex> lock(m_);
    held_ -= kPiece;
    if (!ok) return;
    p.done = true;
    held_ += p.data.size();
    e.pieces[k] = std::move(p);
    cv_.notify_all();
  }

  bool read(const Entry& e, int fd, unsigned char* buf, size_t count,
            uint64_t offset) {
    if (read_whole(fd, buf, count, offset)) return true;
    fail(quoted_name(e.name) + ": " + read_failure());
    return false;
  }

  // Whether a signal asked the run to stop: the writing stops then too.
  bool stopped() {
    if (interrupt_signal() == 0) return false;
    fail("interrupted");
    return true;
  }

  // Waits for the piece, or the first piece, that the writer is at.
  bool wait_for(const Entry& e, size_t k) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock,
             [&] { return failed_ || (k == 0 ? e.opened : e.pieces[k].done); });
    return !failed_;
  }

  bool wrote(const Entry& e, bool ok) {
    if (!ok) fail(quoted_name(e.name) + ": " + failure_reason(errno));
    return ok;
  }

  void write_all_entries() {
    std::vector<Written> done;
    done.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      {
        std::lock_guard<std::mutex> lock(m_);
        writing_ = i;
      }
      cv_.notify_all();
      if (stopped() || (!e.directory && !wait_for(e, 0))) return;
      Written w;
      w.offset = out_.offset();
      w.size = e.size;
      w.method = e.directory || e.stored ? 0 : 8;
      const bool whole = e.pieces.size() <= 1;
      if (whole && !e.directory) {
        w.crc = e.pieces[0].crc;
        w.compressed = e.pieces[0].data.size();
      }
      // A file of many pieces: its compressed size is not known yet, but
      // it is at most what deflate can make of each piece.
      uint64_t most = w.compressed;
      if (!whole) most = e.size + (e.size >> 7) + 64 * e.pieces.size();
      const bool zip64 = std::max(w.size, most) >= limits_.max32;
      const uint64_t at = w.offset;
      if (!wrote(e, out_.put(local_header(e.name, w, zip64)))) return;
      uint64_t compressed = 0;
      uint32_t crc = 0;
      for (size_t k = 0; k < e.pieces.size(); ++k) {
        if (k > 0 && (stopped() || !wait_for(e, k))) return;
        Piece& p = e.pieces[k];
        if (!wrote(e, out_.put(p.data.data(), p.data.size()))) return;
        compressed += p.data.size();
        crc = static_cast<uint32_t>(
            crc32_combine(crc, p.crc, static_cast<z_off_t>(p.length)));
        std::lock_guard<std::mutex> lock(m_);
        held_ -= p.data.size();
        std::vector<unsigned char>().swap(p.data);
        cv_.notify_all();
      }
      if (!whole) {
        w.crc = crc;
        w.compressed = compressed;
        if (!zip64 && compressed >= limits_.max32) {
          fail(quoted_name(e.name) + ": compressed past its header's room");
          return;
        }
        if (!wrote(e, out_.patch(at, local_header(e.name, w, zip64)))) return;
        close_fd(e.fd);
        e.fd = -1;
      }
      done.push_back(w);
    }
    if (!write_directory(out_, entries_, done, limits_))
      fail("the archive's central directory: " + failure_reason(errno));
  }

  const std::string top_;
  Output out_;
  const ZipLimits limits_;
  std::vector<Entry> entries_;

  std::mutex m_;
  std::condition_variable cv_;
  std::set<std::pair<size_t, size_t>> pending_;  // later pieces to make
  size_t next_ = 0;      // the next entry whose first piece is to make
  size_t firsts_ = 0;    // first pieces in hand
  size_t writing_ = 0;   // the entry the writer is at
  uint64_t held_ = 0;    // bytes of pieces in hand or waiting
  bool failed_ = false;  // set once; error_ says why
  bool finished_ = false;
  std::string error_;
};

}  // namespace

bool write_zip(const std::string& top, const std::vector<std::string>& names,
               int out, unsigned threads, std::string& error,
               const ZipLimits& limits) {
  ZipWriter writer(top, names, out, limits);
  return writer.run(threads, error);
}

namespace {

// Deflate cannot make a file of this many bytes or fewer any smaller: it
// is stored without trying.
constexpr size_t kNeverSmaller = 4;

// An entry from the archive's cursor on, once its file has come: only
// those are held, so that memory does not grow with the entries.
struct StreamEntry {
  std::string name;  // asked for on the thread that gave its file
  bool executable = false;
  bool given = false;   // its file has come, and is no more to be taken
  bool ready = false;   // and may be written
  bool aside = false;   // written aside, at aside_at
  bool direct = false;  // written in the archive as it was compressed
  size_t pieces = 1;    // made in, where aside (a large file's)
  std::vector<unsigned char> data;  // as it goes into the archive
  uint64_t aside_at = 0;
  Written w;  // its size; the rest too, unless in_file
};

// A directory entry, named.
struct DirectoryEntry {
  size_t entry;
  std::string name;
};

// Files first..first + count - 1 of names, one after the other from
// entry on.
struct FileRun {
  size_t entry, first, count;
};

}  // namespace

struct ZipStream::State {
  explicit State(int fd) : out(fd) {}

  Output out;
  ZipLimits limits;
  std::string spill_name;
  int spill = -1;     // once made
  int spill_in = -1;  // the same, opened to be read back
  uint64_t spill_end = 0;
  // The entries: each file of names, with the directories it implies
  // before it. A file's name is asked for again as its file comes, and
  // held until it is written; only the directories' are kept, and where
  // the files' entries run.
  std::function<std::string(size_t)> name;
  size_t entries = 0;
  std::vector<DirectoryEntry> directories;  // in entry order
  std::vector<FileRun> runs;                // in entry order
  std::map<size_t, size_t> named;  // a name that is a directory's: its entry
  std::map<size_t, StreamEntry> waiting;  // from cursor on, by entry
  // The central directory as the entries are written: its last bytes,
  // and where those before them went aside, with how many.
  std::string directory;
  std::vector<std::pair<uint64_t, uint64_t>> directory_aside;
  std::vector<std::unique_ptr<Deflater>> deflaters;  // not in use

  mutable std::mutex m;
  size_t cursor = 0;             // the entry to write next
  uint64_t held = 0;             // bytes of entries held for their turn
  bool draining = false;         // a thread is writing entries
  unsigned helpers_running = 0;  // compress_large's helper threads
  bool failed = false;           // set once; error says why
  bool out_of_memory = false;
  std::string error;

  void fail_locked(std::string text) {
    if (!failed) error = std::move(text);
    failed = true;
  }
  void fail(std::string text) {
    std::lock_guard<std::mutex> lock(m);
    fail_locked(std::move(text));
  }
  void fail_memory() {
    std::lock_guard<std::mutex> lock(m);
    fail_locked("out of memory");
    out_of_memory = true;
  }
  bool wrote(const std::string& entry, bool ok) {
    if (!ok) fail(quoted_name(entry) + ": " + failure_reason(errno));
    return ok;
  }

  void add_file(size_t k);
  size_t entry_of(size_t k) const;
  const DirectoryEntry* directory_at(size_t i) const;
  std::string entry_name(size_t i) const;
  bool taken_locked(size_t i) const;
  bool spill_open_locked();
  bool copy_aside(uint64_t at, uint64_t n);
  void drain(std::unique_lock<std::mutex>& lock);
  bool write_entry(size_t i, const StreamEntry* e);
  bool record(const std::string& entry, bool is_directory, bool executable,
              const Written& w);
  bool write_central_directory();
  // Where a large file's compressed bytes go: n at data, at offset at
  // in the entry's data.
  using Sink =
      std::function<bool(const unsigned char* data, size_t n, uint64_t at)>;
  bool compress_large(const std::string& entry, const std::string& path,
                      Written& w, const Sink& sink);
  bool write_direct(const std::string& entry, size_t pieces,
                    const std::string& path, Written& w);
};

// File k of names, the next entry.
void ZipStream::State::add_file(size_t k) {
  if (runs.empty() || runs.back().entry + runs.back().count != entries ||
      runs.back().first + runs.back().count != k)
    runs.push_back(FileRun{entries, k, 0});
  runs.back().count++;
  entries++;
}

size_t ZipStream::State::entry_of(size_t k) const {
  const auto at = named.find(k);
  if (at != named.end()) return at->second;
  const auto run =
      std::upper_bound(runs.begin(), runs.end(), k,
                       [](size_t f, const FileRun& r) { return f < r.first; });
  return (run - 1)->entry + (k - (run - 1)->first);
}

const DirectoryEntry* ZipStream::State::directory_at(size_t i) const {
  const auto at = std::lower_bound(
      directories.begin(), directories.end(), i,
      [](const DirectoryEntry& d, size_t e) { return d.entry < e; });
  return at != directories.end() && at->entry == i ? &*at : nullptr;
}

std::string ZipStream::State::entry_name(size_t i) const {
  if (const DirectoryEntry* d = directory_at(i)) return d->name;
  const auto run =
      std::upper_bound(runs.begin(), runs.end(), i,
                       [](size_t e, const FileRun& r) { return e < r.entry; });
  return name((run - 1)->first + (i - (run - 1)->entry));
}

// Whether entry i is written, or its file has come, or it is a directory,
// which none comes for.
bool ZipStream::State::taken_locked(size_t i) const {
  if (i < cursor || directory_at(i) != nullptr) return true;
  const auto at = waiting.find(i);
  return at != waiting.end() && at->second.given;
}

// The aside file, made the first time it is needed.
bool ZipStream::State::spill_open_locked() {
  if (spill >= 0) return true;
  if ((spill = create_new_binary(spill_name.c_str())) >= 0) return true;
  fail_locked(quoted_name(spill_name) + ": " + failure_reason(errno));
  return false;
}

// The n bytes written aside at offset at, copied into the archive.
bool ZipStream::State::copy_aside(uint64_t at, uint64_t n) {
  std::string reason;
  if (spill_in < 0 &&
      open_regular(spill_name.c_str(), spill_in, reason) != Open::kOk) {
    fail(quoted_name(spill_name) + ": " + reason);
    return false;
  }
  std::vector<unsigned char> buf;
  for (uint64_t done = 0; done < n; done += kPiece) {
    const size_t count =
        static_cast<size_t>(std::min<uint64_t>(n - done, kPiece));
    buf.resize(count);
    if (!read_whole(spill_in, buf.data(), count, at + done)) {
      fail(quoted_name(spill_name) + ": " + read_failure());
      return false;
    }
    if (!out.put(buf.data(), count)) return false;
  }
  return true;
}

ZipStream::ZipStream(const std::vector<std::string>& names, int out,
                     std::string spill, const ZipLimits& limits)
    : ZipStream(
          names.size(), [names](size_t k) { return names[k]; }, out,
          std::move(spill), limits) {}

ZipStream::ZipStream(size_t count, std::function<std::string(size_t)> name,
                     int out, std::string spill, const ZipLimits& limits)
    : s_(new State(out)) {
  State& s = *s_;
  s.limits = limits;
  s.spill_name = std::move(spill);
  std::set<std::string> dirs;
  // A file in the folder of the one before implies no directory more.
  std::string folder;
  bool first = true;
  for (size_t k = 0; k < count; k++) {
    const std::string n = name(k);
    const size_t slash = n.rfind('/');
    const size_t length = slash == std::string::npos ? 0 : slash + 1;
    if (first || n.compare(0, length, folder) != 0 || folder.size() != length) {
      add_entries(n, dirs, [&](const std::string& entry, bool directory) {
        if (directory) s.directories.push_back({s.entries++, entry});
      });
      folder.assign(n, 0, length);
      first = false;
    }
    if (n.empty() || n.back() != '/') {
      s.add_file(k);
      continue;
    }
    for (const DirectoryEntry& d : s.directories)
      if (d.name == n) s.named[k] = d.entry;
  }
  s.name = std::move(name);
}

ZipStream::~ZipStream() {
  if (s_->spill >= 0) close_fd(s_->spill);
  if (s_->spill_in >= 0) close_fd(s_->spill_in);
}

bool ZipStream::out_of_memory() const {
  std::lock_guard<std::mutex> lock(s_->m);
  return s_->out_of_memory;
}

bool ZipStream::failed() const {
  std::lock_guard<std::mutex> lock(s_->m);
  return s_->failed;
}

void ZipStream::put(size_t k, const char* data, size_t size, bool executable) {
  State& s = *s_;
  const size_t at = s.entry_of(k);
  std::unique_ptr<Deflater> d;
  {
    std::lock_guard<std::mutex> lock(s.m);
    if (s.failed || s.taken_locked(at)) return;
    if (!s.deflaters.empty()) {
      d = std::move(s.deflaters.back());
      s.deflaters.pop_back();
    }
  }
  if (d == nullptr) d.reset(new Deflater);
  std::string name = s.entry_name(at);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  Written w;
  w.size = size;
  w.crc = static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(size)));
  std::vector<unsigned char> packed;
  bool stored = size <= kNeverSmaller;
  if (!stored && !deflate_with(*d, bytes, 0, size, true, packed)) {
    s.fail_memory();
    return;
  }
  // Stored where deflate does not make it smaller, as write_zip does.
  stored = stored || packed.size() >= size;
  if (stored) packed.assign(bytes, bytes + size);
  w.method = stored ? 0 : 8;
  w.compressed = packed.size();
  std::unique_lock<std::mutex> lock(s.m);
  s.deflaters.push_back(std::move(d));
  // Those before it that are there go first: it may be next by then.
  s.drain(lock);
  if (s.failed || s.taken_locked(at)) return;
  StreamEntry& e = s.waiting[at];
  e.name = std::move(name);
  e.given = true;
  e.executable = executable;
  e.w = w;
  if (at != s.cursor && s.held + packed.size() > s.limits.held) {
    if (!s.spill_open_locked()) return;
    e.aside = true;
    e.aside_at = s.spill_end;
    s.spill_end += packed.size();
    lock.unlock();
    const bool ok =
        write_at(s.spill, reinterpret_cast<const char*>(packed.data()),
                 packed.size(), static_cast<long long>(e.aside_at));
    const int saved = errno;
    lock.lock();
    if (!ok)
      return s.fail_locked(quoted_name(s.spill_name) + ": " +
                           failure_reason(saved));
  } else {
    s.held += packed.size();
    e.data = std::move(packed);
  }
  e.ready = true;
  s.drain(lock);
}

void ZipStream::put_file(size_t k, const std::string& path, uint64_t size) {
  State& s = *s_;
  const size_t at = s.entry_of(k);
  const std::string name = s.entry_name(at);
  std::unique_lock<std::mutex> lock(s.m);
  if (s.failed || s.taken_locked(at)) return;
  StreamEntry& e = s.waiting[at];
  e.name = name;
  e.given = true;
  e.w.size = size;
  e.pieces =
      static_cast<size_t>(std::max<uint64_t>(1, (size + kPiece - 1) / kPiece));
  // Its turn, with no one writing: straight into the archive.
  s.drain(lock);
  if (!s.failed && at == s.cursor && !s.draining && e.pieces > 1) {
    s.draining = true;
    lock.unlock();
    Written w = e.w;
    w.offset = s.out.offset();
    bool ok;
    try {
      ok = s.write_direct(name, e.pieces, path, w);
    } catch (const std::bad_alloc&) {
      s.fail_memory();
      ok = false;
    }
    lock.lock();
    s.draining = false;
    if (!ok) return;
    e.w = w;
    e.direct = e.ready = true;
    s.drain(lock);
    return;
  }
  if (!s.spill_open_locked()) return;
  // Room aside for the most that deflate makes of it, so that large files
  // compressed at once on several threads each have their own.
  e.aside_at = s.spill_end;
  s.spill_end += size + (size >> 7) + 64 * e.pieces;
  lock.unlock();
  Written w = e.w;
  const bool ok = s.compress_large(
      name, path, w, [&](const unsigned char* data, size_t n, uint64_t off) {
        if (write_at(s.spill, reinterpret_cast<const char*>(data), n,
                     static_cast<long long>(e.aside_at + off)))
          return true;
        s.fail(quoted_name(s.spill_name) + ": " + failure_reason(errno));
        return false;
      });
  lock.lock();
  if (!ok) return;
  e.w = w;
  e.aside = e.ready = true;
  s.drain(lock);
}

// A large file whose turn it is, written as it is compressed: its local
// header completed once its data is written, as write_zip does.
bool ZipStream::State::write_direct(const std::string& entry, size_t pieces,
                                    const std::string& path, Written& w) {
  const uint64_t most = w.size + (w.size >> 7) + 64 * pieces;
  const bool zip64 = std::max(w.size, most) >= limits.max32;
  const uint64_t at = w.offset;
  if (!wrote(entry, out.put(local_header(entry, w, zip64)))) return false;
  if (!compress_large(entry, path, w,
                      [&](const unsigned char* data, size_t n, uint64_t) {
                        return wrote(entry, out.put(data, n));
                      }))
    return false;
  if (!zip64 && w.compressed >= limits.max32) {
    fail(quoted_name(entry) + ": compressed past its header's room");
    return false;
  }
  return wrote(entry, out.patch(at, local_header(entry, w, zip64)));
}

// Writes the entries whose turn has come, one thread at a time: the one
// that gives the entry the archive is at goes on while the next is there
// too; the others leave theirs to it.
void ZipStream::State::drain(std::unique_lock<std::mutex>& lock) {
  if (draining) return;
  draining = true;
  while (!failed && cursor < entries) {
    const size_t i = cursor;
    const auto at = waiting.find(i);
    const StreamEntry* e = at == waiting.end() ? nullptr : &at->second;
    if (e == nullptr ? directory_at(i) == nullptr : !e->ready) break;
    lock.unlock();
    bool ok;
    try {
      ok = write_entry(i, e);
    } catch (const std::bad_alloc&) {
      fail_memory();
      ok = false;
    }
    lock.lock();
    if (e != nullptr) {
      held -= e->data.size();
      waiting.erase(at);
    }
    if (!ok) break;
    ++cursor;
  }
  draining = false;
}

// Entry i, of file e or a directory where e is null, written in the
// archive, and its record put in the central directory.
bool ZipStream::State::write_entry(size_t i, const StreamEntry* e) {
  if (interrupt_signal() != 0) {
    fail("interrupted");
    return false;
  }
  const std::string& entry = e != nullptr ? e->name : directory_at(i)->name;
  if (e == nullptr) {
    Written w;
    w.offset = out.offset();
    return wrote(entry, out.put(local_header(entry, w, false))) &&
           record(entry, true, false, w);
  }
  // Written as it was compressed.
  if (e->direct) return record(entry, false, e->executable, e->w);
  Written w = e->w;
  w.offset = out.offset();
  // A file of many pieces has the header write_zip gives it: zip64 where
  // the most deflate could have made of it needs it, as that was all
  // that was known when its header was begun.
  const uint64_t most =
      e->pieces > 1 ? w.size + (w.size >> 7) + 64 * e->pieces : w.compressed;
  const bool zip64 = std::max(w.size, most) >= limits.max32;
  if (e->pieces > 1 && !zip64 && w.compressed >= limits.max32) {
    fail(quoted_name(entry) + ": compressed past its header's room");
    return false;
  }
  if (!wrote(entry, out.put(local_header(entry, w, zip64)))) return false;
  if (!e->aside) {
    if (!wrote(entry, out.put(e->data.data(), e->data.size()))) return false;
  } else if (!copy_aside(e->aside_at, w.compressed)) {
    wrote(entry, false);
    return false;
  }
  return record(entry, false, e->executable, w);
}

// The entry's record in the central directory; where memory holds
// limits.directory_held bytes of them, they go aside.
bool ZipStream::State::record(const std::string& entry, bool is_directory,
                              bool executable, const Written& w) {
  put_central_record(directory, entry, is_directory, executable, w, limits);
  if (directory.size() < limits.directory_held) return true;
  std::unique_lock<std::mutex> lock(m);
  if (!spill_open_locked()) return false;
  const uint64_t at = spill_end;
  spill_end += directory.size();
  lock.unlock();
  if (!write_at(spill, directory.data(), directory.size(),
                static_cast<long long>(at))) {
    fail(quoted_name(spill_name) + ": " + failure_reason(errno));
    return false;
  }
  directory_aside.emplace_back(at, directory.size());
  directory.clear();
  return true;
}

// The central directory, what went aside of it first, and its end.
bool ZipStream::State::write_central_directory() {
  const uint64_t start = out.offset();
  for (const auto& part : directory_aside)
    if (!copy_aside(part.first, part.second)) return false;
  std::string end = std::move(directory);
  put_directory_end(end, entries, start, out.offset() + end.size(), limits);
  return out.put(end) && out.flush();
}

// A large file at path, compressed in pieces on threads, a window of them
// ahead of the one written, and handed in order to sink (which says why
// where it fails); w given its size, and made its CRC, method and
// compressed size.
bool ZipStream::State::compress_large(const std::string& entry,
                                      const std::string& path, Written& w,
                                      const Sink& sink) {
  int fd;
  std::string reason;
  if (open_regular(path.c_str(), fd, reason) != Open::kOk) {
    fail(quoted_name(entry) + ": " + reason);
    return false;
  }
  const uint64_t size = w.size;
  const size_t pieces =
      static_cast<size_t>(std::max<uint64_t>(1, (size + kPiece - 1) / kPiece));
  std::vector<Piece> made(pieces);
  std::vector<unsigned char> in(
      static_cast<size_t>(std::min<uint64_t>(size, kPiece)));
  Piece& first = made[0];
  if (!read_whole(fd, in.data(), in.size(), 0)) {
    fail(quoted_name(entry) + ": " + read_failure());
    close_fd(fd);
    return false;
  }
  first.length = in.size();
  first.crc = static_cast<uint32_t>(crc32(0, in.data(), in.size()));
  if (!deflate_piece(in.data(), 0, in.size(), pieces == 1, first.data)) {
    fail_memory();
    close_fd(fd);
    return false;
  }
  // Judged by its first piece, as write_zip judges a file of many.
  const bool stored = first.data.size() >= in.size();
  if (stored) first.data.assign(in.begin(), in.end());
  w.method = stored ? 0 : 8;

  std::mutex pm;
  std::condition_variable cv;
  size_t next = 1, written = 1;
  bool bad = false, memory = false;
  std::string why;
  // This thread may be a worker held to a processor of its own: the
  // helpers are not.
  unsigned threads = static_cast<unsigned>(
      std::min<size_t>(process_processor_count(), pieces - 1));
  // Several large files may be compressed at once, each on a worker with
  // helpers of its own: threads, their stacks and the pieces in hand then
  // grow as the square of the processors. Under a limit on the address
  // space, which would refuse them, the helpers of all the files are held
  // to one per processor (the rest is made on the worker itself).
  const bool limited = address_space_limited();
  if (limited) {
    std::lock_guard<std::mutex> l(m);
    const unsigned cap = process_processor_count();
    threads =
        std::min(threads, helpers_running < cap ? cap - helpers_running : 0u);
    helpers_running += threads;
  }
  const size_t window = 2 * static_cast<size_t>(std::max(1u, threads));
  // Piece k made, on whichever thread took it.
  auto make = [&](size_t k, std::vector<unsigned char>& buf) {
    Piece p;
    std::string failed_why;
    bool ok, short_of_memory = false;
    try {
      ok = make_later_piece(fd, size, k, pieces, stored, buf, p, failed_why);
    } catch (const std::bad_alloc&) {
      ok = false;
      short_of_memory = true;
    }
    std::lock_guard<std::mutex> l(pm);
    if (!ok) {
      memory = memory || short_of_memory || failed_why == kNoCompress;
      if (!bad) why.swap(failed_why);  // no copy: this may be a helper
      bad = true;
    } else {
      p.done = true;
      made[k] = std::move(p);
    }
    cv.notify_all();
  };
  auto work = [&] {
    std::vector<unsigned char> buf;
    for (;;) {
      size_t k;
      {
        std::unique_lock<std::mutex> l(pm);
        cv.wait(l, [&] {
          return bad || next >= pieces || next < written + window;
        });
        if (bad || next >= pieces) return;
        k = next++;
      }
      make(k, buf);
    }
  };
  // As many helpers as can be started: where none can, this thread makes
  // every piece itself.
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
      helpers.emplace_back(work);
      place_on_any_processor(helpers.back());
    }
  } catch (const std::exception&) {
  }

  uint64_t compressed = 0;
  uint32_t crc = 0;
  bool ok = true;
  try {
    std::vector<unsigned char> buf;
    for (size_t k = 0; ok && k < pieces; ++k) {
      if (k > 0) {
        std::unique_lock<std::mutex> l(pm);
        if (next == k && !bad) {  // not taken yet: made here
          ++next;
          l.unlock();
          make(k, buf);
          l.lock();
        }
        cv.wait(l, [&] { return bad || made[k].done; });
        if (bad) {
          ok = false;
          break;
        }
      }
      if (interrupt_signal() != 0) {
        fail("interrupted");
        ok = false;
        break;
      }
      Piece& p = made[k];
      ok = sink(p.data.data(), p.data.size(), compressed);
      compressed += p.data.size();
      crc = static_cast<uint32_t>(
          crc32_combine(crc, p.crc, static_cast<z_off_t>(p.length)));
      std::vector<unsigned char>().swap(p.data);
      std::lock_guard<std::mutex> l(pm);
      written = k + 1;
      cv.notify_all();
    }
  } catch (const std::bad_alloc&) {
    ok = false;
    std::lock_guard<std::mutex> l(pm);
    memory = true;
  }
  {
    std::lock_guard<std::mutex> l(pm);
    if (memory)
      fail_memory();
    else if (bad && !why.empty())
      fail(quoted_name(entry) + ": " + why);
    bad = true;
    cv.notify_all();
  }
  for (std::thread& t : helpers) t.join();
  if (limited) {
    std::lock_guard<std::mutex> l(m);
    helpers_running -= threads;
  }
  close_fd(fd);
  if (!ok) return false;
  w.crc = crc;
  w.compressed = compressed;
  return true;
}

bool ZipStream::finish(std::string& error) {
  State& s = *s_;
  std::unique_lock<std::mutex> lock(s.m);
  s.drain(lock);
  if (!s.failed && s.cursor < s.entries)
    s.fail_locked(quoted_name(s.entry_name(s.cursor)) +
                  ": never came to the archive");
  if (s.failed) {
    error = s.error;
    return false;
  }
  lock.unlock();
  if (!s.write_central_directory()) {
    const int saved = errno;
    lock.lock();
    error = s.failed
                ? s.error
                : "the archive's central directory: " + failure_reason(saved);
    return false;
  }
  return true;
}
