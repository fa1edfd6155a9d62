#ifndef GENERATOR_CHECK_H_
#define GENERATOR_CHECK_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "blocked.h"

// Checks the data set in the current directory: the case files .1.in/.1.out,
// .2.in/.2.out, ... for as long as .i.in exists. Each case input file must be
// exactly what the generator writes (values taken as they stand), and each
// answer file must hold the answer solved afresh, written as the generator
// writes it; line ends may be LF or CR LF. Writes one line on err for each
// failing case and a summary line on out; changes nothing. Returns the exit
// status: 0 when every case holds, 1 when any fails or there are none.
int run_check(FILE* out, FILE* err);

// Checks the bytes of one case input file and puts its values into blocked.
// Returns n, or 0 with problem set to one line saying what is wrong.
int check_case_input(const std::string& text, BlockedSet& blocked,
                     std::string& problem);

// Checks the bytes of one case answer file against the answer (-1 for none).
bool check_case_answer(std::string_view text, int answer, std::string& problem);

#endif  // GENERATOR_CHECK_H_
