#ifndef GENERATOR_CASE_GRAMMAR_H_
#define GENERATOR_CASE_GRAMMAR_H_

// The parts of a case file's text as the generator writes them, for the
// readers of case input and case answer files.

#include <climits>
#include <cstddef>
#include <string_view>

#include "bounds.h"

// A blocked value is a number in 1..kMaxN written as "%d" writes it, digits
// with no leading zero, and then one space. Every reader of the values,
// fast or plain, whole or in pieces, takes its limits from here.
constexpr char kValueEnd = ' ';

constexpr int digits_of(int v) { return v < 10 ? 1 : 1 + digits_of(v / 10); }
constexpr int kMaxValueDigits = digits_of(kMaxN);
// A value's text with its space: 2 bytes at the least, 7 at the most.
constexpr size_t kMinValueBytes = 2;
constexpr size_t kMaxValueBytes = kMaxValueDigits + 1;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal integer at pos as the generator's "%d" writes it: an
// optional minus, then digits with no leading zero (and no "-0"). Saturates
// far outside 32 bits. Returns false, pos unchanged, when there is none.
inline bool read_number(std::string_view s, size_t& pos, long long& value) {
  size_t i = pos;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) i++;
  size_t start = i;
  long long v = 0;
  while (i < s.size() && is_digit(s[i])) {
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

// A line end at pos, LF or CR LF (as the Windows build writes it).
inline bool read_line_end(std::string_view s, size_t& pos) {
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

// The header of a case input file: "n m" and a line end, its numbers as
// read_number reads them, with their text as written, for messages: views
// into the text read, which hold only while those bytes do.
struct Header {
  long long n, m;
  std::string_view n_text, m_text;
  size_t end;  // past the line end
};

// Reads the header at the start of s; false when it is not one.
inline bool read_header(std::string_view s, Header& h) {
  size_t pos = 0;
  if (!read_number(s, pos, h.n)) return false;
  h.n_text = s.substr(0, pos);
  if (s.substr(pos, 1) != " ") return false;
  const size_t m_start = ++pos;
  if (!read_number(s, pos, h.m)) return false;
  h.m_text = s.substr(m_start, pos - m_start);
  if (!read_line_end(s, pos)) return false;
  h.end = pos;
  return true;
}

// The ranges a header's numbers must be in: n in 1..kMaxN, m in 32 bits.
inline bool n_in_range(long long n) { return n >= 1 && n <= kMaxN; }
inline bool m_in_range(long long m) { return m >= INT_MIN && m <= INT_MAX; }
inline bool header_in_range(const Header& h) {
  return n_in_range(h.n) && m_in_range(h.m);
}

#endif  // GENERATOR_CASE_GRAMMAR_H_
