// The case input reader where the build has no fast path for the
// processor: every value is taken by the value-by-value reader.

#include "case_input.h"
#include "case_input_fast.h"

FastRun fast_run() { return nullptr; }

DrawsLength fast_draws_length() { return nullptr; }

bool limit_fast_path(FastPath path) { return path == FastPath::kNone; }
