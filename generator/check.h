#ifndef GENERATOR_CHECK_H_
#define GENERATOR_CHECK_H_

#include <cstdio>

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

#endif  // GENERATOR_CHECK_H_
