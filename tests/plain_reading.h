#ifndef GENERATOR_PLAIN_READING_H_
#define GENERATOR_PLAIN_READING_H_

// For the tests and the fuzzer: the plainly right reading of a case input
// file that the checker is compared with.

#include <cstdint>
#include <string>
#include <vector>

#include "bounds.h"

// s as "%d" would write it: digits, an optional minus, no leading zero.
inline bool canonical(const std::string& s, long long& v) {
  if (s.empty() || s.size() > 12) return false;
  size_t used = 0;
  try {
    v = std::stoll(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size() && std::to_string(v) == s;
}

// Splits s as the format says: the header "n m" and LF or CR LF, n in
// 1..kMaxN and m in 32 bits, then max(m, 0) values in 1..n, each followed by
// one space. Returns n, with the values in values; or 0 for bytes it
// rejects, with values holding those read before the fault.
inline int plain_reading(const std::string& s, std::vector<int>& values) {
  size_t nl = s.find('\n');
  if (nl == std::string::npos) return 0;
  std::string header = s.substr(0, nl);
  if (!header.empty() && header.back() == '\r') header.pop_back();
  size_t space = header.find(' ');
  if (space == std::string::npos) return 0;
  long long n, m;
  if (!canonical(header.substr(0, space), n) ||
      !canonical(header.substr(space + 1), m))
    return 0;
  if (n < 1 || n > kMaxN || m < INT32_MIN || m > INT32_MAX) return 0;
  std::string rest = s.substr(nl + 1);
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t next = rest.find(' ', pos);
    long long v;
    if (next == std::string::npos ||
        !canonical(rest.substr(pos, next - pos), v) || v < 1 || v > n)
      return 0;
    values.push_back(static_cast<int>(v));
    pos = next + 1;
  }
  return static_cast<long long>(values.size()) == (m > 0 ? m : 0)
             ? static_cast<int>(n)
             : 0;
}

#endif  // GENERATOR_PLAIN_READING_H_
