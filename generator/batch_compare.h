#ifndef GENERATOR_BATCH_COMPARE_H_
#define GENERATOR_BATCH_COMPARE_H_

// Whether a case input file is exactly what a run of the batch with its
// seed writes for that case, for --check --seed: byte for byte, but for
// the header's line end, which may be CR LF as the Windows build writes it.

#include <cstdint>
#include <string>
#include <string_view>

#include "blocked.h"
#include "case_input.h"
#include "case_text.h"
#include "input.h"
#include "rng.h"

// Compares the file read from src with the text of case c, its random
// values starting from rng, as a run writes it; only bytes are compared,
// nothing is parsed. Marks the case's values in blocked (all of them when
// the file is the same). Returns 1 when it is the same, 0 when it is not,
// and -1 with problem set to the system's reason when reading fails.
int compare_case_input(Source src, const Case& c, const Rng& rng,
                       BlockedSet& blocked, std::string& problem);

// Whether head, a file's first bytes, starts with case c's header, its
// line end as LF or as CR LF; sets end past it.
bool case_header_matches(std::string_view head, const Case& c, size_t& end);

// One call of compare_case_values: how it takes its part of a file, for
// the pieces of a large one (case_pieces.h), and what it compared.
struct ValuesCompare {
  // false: only the divisors are marked, as case_values_text takes it.
  bool mark_draws = true;
  // true: the file may go on after the text, as it does after any piece
  // but the last.
  bool prefix = false;
  long long length = 0;  // set to the bytes of text compared
};

// Compares the bytes read from src with the text of v's values from where
// v is up to v.m, and nothing after them unless how.prefix: a piece of a
// file cut where a value starts. Marks the values in blocked, and moves v
// on past those compared. Returns as compare_case_input does.
int compare_case_values(Source src, CaseValues& v, BlockedSet& blocked,
                        std::string& problem, ValuesCompare& how);

// For a file that compare_case_input found different, read again from its
// start: sets problem to one line naming the first difference. A header
// that differs from the batch's is named first ("the header is 12 3, the
// batch says 12 5"); then the first value that differs ("the 17th value is
// 4, seed 77 writes 9") or, where a fault in the file comes before it,
// the fault, in the words of check_case_input. Returns -1 with problem set to
// the system's reason when reading fails, 0 otherwise.
int explain_difference(Source src, const Case& c, const Rng& rng, uint32_t seed,
                       std::string& problem);

#endif  // GENERATOR_BATCH_COMPARE_H_
