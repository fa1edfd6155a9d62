#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "blocked.h"
#include "out.h"
#include "platform.h"
#include "rng.h"

namespace {

// The current case's file names.
char infile[32];
char outfile[32];

BlockedSet blocked;
Out in;
Out answer;

// Writes the case input file of c into in's temporary file. Stops at the
// first failed write, or when a signal asks the run to stop, so that a full
// disk or Ctrl-C does not wait for millions of values to be generated.
bool write_input(const Case& c, Rng& rng) {
  if (!out_open(in, infile)) return false;
  out_int(in, c.n);
  out_char(in, ' ');
  out_int(in, c.m);
  out_char(in, '\n');
  blocked_clear(blocked);
  blocked_values(c.n, c.m, rng, [](int v) {
    out_int(in, v);
    out_char(in, ' ');
    blocked_add(blocked, v);
    return out_ok(in) && interrupt_signal() == 0;
  });
  return out_close(in);
}

bool write_answer(int value) {
  if (!out_open(answer, outfile)) return false;
  if (value < 0) {
    out_write(answer, "-1\n", 3);
  } else {
    out_int(answer, value);
  }
  return out_close(answer);
}

}  // namespace

int run_batch(const std::vector<Case>& cases, uint32_t seed, std::string& error,
              SolveFn solver, BatchReport* report) {
  BatchReport none;
  BatchReport& r = report != nullptr ? *report : none;
  Rng rng;
  rng_seed(rng, seed);
  // At most INT_MAX cases: the test count is a 32-bit integer.
  const int total = static_cast<int>(cases.size());
  for (int i = 1; i <= total; i++) {
    const Case& c = cases[i - 1];
    std::snprintf(infile, sizeof infile, ".%d.in", i);
    std::snprintf(outfile, sizeof outfile, ".%d.out", i);

    int value = 0;
    bool written =
        write_input(c, rng) && write_answer(value = solver(c.n, blocked));
    // Up to here nothing of the case's old pair is touched, so a signal or a
    // failure just drops the temporary files.
    if (int sig = interrupt_signal()) {
      out_discard(in);
      out_discard(answer);
      error = "interrupted after case " + std::to_string(i - 1) + " of " +
              std::to_string(total);
      return 128 + sig;
    }
    if (!written) {
      const Out& bad = out_ok(in) ? answer : in;
      error = std::string(bad.name) + ": " + bad.reason;
      out_discard(in);
      out_discard(answer);
      return 1;
    }
    if (!replace_pair(in, answer, error)) return 1;
    r.written = i;
    if (value < 0) r.unsolvable++;
    if (value > r.largest) r.largest = value;
    if (r.progress != nullptr) r.progress(i, total);
  }
  return 0;
}

bool prune_cases(int total, std::vector<std::string>& removed,
                 std::string& error) {
  std::vector<std::string> names;
  std::string reason;
  if (!list_directory(names, reason)) {
    error = "cannot list the current directory: " + reason;
    return false;
  }
  std::vector<std::pair<int, std::string>> doomed;
  for (const std::string& name : names) {
    int i = case_number(name, ".in");
    if (i == 0) i = case_number(name, ".out");
    if (i > total) doomed.emplace_back(i, name);
  }
  std::sort(doomed.begin(), doomed.end());
  removed.clear();
  for (const auto& [i, name] : doomed) {
    if (remove_file(name.c_str())) {
      removed.push_back(name);
    } else if (errno != ENOENT && !is_directory(name.c_str())) {
      error = name + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}
