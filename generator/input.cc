#include "input.h"

#include <climits>
#include <cstdio>

#include "quote.h"
#include "table.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Splits text into whitespace-separated tokens, one call per token.
struct Tokens {
  std::string_view text;
  size_t pos = 0;

  bool next(std::string_view& token) {
    while (pos < text.size() && is_space(text[pos])) pos++;
    if (pos == text.size()) return false;
    size_t start = pos;
    while (pos < text.size() && !is_space(text[pos])) pos++;
    token = text.substr(start, pos - start);
    return true;
  }
};

// "case 3: ", or nothing for the test count (case 0).
std::string where(long long case_no) {
  return case_no == 0 ? "" : "case " + std::to_string(case_no) + ": ";
}

// Reads one integer field, what, of case case_no into out. On a bad token
// sets error and returns false; at the end of input returns false with error
// left empty, for the caller to word.
bool read_field(Tokens& tokens, long long case_no, const char* what,
                long long lo, long long hi, int& out, std::string& error) {
  std::string_view token;
  if (!tokens.next(token)) return false;
  long long v;
  if (!parse_integer(token, v)) {
    error = where(case_no) + "expected " + what + ", found " + quoted(token);
    return false;
  }
  if (v < lo || v > hi) {
    // A number of a thousand digits is shown by its first few.
    std::string shown(token.substr(0, 24));
    if (token.size() > 24) shown += "...";
    error = where(case_no) + what + " is " + shown + ", must be " +
            std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

}  // namespace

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

bool parse_batch(std::string_view text, std::vector<Case>& cases,
                 std::string& error) {
  Tokens tokens{text};
  cases.clear();
  error.clear();
  int t;
  if (!read_field(tokens, 0, "the test count", INT_MIN, INT_MAX, t, error)) {
    if (error.empty()) error = "expected the test count, found end of input";
    return false;
  }
  for (long long i = 1; i <= t; i++) {
    Case c;
    if (!read_field(tokens, i, "n", 1, kMaxN, c.n, error)) {
      if (error.empty())
        error = "input ends after " + std::to_string(i - 1) + " of " +
                std::to_string(t) + " cases";
      return false;
    }
    if (!read_field(tokens, i, "m", INT_MIN, INT_MAX, c.m, error)) {
      if (error.empty()) error = where(i) + "input ends before m";
      return false;
    }
    cases.push_back(c);
  }
  return true;
}
