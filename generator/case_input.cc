#include "case_input.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "blocked.h"
#include "bounds.h"
#include "case_grammar.h"
#include "case_input_kernel.h"
#include "kernel.h"
#include "platform.h"
#include "quote.h"
#include "thread_buffers.h"

namespace {

// Past the value being looked at, this many bytes are in the buffer unless
// the file ends sooner: enough to tell a well-formed value and to word a bad
// one exactly as if the whole file were there.
constexpr size_t kLookahead = 32;
// A valid header is at most 20 bytes; it is looked for in the first 64.
constexpr size_t kHeaderWindow = 64;
// Spaces in a row are counted up to this many, which kLookahead holds.
constexpr size_t kShownSpaces = 24;
static_assert(kShownSpaces < kLookahead, "the spaces counted are at hand");

// The common case of a value, digits with no leading zero and then one
// space, is read at a few instructions a byte; anything else returns 0 and
// goes to bad_value to be worded. Both advance p past the space.

// Byte by byte. The text ends in a NUL (std::string keeps one), which
// stops the digit loop.
int well_formed_value(const char*& p) {
  const char* q = p;
  unsigned v = static_cast<unsigned>(*q - '0');
  if (v - 1 >= 9) return 0;
  for (unsigned d; (d = static_cast<unsigned>(*++q - '0')) < 10 && v <= kMaxN;)
    v = v * 10 + d;
  if (*q != kValueEnd || v > kMaxN) return 0;
  p = q + 1;
  return static_cast<int>(v);
}

// Eight bytes at once, for up to kMaxValueDigits digits; needs 8 bytes at
// p. Byte k of
// t is the k-th character minus '0'. A byte is no digit when it lies outside
// 0..9 there, which sets its high bit in t | (t + 0x76...); a borrow or carry
// between bytes only reaches bytes after the first non-digit, which are not
// looked at. The digits, shifted up behind zero bytes, are then combined in
// pairs, fours and eights by the multiplications.
int well_formed_value8(const char*& p) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t x;
  std::memcpy(&x, p, 8);
  const uint64_t t = x - 0x3030303030303030ULL;
  const uint64_t other =
      (t | (t + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
  if (other == 0) return 0;
  const int len = __builtin_ctzll(other) / 8;
  if (len == 0 || len > kMaxValueDigits || p[0] == '0' || p[len] != kValueEnd)
    return 0;
  uint64_t d = t << (8 * (8 - len));
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFULL;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFULL;
  d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFULL;
  p += len + 1;
  return static_cast<int>(d);
#else
  (void)p;
  return 0;
#endif
}
static_assert(kMaxValueDigits < 8, "a value and its end fit in 8 bytes");

// Words what is wrong with the value at pos, the one after count good ones,
// of the m the header asks for.
int bad_value(std::string_view s, size_t pos, long long count, long long n,
              long long m, std::string& problem) {
  size_t start = pos;
  long long v;
  std::string_view rest = s.substr(start);
  // What an editor leaves: a line end after the last value, with or
  // without the value's space. Both are short of kLookahead, so that s
  // holds the end of the file when they are all that is left.
  // Each of these says how to mend the file in a shell, kFileMark
  // standing for its name, which the caller puts in (named_in): an editor
  // that ends every line cannot save it right.
  auto line_end_after = [](std::string_view t) {
    return t == "\n" || t == "\r\n";
  };
  const char* generator_ends =
      "; the generator ends the values with a space and no line end";
  auto cut = [](std::string_view end) {
    return "truncate -s -" + std::to_string(end.size()) + " " + kFileMark;
  };
  if (line_end_after(rest)) {
    problem = count == 0
                  ? "ends with a line end after the header's; the "
                    "generator writes none there"
                  : std::string(
                        "ends with a line end after its last "
                        "value") +
                        generator_ends + ": " + cut(rest) + " removes it";
  } else if (rest[0] == ' ') {
    // A value's space is taken with it: these are the spaces past it.
    size_t spaces = 1;
    while (spaces <= kShownSpaces && spaces - 1 < rest.size() &&
           rest[spaces - 1] == ' ')
      spaces++;
    problem =
        count == 0
            ? "a space comes before the 1st value, which must start its line"
            : "the " + ordinal(count) + " value is followed by " +
                  (spaces > kShownSpaces
                       ? "more than " + std::to_string(kShownSpaces)
                       : std::to_string(spaces)) +
                  " spaces, must be one";
  } else if (!read_number(s, pos, v)) {
    size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) digits++;
    if (digits > 1 && rest[0] == '0')
      problem = "the " + ordinal(count + 1) + " value, " +
                as_written(rest.substr(0, digits)) +
                ", has a leading zero, which \"%d\" never writes";
    else
      problem = "the " + ordinal(count + 1) + " value is " + quoted(rest) +
                ", must be a number and one space";
  } else {
    const std::string text = as_written(s.substr(start, pos - start));
    std::string value = "the " + ordinal(count + 1) + " value, " + text + ", ";
    if (v < 1 || v > n)
      problem = value + "is outside 1.." + std::to_string(n);
    else if (line_end_after(s.substr(pos)))
      problem = "ends with a line end after its last value, " + text +
                generator_ends + ": the file must end \"" + text +
                " \", which " + cut(s.substr(pos)) + " && printf ' ' >> " +
                kFileMark + " makes";
    else if (pos == s.size() && count + 1 == m)
      problem = "the last value, " + text +
                ", has no space after it; the generator ends every value "
                "with one: printf ' ' >> " +
                kFileMark + " adds it";
    else if (pos == s.size())
      problem = "the file is cut short: the " + ordinal(count + 1) +
                " value, " + text + ", has no space after it";
    else
      problem = value + "is followed by " + quoted(s.substr(pos)) +
                ", must be one space";
  }
  return 0;
}

// Words what is wrong with the header at the start of s, which read_header
// refused: the first fault named as it is, or else the header shown as it
// stands. ends: the file ends with s.
std::string header_problem(std::string_view s, bool ends) {
  if (s.empty())
    return "the file is empty, must start with the header \"n m\" and a "
           "line end";
  size_t pos = 0;
  for (const char* name : {"n", "m"}) {
    const size_t start = pos;
    if (pos < s.size() && s[pos] == '-') pos++;
    const size_t digits = pos;
    while (pos < s.size() && is_digit(s[pos])) pos++;
    if (pos == digits) break;  // no number here: shown whole
    const std::string_view number = s.substr(start, pos - start);
    long long v;
    size_t at = 0;
    if (!read_number(number, at, v))
      return std::string(name) + " is " + as_written(number) +
             (pos - digits > 1 ? ", with a leading zero" : "") +
             ", which \"%d\" never writes";
    if (name[0] == 'm') {
      if (pos == s.size() && ends)
        return "the file is cut short: the header has no line end";
      break;
    }
    size_t spaces = 0;
    while (pos + spaces < s.size() && s[pos + spaces] == ' ') spaces++;
    if (spaces > 1)
      return "the header has " + std::to_string(spaces) +
             " spaces between n and m, must be one";
    if (spaces == 0) break;
    pos++;
  }
  size_t header_end = s.find('\n');
  return "header is " +
         quoted(s.substr(0, header_end == s.npos ? s.npos : header_end + 1)) +
         ", must be \"n m\" and a line end";
}

}  // namespace

namespace {

// A file read into a buffer of block bytes plus what was left unread of
// the previous one; the buffer ends in a NUL, which stops the
// byte-by-byte digit loop. Each thread has a buffer of its own.
struct Buffered {
  Block b;

  Buffered(Source source, size_t block) : b{source, nullptr, 0} {
    std::vector<char>& buffer = thread_buffers().input;
    if (block < kMinCheckBlock) block = kMinCheckBlock;
    b.cap = block + 2 * kLookahead;
    if (buffer.size() < b.cap + 1) buffer.resize(b.cap + 1);
    b.buf = buffer.data();
  }

  // Reads until the buffer is full or the file ends; false with problem set
  // to the system's reason when reading fails.
  bool fill(std::string& problem) {
    if (!b.fill(b.cap)) {
      problem = failure_reason(errno);
      return false;
    }
    b.buf[b.len] = '\0';
    return true;
  }
};

// The kernel's fast path, or none for the portable reader.
inline FastRun fast_run() {
#if defined(GENERATOR_HAS_AVX2)
  if (kernel() == Kernel::kAvx2) return well_formed_run_avx2;
#endif
  return nullptr;
}

enum class Took { kAll, kBad, kFailed };

// Takes the values from p on to the end of the file, marking each in
// blocked and counting it. Values are taken while at least kLookahead bytes
// follow them or the file has ended; the rest moves to the front and the buffer
// is filled again. Stops at the first value that is not well-formed or not
// in 1..n with p at its start (kBad), or when reading fails (kFailed).
Took take_values(Buffered& in, const char*& p, int n, BlockedSet& blocked,
                 long long& count, std::string& problem) {
  const FastRun fast = fast_run();
  Block& b = in.b;
  for (;;) {
    const char* end = b.buf + b.len;
    const char* limit = b.eof ? end : end - kLookahead;
    while (p < limit) {
      if (fast != nullptr) {
        p = fast(p, end, n, blocked.bits, count);
        if (p >= limit) break;
      }
      const char* q = p;
      int v = end - q >= 8 ? well_formed_value8(q) : 0;
      if (v == 0) v = well_formed_value(q);
      if (v == 0 || v > n) return Took::kBad;
      p = q;
      count++;
      blocked_add(blocked, v);
    }
    if (b.eof) return Took::kAll;
    b.len = static_cast<size_t>(end - p);
    std::memmove(b.buf, p, b.len);
    p = b.buf;
    if (!in.fill(problem)) return Took::kFailed;
  }
}

}  // namespace

int check_case_input(Source src, size_t block, BlockedSet& blocked,
                     std::string& problem, long long* good) {
  Buffered in(src, block);
  if (!in.fill(problem)) return -1;
  const Block& b = in.b;

  std::string_view s(b.buf, b.len);
  std::string_view window = s.substr(0, kHeaderWindow);
  Header h;
  if (!read_header(window, h)) {
    problem = header_problem(window, b.eof && window.size() == s.size());
    return 0;
  }
  const long long n = h.n, m = h.m;
  if (!n_in_range(n)) {
    problem = "n is " + as_written(h.n_text) + ", must be 1.." +
              std::to_string(kMaxN);
    return 0;
  }
  if (!m_in_range(m)) {
    problem = "m is " + as_written(h.m_text) + ", must be " +
              std::to_string(INT_MIN) + ".." + std::to_string(INT_MAX);
    return 0;
  }
  blocked_clear_to(blocked, static_cast<int>(n));
  long long count = 0;
  long long unused;
  if (good == nullptr) good = &unused;
  const char* p = b.buf + h.end;
  switch (take_values(in, p, static_cast<int>(n), blocked, count, problem)) {
    case Took::kFailed:
      return -1;
    case Took::kBad:
      *good = count;
      return bad_value(std::string_view(b.buf, b.len),
                       static_cast<size_t>(p - b.buf), count, n, m, problem);
    case Took::kAll:
      break;
  }
  long long want = m > 0 ? m : 0;
  *good = count;
  if (count != want) {
    // h's texts are views into the buffer, which later blocks have written
    // over; m in 32 bits is written as "%d" writes it, so its number says
    // what the header says.
    problem = counted(count, "value", "values") + ", the header says " +
              std::to_string(m) + (m < 0 ? ", which asks for none" : "");
    return 0;
  }
  return static_cast<int>(n);
}

long long check_values(Source src, int n, BlockedSet& blocked,
                       std::string& problem) {
  Buffered in(src, kCheckBlock);
  if (!in.fill(problem)) return -1;
  long long count = 0;
  const char* p = in.b.buf;
  return take_values(in, p, n, blocked, count, problem) == Took::kAll ? count
                                                                      : -1;
}

int check_case_input(std::string_view text, BlockedSet& blocked,
                     std::string& problem) {
  MemoryFile file{text};
  return check_case_input(memory_source(file), kCheckBlock, blocked, problem);
}

std::string named_in(std::string problem, const std::string& name) {
  std::string word = shell_word(path_from_start(name));
  if (word.empty()) word = "FILE";  // no word shows it on one line
  for (size_t at; (at = problem.find(kFileMark)) != std::string::npos;)
    problem.replace(at, 1, word);
  return problem;
}
