#ifndef GENERATOR_SOLVE_FILES_H_
#define GENERATOR_SOLVE_FILES_H_

#include <cstdio>
#include <string>
#include <vector>

// --solve: a setter's own case input files, made by hand, each checked as
// --check checks a case input file, with the same messages on err, and
// solved. For one file, its answer goes to out in the answer file's bytes
// ("%d", or "-1" and a line end), so that "generator --solve 31.in >
// 31.out" makes the case whole; for several, a line "NAME: ANSWER" each.
// With verbose, the evidence for each answer goes to err. A file that
// fails gives nothing on out. Returns 0, or 1 when any file fails.
int solve_files(const std::vector<std::string>& names, bool verbose, FILE* out,
                FILE* err);

#endif  // GENERATOR_SOLVE_FILES_H_
