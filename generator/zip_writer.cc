#include "zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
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

// Raw deflate, level 1, of in[skip..n), with in[0..skip) as its
// dictionary; the stream finished where last, or else ended on a byte.
bool deflate_piece(const unsigned char* in, size_t skip, size_t n, bool last,
                   std::vector<unsigned char>& out) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  bool ok = skip == 0 ||
            deflateSetDictionary(&z, in, static_cast<uInt>(skip)) == Z_OK;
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
  deflateEnd(&z);
  return ok;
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

class ZipWriter {
 public:
  ZipWriter(const std::string& top, const std::vector<std::string>& names,
            int out, const ZipLimits& limits)
      : top_(top), out_(out), limits_(limits) {
    std::set<std::string> dirs;
    for (const std::string& name : names) {
      for (size_t slash = name.find('/'); slash != std::string::npos;
           slash = name.find('/', slash + 1)) {
        std::string dir = name.substr(0, slash + 1);
        if (dirs.insert(dir).second) add(dir, true);
      }
      if (name.empty() || name.back() != '/') add(name, false);
    }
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
    const uint64_t start = static_cast<uint64_t>(k) * kPiece;
    const size_t count =
        static_cast<size_t>(std::min<uint64_t>(e.size - start, kPiece));
    const size_t skip = e.stored ? 0 : kWindow;
    const bool last = k + 1 == e.pieces.size();
    Piece p;
    in.resize(skip + count);
    bool ok = read(e, e.fd, in.data(), skip + count, start - skip);
    if (ok) {
      p.length = count;
      p.crc = static_cast<uint32_t>(crc32(0, in.data() + skip, count));
      if (e.stored) {
        p.data.assign(in.begin(), in.end());
      } else if (!deflate_piece(in.data(), skip, skip + count, last, p.data)) {
        fail(quoted_name(e.name) + ": cannot compress it");
        ok = false;
      }
    }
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
    fail(quoted_name(e.name) + ": " +
         (errno != 0 ? failure_reason(errno) : "changed while it was read"));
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

  // The local header; zip64 where a size may reach max32, both sizes in
  // it then, as the format wants.
  std::string local_header(const Entry& e, const Written& w, bool zip64) {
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
    put16(h, e.name.size());
    put16(h, zip64 ? 20 : 0);
    h += e.name;
    if (zip64) {
      put16(h, 0x0001);
      put16(h, 16);
      put64(h, w.size);
      put64(h, w.compressed);
    }
    return h;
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
      if (!wrote(e, out_.put(local_header(e, w, zip64)))) return;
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
        if (!wrote(e, out_.patch(at, local_header(e, w, zip64)))) return;
        close_fd(e.fd);
        e.fd = -1;
      }
      done.push_back(w);
    }
    write_directory(done);
  }

  void write_directory(const std::vector<Written>& done) {
    const uint64_t start = out_.offset();
    std::string b;
    bool ok = true;
    for (size_t i = 0; i < done.size() && ok; ++i) {
      const Written& w = done[i];
      const Entry& e = entries_[i];
      // Only the fields that do not fit go into the zip64 field, in this
      // order.
      std::string extra;
      if (w.size >= limits_.max32) put64(extra, w.size);
      if (w.compressed >= limits_.max32) put64(extra, w.compressed);
      if (w.offset >= limits_.max32) put64(extra, w.offset);
      auto field = [&](uint64_t v) {
        return v >= limits_.max32 ? 0xFFFFFFFF : v;
      };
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
      put16(b, e.name.size());
      put16(b, extra.empty() ? 0 : extra.size() + 4);
      put16(b, 0);  // comment
      put16(b, 0);  // disk
      put16(b, 0);  // internal attributes
      // The Unix mode above, MS-DOS's directory bit below.
      const uint32_t mode = e.directory    ? 040755
                            : e.executable ? 0100755
                                           : 0100644;
      put32(b, (mode << 16) | (e.directory ? 0x10 : 0));
      put32(b, field(w.offset));
      b += e.name;
      if (!extra.empty()) {
        put16(b, 0x0001);
        put16(b, extra.size());
        b += extra;
      }
      if (b.size() >= kPiece) {
        ok = out_.put(b);
        b.clear();
      }
    }
    const uint64_t end = out_.offset() + b.size();
    const uint64_t count = done.size(), size = end - start;
    if (count >= limits_.max16 || size >= limits_.max32 ||
        start >= limits_.max32) {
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
    put16(b, count >= limits_.max16 ? 0xFFFF : count);
    put16(b, count >= limits_.max16 ? 0xFFFF : count);
    put32(b, size >= limits_.max32 ? 0xFFFFFFFF : size);
    put32(b, start >= limits_.max32 ? 0xFFFFFFFF : start);
    put16(b, 0);
    if (!ok || !out_.put(b) || !out_.flush())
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
