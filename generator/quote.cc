#include "quote.h"

#include <cstdio>

namespace {

// One byte as quoted text shows it.
void put_byte(std::string& q, unsigned char c) {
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

// The length of the valid UTF-8 sequence of two to four bytes that starts
// s at i, with its code point in cp; 0 where there is none: a stray or
// missing continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF.
size_t utf8_sequence(std::string_view s, size_t i, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len;
  char32_t least;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; k++) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Characters that a terminal takes as control (C1), that end a line
// (U+2028, U+2029), or that reorder the text around them (direction
// marks, embeddings, overrides, isolates).
bool shown_as_bytes(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string quoted(std::string_view s) {
  constexpr size_t kShown = 24;
  std::string q = "\"";
  for (size_t i = 0; i < s.size() && i < kShown; i++)
    put_byte(q, static_cast<unsigned char>(s[i]));
  q += "\"";
  if (s.size() > kShown) q += "...";
  return q;
}

std::string quoted_name(std::string_view name) {
  std::string q = "\"";
  for (size_t i = 0; i < name.size();) {
    char32_t cp;
    const size_t len = utf8_sequence(name, i, cp);
    if (len > 0 && !shown_as_bytes(cp)) {
      q.append(name, i, len);
      i += len;
      continue;
    }
#ifdef _WIN32
    // There the backslash parts a path's names and is in no name itself,
    // so that it stands as it is: "C:\data\set", not "C:\x5Cdata\x5Cset".
    if (name[i] == '\\') {
      q += name[i++];
      continue;
    }
#endif
    for (size_t end = i + (len > 0 ? len : 1); i < end; i++)
      put_byte(q, static_cast<unsigned char>(name[i]));
  }
  q += "\"";
  return q;
}

std::string shell_word(std::string_view name) {
  // Shown as they are but for the two that quoted_name escapes, which a
  // single-quoted word holds as they are.
  std::string printable(name);
  for (char& c : printable)
    if (c == '"' || c == '\\') c = '_';
  if (name.empty() || quoted_name(printable).size() != name.size() + 2)
    return "";
  const std::string word =
      name[0] == '-' ? "./" + std::string(name) : std::string(name);
  // Within double quotes a shell still takes these as its own.
  if (word.find_first_of("\"$`\\!") == std::string::npos)
    return "\"" + word + "\"";
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string as_written(std::string_view number) {
  constexpr size_t kLongest = 11;  // "-2147483648"
  return number.size() <= kLongest ? std::string(number) : quoted(number);
}

std::string counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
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
