#include "batch.h"

#include <cstdio>

#include "blocked.h"
#include "out.h"
#include "rng.h"

namespace {

// The current case's file names.
char infile[32];
char outfile[32];

BlockedSet blocked;
Out out;

// Passes ok through; on failure words the error as "NAME: REASON".
bool report(bool ok, std::string& error) {
  if (!ok) error = std::string(out.name) + ": " + out.reason;
  return ok;
}

}  // namespace

bool run_batch(const std::vector<Case>& cases, uint32_t seed,
               std::string& error, SolveFn solver) {
  Rng rng;
  rng_seed(rng, seed);
  // At most INT_MAX cases: the test count is a 32-bit integer.
  for (int i = 1; i <= static_cast<int>(cases.size()); i++) {
    const Case& c = cases[i - 1];
    std::snprintf(infile, sizeof infile, ".%d.in", i);
    std::snprintf(outfile, sizeof outfile, ".%d.out", i);

    if (!report(out_open(out, infile), error)) return false;
    out_int(out, c.n);
    out_char(out, ' ');
    out_int(out, c.m);
    out_char(out, '\n');
    blocked_clear(blocked);
    blocked_values(c.n, c.m, rng, [](int v) {
      out_int(out, v);
      out_char(out, ' ');
      blocked_add(blocked, v);
    });
    if (!report(out_commit(out), error)) return false;

    int answer = solver(c.n, blocked);
    if (!report(out_open(out, outfile), error)) return false;
    if (answer < 0) {
      out_write(out, "-1\n", 3);
    } else {
      out_int(out, answer);
    }
    if (!report(out_commit(out), error)) return false;
  }
  return true;
}
