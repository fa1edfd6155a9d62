#ifndef GENERATOR_CASE_NAMES_H_
#define GENERATOR_CASE_NAMES_H_

// The names of a data set's files, formed and recognised in this one place
// for the run, --prune and --check: the case input file ".i.in", the case
// answer file ".i.out", and the temporary files a run writes them under.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class CaseFile { kIn, kOut };

// Room for a case file name and its NUL: the longest, ".2147483647.out",
// has 15 characters.
constexpr size_t kCaseNameSize = 16;
// Room for a temporary name: a case file name, a dot, eight hex digits and
// ".tmp".
constexpr size_t kTempNameSize = kCaseNameSize + 13;

// Forms the name of case i's file of the given kind into name; i >= 1.
void case_name(int i, CaseFile kind, char (&name)[kCaseNameSize]);
std::string case_name(int i, CaseFile kind);

// The case number i of the file ".i.in" or ".i.out" (kind), written as "%d"
// writes a positive int; 0 for any other name.
int case_number(std::string_view name, CaseFile kind);

// Where the numbers above total begin in sorted, case numbers in
// ascending order: those of the cases that a batch of total cases did not
// write, whose files --prune removes.
std::vector<int>::const_iterator numbered_above(const std::vector<int>& sorted,
                                                int total);

// Whether name looks like a case file without being one: a dot, digits and
// ".in" or ".out", where the digits are not a case number as "%d" writes
// it (".0.in", ".07.in", ".2147483648.out").
bool is_case_like_name(std::string_view name);

// Whether name is one that an export gives a case file or the folder that
// holds them, visible and padded for a judge ("01.in", "1.ans", "tests/01"'s
// "01" and "01.a", "input00.txt", "output.000", "data", "secret"): a folder
// of them is an export, whose set lies elsewhere.
bool is_export_name(std::string_view name);

// Forms the temporary name that a case file name is written under: name,
// then "." and bits as eight hex digits, then ".tmp".
void temp_name(const char* name, unsigned bits, char (&temp)[kTempNameSize]);

// Whether name is one of the temporary files this tool writes, of any case
// and any run: ".7.in.", eight hex digits and ".tmp", likewise for ".out".
// ".7.in.tmp", which no version writes now, is someone else's: a setter's
// backup, say.
bool is_temp_name(std::string_view name);

#endif  // GENERATOR_CASE_NAMES_H_
