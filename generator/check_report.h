#ifndef GENERATOR_CHECK_REPORT_H_
#define GENERATOR_CHECK_REPORT_H_

// The check's report: the cases missing, then, at its end, what else the
// directory holds that it should not, and the summary line, from what the
// check found.

#include <cstdio>
#include <string>

#include "line_ends.h"
#include "listing.h"
#include "seeded_batch.h"

// Says on err that cases first..end - 1 have no input file, in one line
// however many they are: ".4.in: missing", ".4.in to .9.in: missing, 6
// cases". Nothing where end is first.
void say_missing(long long first, long long end, FILE* err);

// What else the directory listed in l holds that it should not, one line
// each on err, and the summary line, with its line end, in summary (left
// empty where there are no case files), for a check of cases 1..last of
// which failed fail, against batch (or none, for a plain check), the
// cases that hold ending their lines as line_ends says. Returns the exit
// status. Not inlined: its strings would sit on the stack while the
// cases are read, where the stack may be small (ulimit -s 32).
int report_check(std::string& summary, FILE* err, const Listing& l,
                 long long last, const SeededBatch* batch,
                 const LineEndRuns& line_ends, long long failed);

#endif  // GENERATOR_CHECK_REPORT_H_
