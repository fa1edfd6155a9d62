#include "input.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "bounds.h"
#include "platform.h"
#include "quote.h"

namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// "case 3: ", or nothing for the test count (case 0).
std::string where(long long case_no) {
  return case_no == 0 ? "" : "case " + std::to_string(case_no) + ": ";
}

void stop_reading(BatchReader& r, std::string error) {
  r.state = BatchReader::kFailed;
  r.error = std::move(error);
}

const char* field_name(int field) {
  return field == 0 ? "the test count" : field == 1 ? "n" : "m";
}

// Checks the token in hand as the current field and moves on to the next.
// whole is false when the token is longer than kMaxToken, of which only the
// first kMaxToken bytes are kept.
void take_token(BatchReader& r, bool whole) {
  std::string_view token(r.token, r.len);
  r.len = 0;
  const char* what = field_name(r.field);
  long long lo = r.field == 1 ? 1 : INT_MIN;
  long long hi = r.field == 1 ? kMaxN : INT_MAX;
  long long v;
  if (!parse_integer(token, v)) {
    r.bad_token = true;
    stop_reading(
        r, where(r.case_no) + "expected " + what + ", found " + quoted(token));
    return;
  }
  if (v < lo || v > hi || !whole) {
    // A number of a thousand digits is shown by its first few.
    std::string shown(token.substr(0, 24));
    if (token.size() > 24) shown += "...";
    if (!whole) shown += " (over " + std::to_string(kMaxToken) + " characters)";
    r.bad_token = true;
    stop_reading(r, where(r.case_no) + what + " is " + shown + ", must be " +
                        std::to_string(lo) + ".." + std::to_string(hi));
    return;
  }
  int value = static_cast<int>(v);
  if (r.field == 0) {
    r.t = value;
    if (r.t <= 0) {
      r.state = BatchReader::kDone;
      return;
    }
    r.case_no = 1;
    r.field = 1;
  } else if (r.field == 1) {
    r.current.n = value;
    r.field = 2;
  } else {
    r.current.m = value;
    try {
      r.cases->push_back(r.current);
    } catch (const std::bad_alloc&) {
      stop_reading(r, "out of memory after reading " +
                          std::to_string(r.case_no - 1) + " of " +
                          std::to_string(r.t) + " cases");
      return;
    }
    if (r.case_no == r.t) {
      r.state = BatchReader::kDone;
      return;
    }
    r.case_no++;
    r.field = 1;
  }
}

void take_byte(BatchReader& r, unsigned char c) {
  if (is_space(c)) {
    if (r.len > 0) take_token(r, true);
  } else if (r.len == kMaxToken) {
    take_token(r, false);  // fails: no valid token is this long
  } else {
    r.token[r.len++] = static_cast<char>(c);
  }
}

// The bytes held back while they might have been a byte-order mark.
void release_mark(BatchReader& r) {
  for (int k = 0; k < r.marked && r.state == BatchReader::kReading; k++)
    take_byte(r, r.mark[k]);
  r.marked = 0;
}

// Looks at byte c at offset 0, 1 or 2 of the input for a byte-order mark.
// Returns true when c is held back or dropped as part of one.
bool in_mark(BatchReader& r, unsigned char c) {
  if (r.offset == 0 && (c == 0xEF || c == 0xFF || c == 0xFE)) {
    r.mark[r.marked++] = c;
    return true;
  }
  if (r.marked == 1 &&
      ((r.mark[0] == 0xFF && c == 0xFE) || (r.mark[0] == 0xFE && c == 0xFF))) {
    r.marked = 0;
    stop_reading(r, std::string("standard input is UTF-16 (it starts with ") +
                        (c == 0xFE ? "FF FE" : "FE FF") +
                        "); save the batch as ASCII or UTF-8");
    return true;
  }
  if (r.marked == 1 && r.mark[0] == 0xEF && c == 0xBB) {
    r.mark[r.marked++] = c;
    return true;
  }
  if (r.marked == 2 && c == 0xBF) {
    r.marked = 0;  // a UTF-8 mark: skipped
    return true;
  }
  release_mark(r);
  return false;
}

}  // namespace

void batch_start(BatchReader& r, std::vector<Case>& cases) {
  r = BatchReader();
  r.cases = &cases;
  cases.clear();
}

size_t batch_feed(BatchReader& r, const char* data, size_t size) {
  size_t i = 0;
  while (i < size && r.state == BatchReader::kReading) {
    unsigned char c = static_cast<unsigned char>(data[i++]);
    bool held = r.offset < 3 && in_mark(r, c);
    r.offset++;
    if (!held && r.state == BatchReader::kReading) take_byte(r, c);
  }
  return i;
}

void batch_end(BatchReader& r) {
  release_mark(r);
  if (r.state == BatchReader::kReading && r.len > 0) take_token(r, true);
  if (r.state != BatchReader::kReading) return;
  if (r.field == 0) {
    stop_reading(r, "expected the test count, found end of input");
  } else if (r.field == 1) {
    stop_reading(r, "input ends after " + std::to_string(r.case_no - 1) +
                        " of " + std::to_string(r.t) + " cases");
  } else {
    stop_reading(r, where(r.case_no) + "input ends before m");
  }
}

namespace {

// One read of the batch's text. A stop asked for ends the reading as an
// interrupted read does, whatever the read brought: while text is waiting no
// read is interrupted, and a writer that never stops would be read for ever.
long read_batch_text(int fd, char* buf, size_t size) {
  long got = read_some(fd, buf, size);
  if (got < 0 || interrupt_signal() == 0) return got;
  errno = EINTR;
  return -1;
}

bool all_space(const char* data, size_t size) {
  for (size_t k = 0; k < size; k++)
    if (!is_space(static_cast<unsigned char>(data[k]))) return false;
  return true;
}

// Once the batch is done after used of the len bytes in buffer: takes the
// rest of the T-th pair's line as the batch's, sets goes_on when what
// follows is more than white space, and gives what follows back to a file
// that can take it. A file is read on for this where the bytes at hand end
// too soon to tell, so that neither depends on where a read ended; from a
// pipe, what was read is all there is to look at.
void look_past_the_batch(int fd, std::vector<char>& buffer, size_t used,
                         size_t len, bool& goes_on) {
  const bool file = can_give_back(fd);
  auto space = [&](size_t k) {
    return is_space(static_cast<unsigned char>(buffer[k]));
  };
  // The byte that ended the last number may have ended its line already.
  bool line_done = used > 0 && buffer[used - 1] == '\n';
  size_t pos = used;
  for (bool more = file;; more = false) {
    while (!line_done && pos < len && space(pos))
      line_done = buffer[pos++] == '\n';
    size_t k = pos;
    while (k < len && space(k)) k++;
    goes_on = k < len;
    if (!more || goes_on || (line_done && len - pos >= 64)) break;
    // Read on into the room after the bytes at hand, which go back.
    if (buffer.size() - len < (1 << 16)) buffer.resize(len + (1 << 16));
    long got = read_batch_text(fd, buffer.data() + len, buffer.size() - len);
    if (got <= 0) break;
    len += static_cast<size_t>(got);
  }
  if (file && pos < len) give_back(fd, static_cast<long long>(len - pos));
}

// After the batch, for BatchRead::kWholeInput: the rest of buffer from used
// on, then read on until the first byte that is more than white space, which
// decides that the batch goes on, or the end of the input, which decides
// that it does not; no further, for a writer may never stop. Returns false
// with error set when a read fails.
bool read_on_past_the_batch(int fd, std::vector<char>& buffer, size_t used,
                            size_t len, bool& goes_on, std::string& error) {
  for (;;) {
    goes_on = !all_space(buffer.data() + used, len - used);
    if (goes_on) return true;
    long got = read_batch_text(fd, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      error = std::string("standard input: ") + std::strerror(errno);
      return false;
    }
    used = 0;
    len = static_cast<size_t>(got);
  }
}

// A batch typed at a terminal, fed a line at a time: a line that holds a
// bad token is said and dropped, with the reader put back where the line
// began, so that one typo costs the setter that line, not every line typed
// so far. The lines before it stay taken.
struct TypedLines {
  BatchReader line_start;  // the reader as the line in hand began
  size_t cases = 0;        // the cases taken then
  bool dropping = false;   // the rest of a bad line is still to come

  size_t feed(BatchReader& r, const char* data, size_t size) {
    size_t i = 0;
    while (i < size && r.state == BatchReader::kReading) {
      const void* nl = std::memchr(data + i, '\n', size - i);
      const size_t end =
          nl != nullptr ? static_cast<const char*>(nl) - data + 1 : size;
      if (dropping) {
        dropping = nl == nullptr;
        i = end;
        continue;
      }
      i += batch_feed(r, data + i, end - i);
      if (r.state == BatchReader::kFailed && r.bad_token) {
        put_text(stderr, "generator: " + r.error +
                             "; that line is dropped: type it again\n");
        std::fflush(stderr);
        r = line_start;
        r.cases->resize(cases);
        dropping = nl == nullptr;
        i = end;
        continue;
      }
      if (nl != nullptr && i == end) {
        line_start = r;
        cases = r.cases->size();
      }
    }
    return i;
  }
};

}  // namespace

bool read_batch(int fd, std::vector<Case>& cases, std::string& error,
                bool& goes_on, BatchRead how) {
  BatchReader r;
  batch_start(r, cases);
  goes_on = false;
  std::vector<char> buffer(1 << 16);  // not on the stack, which may be small
  char* buf = buffer.data();
  const bool terminal = is_terminal(fd);
  TypedLines typed;
  typed.line_start = r;
  while (r.state == BatchReader::kReading) {
    // One read at a time, never asking for more once the batch is done: a
    // terminal or a pipe that stays open hands over what it has.
    long got = read_batch_text(fd, buf, buffer.size());
    if (got < 0) {
      error = "standard input: " + failure_reason(errno);
      return false;
    }
    if (got == 0) {
      batch_end(r);
      continue;
    }
    size_t len = static_cast<size_t>(got);
    size_t used = terminal ? typed.feed(r, buf, len) : batch_feed(r, buf, len);
    if (r.state != BatchReader::kDone) continue;
    // A setter typing the batch sees it whole, and is not to be kept
    // waiting for an end of input once the T-th pair is in.
    if (how == BatchRead::kUpToTheBatch || terminal)
      look_past_the_batch(fd, buffer, used, len, goes_on);
    else if (!read_on_past_the_batch(fd, buffer, used, len, goes_on, error))
      return false;
  }
  error = r.error;
  return r.state == BatchReader::kDone;
}

bool file_holds_batch(int fd) {
  long long at = regular_file_offset(fd);
  if (at < 0) return false;
  std::vector<Case> cases;
  BatchReader r;
  batch_start(r, cases);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    long got = peek_at(fd, buffer.data(), buffer.size(), at);
    if (got < 0) return false;
    if (got == 0) break;
    at += got;
    const size_t len = static_cast<size_t>(got);
    const size_t used = r.state == BatchReader::kReading
                            ? batch_feed(r, buffer.data(), len)
                            : 0;
    // Decided as soon as the text is no batch, or a batch of no cases, or
    // goes on past its T-th pair.
    if (r.state == BatchReader::kFailed ||
        (r.state == BatchReader::kDone &&
         (cases.empty() || !all_space(buffer.data() + used, len - used))))
      return false;
  }
  if (r.state == BatchReader::kReading) batch_end(r);
  return r.state == BatchReader::kDone && !cases.empty();
}

bool parse_batch(std::string_view text, std::vector<Case>& cases,
                 std::string& error) {
  BatchReader r;
  batch_start(r, cases);
  batch_feed(r, text.data(), text.size());
  if (r.state == BatchReader::kReading) batch_end(r);
  error = r.error;
  return r.state == BatchReader::kDone;
}

bool parse_integer(std::string_view text, long long& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i++;
  }
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (v < (1LL << 40)) v = v * 10 + (text[i] - '0');  // saturate
  }
  value = negative ? -v : v;
  return true;
}

std::string batch_goes_on(size_t count, const char* done) {
  const std::string cases =
      counted(static_cast<long long>(count), "case", "cases");
  return "generator: the batch goes on after its " + cases + "; only " + cases +
         (count == 1 ? " was " : " were ") + done +
         " (is the test count right?)\n";
}
