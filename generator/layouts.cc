/*
 * Names and lists are built here from the rows of kLayoutTable, so a caller passes a Layout and
 * gets paths relative to that layout's top. layout_name picks the directory and the pattern, then
 * swaps the pattern's N for a number whose width number_width works out from the last case;
 * is_numbered_name goes the other way and recognises such names at any width. parse_samples stands
 * apart from the table: it cuts a list at its commas and its spans at a dash.
 */
#include "layouts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input.h"
#include "quote.h"

const LayoutRow& layout_row(Layout layout) {
  for (const LayoutRow& row : kLayoutTable)
    if (row.layout == layout) return row;
  std::abort();  // every Layout has its row
}

// The match is exact, case and spaces included, and layout is left as it was when no row fits.
bool parse_layout(const char* text, Layout& layout) {
  for (const LayoutRow& row : kLayoutTable)
    if (std::strcmp(text, row.name) == 0) {
      layout = row.layout;
      return true;
    }
  return false;
}

std::string layout_names(bool samples_only) {
  std::vector<const char*> names;
  for (const LayoutRow& row : kLayoutTable)
    if (!samples_only || row.sample_directory != nullptr)
      names.push_back(row.name);
  std::string text;
  // The first name is tested before the last, so a lone name gets neither a comma nor " or " in
  // front of it.
  for (size_t k = 0; k < names.size(); k++)
    text += (k == 0                  ? ""
             : k + 1 == names.size() ? " or "
                                     : ", ") +
            std::string(names[k]);
  return text;
}

namespace {

// "0042": n padded with zeros to width.
std::string padded(long long n, size_t width) {
  std::string digits = std::to_string(n);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') +
         digits;
}

// The width case numbers are padded to, in a layout of cases 1..last.
size_t number_width(const LayoutRow& row, long long last) {
  const size_t least = static_cast<size_t>(row.min_width);
  if (row.fixed_width) return least;
  // The largest number is the last case's, not the count: with first 0, 100 cases end at 99 and
  // stay two wide, while 101 end at 100 and take three.
  const size_t largest = std::to_string(last - 1 + row.first).size();
  return largest > least ? largest : least;
}

// The pattern's name for number: its N replaced.
std::string file_name(const char* pattern, const std::string& number) {
  std::string name = pattern;
  // The pattern must hold an N, since replace throws when find returns npos. Only the first one is
  // replaced.
  return name.replace(name.find('N'), 1, number);
}

}  // namespace

std::string layout_files(const LayoutRow& row) {
  std::string text = row.directory;
  if (!text.empty()) text += '/';
  text += std::string(row.input) + ", " + row.answer;
  if (row.min_width > 1)
    text += ", from " + padded(row.first, static_cast<size_t>(row.min_width));
  return text;
}

bool is_numbered_name(const char* pattern, const std::string& name) {
  const std::string whole = pattern;
  const size_t prefix = whole.find('N');
  const size_t suffix = whole.size() - prefix - 1;
  // This length test comes first: it demands at least one character for the number, and it keeps
  // the suffix offset below from wrapping under zero.
  if (name.size() <= prefix + suffix ||
      name.compare(0, prefix, whole, 0, prefix) != 0 ||
      name.compare(name.size() - suffix, suffix, whole, prefix + 1) != 0)
    return false;
  const std::string number = name.substr(prefix, name.size() - prefix - suffix);
  return number.find_first_not_of("0123456789") == std::string::npos;
}

std::string layout_name(Layout layout, int i, long long last, CaseFile kind,
                        bool sample) {
  const LayoutRow& row = layout_row(layout);
  std::string name = sample && row.sample_directory != nullptr
                         ? row.sample_directory
                         : row.directory;
  if (!name.empty()) name += '/';
  // The 1LL makes the sum 64-bit, as number_width's is. Padding never cuts digits, so case 100 in
  // a fixed width of 2 is still "100".
  return name + file_name(kind == CaseFile::kIn ? row.input : row.answer,
                          padded(i - 1LL + row.first, number_width(row, last)));
}

std::vector<std::string> layout_directories(Layout layout, bool samples) {
  const LayoutRow& row = layout_row(layout);
  std::vector<std::string> directories;
  for (const char* directory : {row.directory, row.sample_directory}) {
    // The pointer test tells the sample directory's turn from the main one's; a row without a
    // sample directory is skipped whatever samples says.
    if (directory == nullptr || (directory != row.directory && !samples))
      continue;
    // Each parent first, each once: data, data/secret, data/sample.
    const std::string path = directory;
    // Each pass ends one slash further on: "data/secret" gives "data", then the whole path once
    // find returns npos. An empty path, the layout's top, adds nothing.
    for (size_t end = 0; end != std::string::npos && !path.empty();) {
      end = path.find('/', end + 1);
      const std::string parent = path.substr(0, end);
      bool known = false;
      for (const std::string& d : directories) known = known || d == parent;
      if (!known) directories.push_back(parent);
    }
  }
  return directories;
}

namespace {

// A case number of --samples: digits alone, 1..2147483647.
bool parse_case(const std::string& text, int& i) {
  // Checking for digits alone turns away the sign that parse_integer would take. Its saturating
  // keeps an overlong number above INT32_MAX, so that is refused too.
  long long v;
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos ||
      !parse_integer(text.c_str(), v) || v < 1 || v > INT32_MAX)
    return false;
  i = static_cast<int>(v);
  return true;
}

}  // namespace

bool parse_samples(const char* text, std::vector<CaseSpan>& spans,
                   std::string& error) {
  const std::string all = text;
  size_t at = 0;
  for (;;) {
    const size_t comma = all.find(',', at);
    // After the last comma, comma is npos and substr stops at the end of the text. An empty item,
    // as in "1,,2" or after a trailing comma, fails in parse_case.
    const std::string item = all.substr(at, comma - at);
    const size_t dash = item.find('-');
    CaseSpan span;
    // The split is at the first dash, so "1-2-3" leaves "2-3" as the upper end and "-3" an empty
    // lower end; both are refused.
    const bool ok = dash == std::string::npos
                        ? parse_case(item, span.first)
                        : parse_case(item.substr(0, dash), span.first) &&
                              parse_case(item.substr(dash + 1), span.last);
    if (!ok) {
      error = "--samples has " + quoted_name(item) +
              ", must be a case number 1.. or a span such as 1-3, items "
              "parted by commas";
      return false;
    }
    if (dash == std::string::npos) span.last = span.first;
    if (span.last < span.first) {
      error = "--samples has " + quoted_name(item) +
              ", a span that runs backwards; it must run from low to "
              "high, as " +
              std::to_string(span.last) + "-" + std::to_string(span.first);
      return false;
    }
    // Spans are appended in the order given, neither sorted nor merged: "3,1-2" adds 3-3, then
    // 1-2. Those before a bad item stay in spans when false is returned.
    spans.push_back(span);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}
