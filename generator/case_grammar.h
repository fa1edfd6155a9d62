#ifndef GENERATOR_CASE_GRAMMAR_H_
#define GENERATOR_CASE_GRAMMAR_H_

// The pieces of a case file's text as the generator writes them, for the
// readers of case input and case answer files.

#include <cstddef>
#include <string_view>

// Reads a decimal integer at pos as the generator's "%d" writes it: an
// optional minus, then digits with no leading zero (and no "-0"). Saturates
// far outside 32 bits. Returns false, pos unchanged, when there is none.
inline bool read_number(std::string_view s, size_t& pos, long long& value) {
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

#endif  // GENERATOR_CASE_GRAMMAR_H_
