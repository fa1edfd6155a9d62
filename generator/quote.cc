#include "quote.h"

#include <cstdio>

std::string quoted(std::string_view s) {
  constexpr size_t kShown = 24;
  std::string q = "\"";
  for (size_t i = 0; i < s.size() && i < kShown; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      q += "\\n";
    } else if (c == '\r') {
      q += "\\r";
    } else if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      q += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    }
  }
  q += "\"";
  if (s.size() > kShown) q += "...";
  return q;
}

std::string as_written(std::string_view number) {
  constexpr size_t kLongest = 11;  // "-2147483648"
  return number.size() <= kLongest ? std::string(number) : quoted(number);
}

std::string ordinal(long long k) {
  const char* suffix = "th";
  if (k % 100 < 11 || k % 100 > 13) {
    switch (k % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
    }
  }
  return std::to_string(k) + suffix;
}
