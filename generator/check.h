#ifndef GENERATOR_CHECK_H_
#define GENERATOR_CHECK_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "blocked.h"

// Checks the data set in the current directory. The case files are found by
// listing the directory once: every .i.in/.i.out pair from case 1 to the
// highest number found. Each case input file must be exactly what the
// generator writes (values taken as they stand), and each answer file must
// hold the answer solved afresh, written as the generator writes it; line
// ends may be LF or CR LF. A gap in the numbering, an answer file without its
// input file, anything but a regular file in a case file's place, and
// temporary files that an interrupted run left behind all fail. Writes one
// line on err for each failure and a summary line on out; changes nothing.
// With verbose, names each case that holds on err too. Returns the exit
// status: 0 when every case holds, 1 when anything fails, there are no case
// files, or a run is writing case files here.
int run_check(FILE* out, FILE* err, bool verbose = false);

// Where the checker reads a case input file from: read(ctx, buf, size)
// returns up to size bytes, 0 at the end, or -1 with errno set.
struct Source {
  long (*read)(void* ctx, char* buf, size_t size);
  void* ctx;
};

// The size of the blocks a case input file is read in; the smallest that
// check_case_input takes is kMinCheckBlock.
constexpr size_t kCheckBlock = 1 << 16;
constexpr size_t kMinCheckBlock = 64;

// Checks one case input file, read from src in blocks of block bytes, so
// that memory does not grow with the file, and puts its values into blocked.
// Returns n; or 0 with problem set to one line saying what is wrong; or -1
// with problem set to the system's reason when reading fails. What it says
// does not depend on block or on how src splits the bytes.
int check_case_input(Source src, size_t block, BlockedSet& blocked,
                     std::string& problem);

// The same for a file's bytes in memory.
int check_case_input(std::string_view text, BlockedSet& blocked,
                     std::string& problem);

// The ways check_case_input takes well-formed values, fastest first: 64
// bytes at a time with AVX2 or with SSSE3, or one at a time. It takes the
// fastest this processor has. limit_fast_path(path) limits it to path and
// slower ones, for tests to compare them, and returns whether this
// processor has path.
enum class FastPath { kAvx2, kSsse3, kNone };
bool limit_fast_path(FastPath path);

// Checks the bytes of one case answer file against the answer (-1 for none).
bool check_case_answer(std::string_view text, int answer, std::string& problem);

#endif  // GENERATOR_CHECK_H_
