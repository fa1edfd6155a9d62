#include "solve_files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "blocked.h"
#include "case_answer.h"
#include "case_input.h"
#include "platform.h"
#include "quote.h"
#include "shortest_path.h"
#include "solver.h"
#include "source.h"

namespace {

BlockedSet marks;

// Checks and solves the file name; false, having said why on err, when
// it cannot be read or is not a case input file.
bool solve_file(const std::string& name, int& n, int& answer, FILE* err) {
  int fd;
  std::string problem;
  const Open opened = open_regular(name.c_str(), fd, problem);
  if (opened != Open::kOk) {
    // A file named on the command line: said as the system says it.
    if (opened == Open::kMissing) problem = failure_reason(ENOENT);
    put_text(err, "generator: " + quoted_name(name) + ": " + problem + "\n");
    return false;
  }
  FileRange file{fd, 0, LLONG_MAX};
  n = check_case_input(range_source(file), kCheckBlock, marks, problem);
  close_fd(fd);
  if (n <= 0) {
    put_text(err, "generator: " + quoted_name(name) + ": " +
                      named_in(problem, name) + "\n");
    return false;
  }
  answer = solve(n, marks);
  return true;
}

}  // namespace

int solve_files(const std::vector<std::string>& names, bool verbose, FILE* out,
                FILE* err) {
  int status = 0;
  for (const std::string& name : names) {
    int n, answer;
    if (!solve_file(name, n, answer, err)) {
      status = 1;
      continue;
    }
    if (names.size() == 1)
      std::fputs(case_answer_text(answer).c_str(), out);
    else
      put_text(out, quoted_name(name) + ": " + std::to_string(answer) + "\n");
    if (verbose)
      put_text(err, "generator: " + quoted_name(name) + ": " +
                        answer_with_evidence(answer, n, marks) + "\n");
  }
  return status;
}
