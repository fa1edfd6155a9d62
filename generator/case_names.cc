/*
 * Builds the dotted names of case and temporary files and classifies names by their characters
 * alone, without touching the disk. Forming and parsing take the extensions from one function, and
 * the two strict parsers share one scan of the leading number. The look-alike and export checks
 * scan digits themselves, because they must accept leading zeros.
 */
#include "case_names.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const char* extension(CaseFile kind) {
  return kind == CaseFile::kIn ? ".in" : ".out";
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The length of the number that starts a name ".i...": i in decimal with no
// leading zero. 0 when the name does not start so.
size_t leading_digits(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || name[1] < '1' || name[1] > '9')
    return 0;
  size_t i = 1;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') i++;
  return i - 1;
}

}  // namespace

// ".%d.in" or ".%d.out" made by hand, cut short as snprintf would where
// it does not fit (only INT_MIN's does not): a check of many small cases
// makes two names a case, and snprintf took 2.5 % of its time on 8
// processors.
void case_name(int i, CaseFile kind, char (&name)[kCaseNameSize]) {
  // The number grows leftwards from the middle and the extension goes right of it: dot, sign and
  // ten digits fill exactly the 12 bytes on the left.
  char text[24];
  char* d = text + 12;
  // Negating as unsigned gives INT_MIN's magnitude, 2147483648, where negating the int would
  // overflow.
  unsigned u = i < 0 ? 0u - static_cast<unsigned>(i) : static_cast<unsigned>(i);
  // The body runs once even for 0, which so gets its digit.
  do {
    *--d = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (i < 0) *--d = '-';
  *--d = '.';
  const char* e = extension(kind);
  std::memcpy(text + 12, e, std::strlen(e) + 1);
  const size_t n = std::min(std::strlen(d), sizeof name - 1);
  std::memcpy(name, d, n);
  name[n] = '\0';
}

std::string case_name(int i, CaseFile kind) {
  char name[kCaseNameSize];
  case_name(i, kind, name);
  return name;
}

int case_number(std::string_view name, CaseFile kind) {
  size_t digits = leading_digits(name);
  // At most ten digits keeps v far inside long long, so the range test can wait until after the
  // loop: 2147483648 is summed exactly, then refused.
  if (digits == 0 || digits > 10 || name.substr(1 + digits) != extension(kind))
    return 0;
  long long v = 0;
  for (size_t k = 1; k <= digits; k++) v = v * 10 + (name[k] - '0');
  return v <= INT_MAX ? static_cast<int>(v) : 0;
}

bool is_case_like_name(std::string_view name) {
  if (case_number(name, CaseFile::kIn) != 0 ||
      case_number(name, CaseFile::kOut) != 0 || name.size() < 2 ||
      name[0] != '.')
    return false;
  size_t i = 1;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') i++;
  std::string_view rest = name.substr(i);
  return i > 1 && (rest == ".in" || rest == ".out");
}

bool is_export_name(std::string_view name) {
  for (std::string_view folder : {"data", "secret", "sample", "tests"})
    if (name == folder) return true;
  // Drops part from the front of name only if it is there: "output.000" loses "output", then ".",
  // and leaves "000".
  auto strip = [&](std::string_view part) {
    bool has = name.substr(0, part.size()) == part;
    if (has) name.remove_prefix(part.size());
    return has;
  };
  const bool worded = strip("input") || strip("output");
  if (worded) strip(".");
  size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
    digits++;
  if (digits == 0) return false;
  std::string_view rest = name.substr(digits);
  if (worded) return rest.empty() || rest == ".txt";
  // The empty extension admits bare numbers such as "01".
  for (std::string_view ext : {"", ".in", ".ans", ".out", ".a"})
    if (rest == ext) return true;
  return false;
}

void temp_name(const char* name, unsigned bits, char (&temp)[kTempNameSize]) {
  std::snprintf(temp, sizeof temp, "%s.%08x.tmp", name, bits);
}

bool is_temp_name(std::string_view name) {
  size_t digits = leading_digits(name);
  if (digits == 0 || digits > 10) return false;
  std::string_view rest = name.substr(1 + digits);
  for (CaseFile kind : {CaseFile::kIn, CaseFile::kOut}) {
    std::string_view ext = extension(kind);
    if (rest.substr(0, ext.size()) != ext) continue;
    std::string_view tail = rest.substr(ext.size());
    // 13 is the dot, eight hex digits and ".tmp"; testing it first keeps substr(9) and the loop's
    // indexes in range.
    if (tail.size() != 13 || tail[0] != '.' || tail.substr(9) != ".tmp")
      return false;
    for (size_t k = 1; k <= 8; k++)
      if (!is_hex(tail[k])) return false;
    return true;
  }
  return false;
}

std::vector<int>::const_iterator numbered_above(const std::vector<int>& sorted,
                                                int total) {
  // Needs ascending order; total itself is left out, so {1, 4, 5} with total 4 gives the position
  // of 5.
  return std::upper_bound(sorted.begin(), sorted.end(), total);
}
