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
