#include "check.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "blocked.h"
#include "quote.h"
#include "solver.h"
#include "table.h"

namespace {

BlockedSet marks;   // the values of the case being checked
std::string bytes;  // the file being checked, reused from case to case

enum class Read { kOk, kMissing, kFailed };

// Reads the whole file into bytes. On failure sets reason.
Read read_file(const char* name, std::string& reason) {
  FILE* fp = std::fopen(name, "rb");
  if (fp == nullptr) {
    if (errno == ENOENT) return Read::kMissing;
    reason = std::strerror(errno);
    return Read::kFailed;
  }
  bytes.clear();
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) bytes.append(buf, n);
  bool failed = std::ferror(fp) != 0;
  int saved = errno;
  std::fclose(fp);
  if (failed) {
    reason = std::strerror(saved != 0 ? saved : EIO);
    return Read::kFailed;
  }
  return Read::kOk;
}

// Reads a decimal integer at pos as the generator's "%d" writes it: an
// optional minus, then digits with no leading zero (and no "-0"). Saturates
// far outside 32 bits. Returns false, pos unchanged, when there is none.
bool number(std::string_view s, size_t& pos, long long& value) {
  size_t i = pos;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) i++;
  size_t start = i;
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (v < (1LL << 40)) v = v * 10 + (s[i] - '0');
    i++;
  }
  size_t digits = i - start;
  if (digits == 0 || (digits > 1 && s[start] == '0') || (negative && v == 0))
    return false;
  value = negative ? -v : v;
  pos = i;
  return true;
}

// A line end at pos, LF or CR LF.
bool line_end(std::string_view s, size_t& pos) {
  if (s.substr(pos, 1) == "\n") {
    pos += 1;
    return true;
  }
  if (s.substr(pos, 2) == "\r\n") {
    pos += 2;
    return true;
  }
  return false;
}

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
  if (*q != ' ' || v > kMaxN) return 0;
  p = q + 1;
  return static_cast<int>(v);
}

// Eight bytes at once, for up to six digits; needs 8 bytes at p. Byte k of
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
  if (len == 0 || len > 6 || p[0] == '0' || p[len] != ' ') return 0;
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

// Words what is wrong with the value at pos, the one after count good ones.
int bad_value(std::string_view s, size_t pos, long long count, long long n,
              std::string& problem) {
  size_t start = pos;
  long long v;
  if (!number(s, pos, v)) {
    problem = "value " + std::to_string(count + 1) + " is " +
              quoted(s.substr(start)) + ", must be a number and one space";
  } else if (v < 1 || v > n) {
    problem =
        "value " + std::to_string(v) + " is outside 1.." + std::to_string(n);
  } else {
    problem = "value " + std::to_string(v) +
              (pos == s.size() ? " ends the file without its space"
                               : " is followed by " + quoted(s.substr(pos)) +
                                     ", must be one space");
  }
  return 0;
}

}  // namespace

int check_case_input(const std::string& text, BlockedSet& blocked,
                     std::string& problem) {
  std::string_view s = text;
  size_t pos = 0;
  long long n, m;
  size_t header_end = s.find('\n');
  std::string_view header =
      s.substr(0, header_end == s.npos ? s.npos : header_end + 1);
  if (!number(s, pos, n) || s.substr(pos, 1) != " " || !number(s, ++pos, m) ||
      !line_end(s, pos)) {
    problem =
        "header is " + quoted(header) + ", must be \"n m\" and a line end";
    return 0;
  }
  if (n < 1 || n > kMaxN) {
    problem =
        "n is " + std::to_string(n) + ", must be 1.." + std::to_string(kMaxN);
    return 0;
  }
  if (m < INT_MIN || m > INT_MAX) {
    problem = "m is " + std::to_string(m) + ", must be " +
              std::to_string(INT_MIN) + ".." + std::to_string(INT_MAX);
    return 0;
  }
  blocked_clear(blocked);
  long long count = 0;
  const char* p = text.c_str() + pos;
  const char* end = p + (s.size() - pos);
  while (p < end) {
    const char* start = p;
    int v = end - p >= 8 ? well_formed_value8(p) : 0;
    if (v == 0) v = well_formed_value(p);
    if (v == 0 || v > n)
      return bad_value(s, start - s.data(), count, n, problem);
    count++;
    blocked_add(blocked, v);
  }
  long long want = m > 0 ? m : 0;
  if (count != want) {
    problem = std::to_string(count) + (count == 1 ? " value" : " values") +
              ", the header says " + std::to_string(want);
    return 0;
  }
  return static_cast<int>(n);
}

bool check_case_answer(std::string_view s, int answer, std::string& problem) {
  std::string want = std::to_string(answer);
  if (answer < 0) {
    if (s == "-1\n" || s == "-1\r\n") return true;
  } else if (s == want) {
    return true;
  }
  size_t pos = 0;
  long long said;
  bool is_number = number(s, pos, said);
  if (is_number) line_end(s, pos);
  if (is_number && pos == s.size() && said != answer) {
    problem = "says " + std::to_string(said) + ", the answer is " + want;
  } else {
    problem = "is " + quoted(s) + ", must be " +
              (answer < 0 ? "\"-1\" and a line end"
                          : "\"" + want + "\" with no line end");
  }
  return false;
}

int run_check(FILE* out, FILE* err) {
  long long checked = 0;
  long long failed = 0;
  char infile[32];
  char outfile[32];
  std::string problem;
  for (int i = 1; i < INT_MAX; i++) {
    std::snprintf(infile, sizeof infile, ".%d.in", i);
    std::snprintf(outfile, sizeof outfile, ".%d.out", i);
    Read r = read_file(infile, problem);
    if (r == Read::kMissing) break;
    checked++;
    const char* bad = infile;
    if (r == Read::kOk) {
      int n = check_case_input(bytes, marks, problem);
      if (n > 0) {
        bad = outfile;
        r = read_file(outfile, problem);
        if (r == Read::kMissing) problem = "missing";
        if (r == Read::kOk &&
            check_case_answer(bytes, solve(n, marks), problem))
          continue;
      }
    }
    failed++;
    std::fprintf(err, "generator: %s: %s\n", bad, problem.c_str());
  }
  if (checked == 0) {
    std::fputs("generator: no case files here\n", err);
    return 1;
  }
  if (failed == 0)
    std::fprintf(out, "%lld cases checked, all hold\n", checked);
  else
    std::fprintf(out, "%lld cases checked, %lld fail\n", checked, failed);
  return failed == 0 ? 0 : 1;
}
