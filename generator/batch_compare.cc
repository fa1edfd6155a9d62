#include "batch_compare.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "case_grammar.h"
#include "case_text.h"
#include "platform.h"
#include "quote.h"
#include "thread_buffers.h"

namespace {

// Whether the file's first bytes are the header (which ends in "\n"), its
// line end as LF or as CR LF; sets end past it.
bool same_header(std::string_view file, std::string_view header, size_t& end) {
  std::string_view line = header.substr(0, header.size() - 1);
  if (file.substr(0, line.size()) != line) return false;
  size_t pos = line.size();
  if (!read_line_end(file, pos)) return false;
  end = pos;
  return true;
}

// Follows the values of a file as it goes by, read by read, against those the
// batch writes, and keeps the first that differs. Bytes that are not digits
// or spaces make no sense of it, but the file is then malformed, which is
// said instead.
struct ValueFollower {
  CaseValues want;
  bool in_header = true;
  long long index = 0;  // of the value being read
  long long value = 0;
  bool digits = false;
  bool found = false;  // a difference
  long long at = 0;    // its index
  long long has = 0;   // the file's value there
  int writes = 0;      // the batch's, or 0 when it has no more
};

void follow(ValueFollower& f, const char* p, size_t n) {
  for (size_t k = 0; k < n && !f.found; k++) {
    char ch = p[k];
    if (f.in_header) {
      f.in_header = ch != '\n';
      continue;
    }
    if (is_digit(ch)) {
      if (f.value < (1LL << 40)) f.value = f.value * 10 + (ch - '0');
      f.digits = true;
      continue;
    }
    if (ch != kValueEnd || !f.digits) continue;
    int want = 0;
    if (!case_values_next(f.want, want) || want != f.value) {
      f.found = true;
      f.at = f.index;
      f.has = f.value;
      f.writes = want;
    }
    f.index++;
    f.value = 0;
    f.digits = false;
  }
}

// A source that hands the file's bytes on to check_case_input and shows
// them to a ValueFollower and, the first of them, to the header window.
struct Watched {
  Source src;
  ValueFollower* follower;
  std::string* head;
};

constexpr size_t kHeadWindow = 64;

long read_watched(void* ctx, char* buf, size_t size) {
  Watched& w = *static_cast<Watched*>(ctx);
  long got = w.src.read(w.src.ctx, buf, size);
  if (got > 0) {
    size_t n = static_cast<size_t>(got);
    if (w.head->size() < kHeadWindow)
      w.head->append(buf, std::min(n, kHeadWindow - w.head->size()));
    follow(*w.follower, buf, n);
  }
  return got;
}

// A file to compare, read into the thread's buffer for it.
Block compared_file(Source src) {
  std::vector<char>& buf = thread_buffers().file;
  buf.resize(kCheckBlock);
  return Block{src, buf.data(), buf.size()};
}

}  // namespace

bool case_header_matches(std::string_view head, const Case& c, size_t& end) {
  char header[kHeaderRoom];
  size_t header_len = case_header(c, header);
  return same_header(head, std::string_view(header, header_len), end);
}

namespace {

// The file, from where it is read to, and the text of v's values from
// where v is up to v.m are taken a block at a time and compared with
// memcmp: a file that is the same is never parsed. The values are marked
// in blocked.
int compare_values(Block& file, CaseValues& values, BlockedSet& blocked,
                   std::string& problem, ValuesCompare& how) {
  std::vector<char>& want_buf = thread_buffers().text;
  want_buf.resize(kCheckBlock);
  size_t want_len = 0;
  size_t want_pos = 0;
  how.length = 0;
  for (;;) {
    if (want_pos == want_len) {
      want_len = case_values_text(values, want_buf.data(), want_buf.size(),
                                  blocked, how.mark_draws);
      want_pos = 0;
      how.length += static_cast<long long>(want_len);
    }
    if (want_len == 0 && how.prefix) return 1;  // whatever follows
    if (file.pos == file.len) {
      file.len = file.pos = 0;
      if (!file.fill(1)) {
        problem = failure_reason(errno);
        return -1;
      }
    }
    if (want_len == 0 || file.len == 0)  // one has ended: both, if the same
      return want_len == 0 && file.len == 0 ? 1 : 0;
    size_t k = std::min(want_len - want_pos, file.len - file.pos);
    if (std::memcmp(want_buf.data() + want_pos, file.buf + file.pos, k) != 0)
      return 0;
    want_pos += k;
    file.pos += k;
  }
}

}  // namespace

int compare_case_input(Source src, const Case& c, const Rng& rng,
                       BlockedSet& blocked, std::string& problem) {
  Block file = compared_file(src);
  blocked_clear_to(blocked, c.n);
  if (!file.fill(kHeaderRoom + 1)) {
    problem = failure_reason(errno);
    return -1;
  }
  if (!case_header_matches(std::string_view(file.buf, file.len), c, file.pos))
    return 0;
  CaseValues values;
  case_values_start(values, c, rng);
  ValuesCompare whole;
  return compare_values(file, values, blocked, problem, whole);
}

int compare_case_values(Source src, CaseValues& values, BlockedSet& blocked,
                        std::string& problem, ValuesCompare& how) {
  Block file = compared_file(src);
  blocked_clear(blocked);
  return compare_values(file, values, blocked, problem, how);
}

int explain_difference(Source src, const Case& c, const Rng& rng, uint32_t seed,
                       std::string& problem) {
  ValueFollower follower;
  case_values_start(follower.want, c, rng);
  std::string head;
  Watched watched{src, &follower, &head};
  thread_local BlockedSet scratch;
  long long good = 0;
  int n = check_case_input(Source{read_watched, &watched}, kCheckBlock, scratch,
                           problem, &good);
  if (n < 0) return -1;
  Header h;
  if (read_header(head, h) && (h.n != c.n || h.m != c.m)) {
    problem = "the header is " + as_written(h.n_text) + " " +
              as_written(h.m_text) + ", the batch says " + std::to_string(c.n) +
              " " + std::to_string(c.m);
    return 0;
  }
  // The first difference: a value before any fault, or else the fault, in
  // the words of check_case_input.
  bool value_first =
      follower.found && follower.writes != 0 && follower.at < good;
  if (n == 0 && !value_first) return 0;
  if (value_first) {
    problem = "the " + ordinal(follower.at + 1) + " value is " +
              std::to_string(follower.has) + ", seed " + std::to_string(seed) +
              " writes " + std::to_string(follower.writes);
  } else {
    problem = "is not what seed " + std::to_string(seed) + " writes";
  }
  return 0;
}
