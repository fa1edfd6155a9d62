#ifndef GENERATOR_LAYOUTS_H_
#define GENERATOR_LAYOUTS_H_

// The layouts --export writes, each stated once, in kLayoutTable: its
// name, where its files go, how they are numbered and whether it has a
// place for samples. The export's names, the options' checks and the help
// are all made from the table; a new layout is a new row (and its enum
// value, its package in package.cc where a judge keeps one, and its words
// in the README, the manual page and README.txt, which layouts_test.cc
// holds to the table).

#include <cstddef>
#include <string>
#include <vector>

#include "case_names.h"

enum class Layout { kKattis, kPolygon, kHackerrank, kCms, kPlain };

struct LayoutRow {
  Layout layout;
  const char* name;  // as --export takes it
  // Where the files go, relative to the layout's top ("" for the top), and
  // where the sample cases go: nullptr where it has no place for them.
  const char* directory;
  const char* sample_directory;
  // A case's input and answer file names, N where its number goes.
  const char* input;
  const char* answer;
  // The number case 1 takes (0 where the judge counts from 00), and the
  // width it is padded with zeros to: at least min_width, or where wider
  // the largest number's, unless it is fixed_width and no more.
  int first;
  int min_width;
  bool fixed_width;
};

inline constexpr LayoutRow kLayoutTable[] = {
    {Layout::kKattis, "kattis", "data/secret", "data/sample", "N.in", "N.ans",
     1, 1, false},
    // As Polygon numbers them, whatever the count: two digits at the
    // least, and no more (01 ... 99, 100), which its loaders ask for.
    {Layout::kPolygon, "polygon", "tests", nullptr, "N", "N.a", 1, 2, true},
    // Counted from 00, as HackerRank's own names are: two digits at the
    // least. Side by side at the top, as its upload of all cases at once
    // takes them.
    {Layout::kHackerrank, "hackerrank", "", nullptr, "inputN.txt",
     "outputN.txt", 0, 2, false},
    {Layout::kCms, "cms", "", nullptr, "input.N", "output.N", 1, 1, false},
    {Layout::kPlain, "plain", "", nullptr, "N.in", "N.out", 1, 1, false},
};

const LayoutRow& layout_row(Layout layout);

// The layout named text, one of the table's names; false for any other.
bool parse_layout(const char* text, Layout& layout);

// The names of the table's layouts, or of those with a place for samples,
// as a sentence lists them: "kattis, polygon, hackerrank, cms or plain".
std::string layout_names(bool samples_only);

// The layout's files as the help shows them, N for the padded number:
// "data/secret/N.in, N.ans"; where the number is padded to two digits
// at the least, the first too: "tests/N, N.a, from 01".
std::string layout_files(const LayoutRow& row);

// Whether name is the file name pattern's for a number of digits alone
// ("input007.txt" for "inputN.txt"), whatever its width.
bool is_numbered_name(const char* pattern, const std::string& name);

// Where case i of the cases 1..last goes in the layout, relative to its
// top: its input file, or its answer file; in the sample directory where
// sample and the layout has one.
std::string layout_name(Layout layout, int i, long long last, CaseFile kind,
                        bool sample);

// The directories the layout's files go in, parents first.
std::vector<std::string> layout_directories(Layout layout, bool samples);

// Cases first..last, both included.
struct CaseSpan {
  int first, last;
};

// --samples's list: items parted by commas, each a case number ("3") or
// a span of them ("1-3"), numbers written as decimal digits alone, from
// 1, each span from low to high. False with error set, naming what was
// found, for any other text.
bool parse_samples(const char* text, std::vector<CaseSpan>& spans,
                   std::string& error);

#endif  // GENERATOR_LAYOUTS_H_
