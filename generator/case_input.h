#ifndef GENERATOR_CASE_INPUT_H_
#define GENERATOR_CASE_INPUT_H_

// Reading one case input file as --check does: the header "n m" and a line
// end (LF or CR LF), n in 1..kMaxN, m a 32-bit integer, then exactly
// max(m, 0) values in 1..n, each followed by one space, and nothing after.
// Every number must be written as "%d" writes it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "blocked.h"
#include "source.h"

// The size of the blocks a case input file is read in; the smallest that
// check_case_input takes is kMinCheckBlock.
constexpr size_t kCheckBlock = 1 << 16;
constexpr size_t kMinCheckBlock = 64;

// Checks one case input file, read from src in blocks of block bytes, so
// that memory does not grow with the file, and puts its values into blocked.
// Returns n; or 0 with problem set to one line saying what is wrong; or -1
// with problem set to the system's reason when reading fails. What it says
// does not depend on block or on how src splits the bytes. Each thread has
// a buffer of its own, so threads may read files at once. Where given,
// good is set to how many well-formed values come before the fault (all
// of them when only their count is wrong).
int check_case_input(Source src, size_t block, BlockedSet& blocked,
                     std::string& problem, long long* good = nullptr);

// Reads a piece of a case input file's values from src, from a value's
// start to the end of the source, and marks them in blocked. Returns how many
// they are; or -1, with nothing worded, for any fault and when reading
// fails (problem is then the system's reason or empty): a file in pieces
// is read whole again to say what is wrong.
long long check_values(Source src, int n, BlockedSet& blocked,
                       std::string& problem);

// The same for a file's bytes in memory.
int check_case_input(std::string_view text, BlockedSet& blocked,
                     std::string& problem);

// Where a problem's words give a shell command that mends the file, this
// byte stands for the file's name, which only the caller knows; no other
// words hold it, as a message shows a control byte as \x1F.
constexpr char kFileMark = '\x1f';

// problem, as a message says it of the file name (in the current
// directory): each kFileMark made name's path from where the tool started
// as a shell word (shell_word), or FILE where no word shows it.
std::string named_in(std::string problem, const std::string& name);

#endif  // GENERATOR_CASE_INPUT_H_
