#include "check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ahead.h"
#include "blocked.h"
#include "case_answer.h"
#include "case_input.h"
#include "case_names.h"
#include "platform.h"
#include "solver.h"

namespace {

// A file being read, and how many bytes it has given so far.
struct Counted {
  int fd;
  size_t bytes;
};

long read_counted(void* ctx, char* buf, size_t size) {
  Counted& c = *static_cast<Counted*>(ctx);
  long got = read_some(c.fd, buf, size);
  if (got > 0) c.bytes += static_cast<size_t>(got);
  return got;
}

// What the directory holds of a data set.
struct Listing {
  std::vector<int> cases;  // numbers with an .in or .out file, sorted
  std::vector<int> ins;    // numbers with an .in file, sorted
  std::vector<std::string> leftovers;
};

bool list_cases(Listing& l, std::string& reason) {
  std::vector<std::string> names;
  if (!list_directory(names, reason)) return false;
  for (const std::string& name : names) {
    if (int i = case_number(name, CaseFile::kIn)) {
      l.ins.push_back(i);
      l.cases.push_back(i);
    } else if (int j = case_number(name, CaseFile::kOut)) {
      l.cases.push_back(j);
    } else if (is_temp_name(name)) {
      l.leftovers.push_back(name);
    }
  }
  std::sort(l.ins.begin(), l.ins.end());
  std::sort(l.cases.begin(), l.cases.end());
  l.cases.erase(std::unique(l.cases.begin(), l.cases.end()), l.cases.end());
  std::sort(l.leftovers.begin(), l.leftovers.end());
  return true;
}

// Reads at most size bytes of an answer file: a valid one has a few, and a
// longer one is wrong whatever follows.
long read_head(int fd, char* buf, size_t size) {
  size_t len = 0;
  while (len < size) {
    long got = read_some(fd, buf + len, size - len);
    if (got < 0) return -1;
    if (got == 0) break;
    len += static_cast<size_t>(got);
  }
  return static_cast<long>(len);
}

// An input file this large takes long enough to parse, a quarter of a
// millisecond or more, that reading ahead on other threads pays.
constexpr size_t kLargeInput = 256 * 1024;

// What reading a case's two files found, before its answer is solved.
struct Reading {
  bool ok;
  bool out_of_memory = false;
  std::string bad;      // when not ok, the file that failed
  std::string problem;  // and why
  int n;
  size_t bytes = 0;  // read of the input file
  BlockedSet marks;
  char head[64];  // the first bytes of the answer file
  size_t head_size;
};

// Reads case i, whose input file exists, into r: the input file checked
// and its values marked, then the head of the answer file.
void read_case(int i, Reading& r) {
  char infile[kCaseNameSize];
  char outfile[kCaseNameSize];
  case_name(i, CaseFile::kIn, infile);
  case_name(i, CaseFile::kOut, outfile);
  r.ok = false;
  r.bytes = 0;
  r.bad = infile;
  int fd;
  if (open_regular(infile, fd, r.problem) != Open::kOk) return;
  Counted in{fd, 0};
  r.n = check_case_input(Source{read_counted, &in}, kCheckBlock, r.marks,
                         r.problem);
  r.bytes = in.bytes;
  close_fd(fd);
  if (r.n <= 0) return;
  r.bad = outfile;
  if (open_regular(outfile, fd, r.problem) != Open::kOk) return;
  long got = read_head(fd, r.head, sizeof r.head);
  int saved = errno;
  close_fd(fd);
  if (got < 0) {
    r.problem = std::strerror(saved);
    return;
  }
  r.head_size = static_cast<size_t>(got);
  r.ok = true;
}

// Whether the case read into r holds: its answer file says the answer
// solved afresh. Otherwise r.bad and r.problem say what fails.
bool judge(Reading& r) {
  if (r.out_of_memory) throw std::bad_alloc();
  if (!r.ok) return false;
  return check_case_answer(std::string_view(r.head, r.head_size),
                           solve(r.n, r.marks), r.problem);
}

}  // namespace

int run_check(FILE* out, FILE* err, bool verbose) {
  std::string reason;
  switch (lock_directory(false, reason)) {
    case Lock::kTaken:
      break;
    case Lock::kBusy:
      std::fputs("generator: another run is writing case files here\n", err);
      return 1;
    case Lock::kFailed:
      std::fprintf(err, "generator: cannot lock the current directory: %s\n",
                   reason.c_str());
      return 1;
  }
  Listing l;
  if (!list_cases(l, reason)) {
    std::fprintf(err, "generator: cannot list the current directory: %s\n",
                 reason.c_str());
    return 1;
  }
  // Reading and parsing the input files is nearly all the work, and the
  // cases are independent: once a large one turns up, worker threads read
  // ahead of the loop below, which solves and reports each case in order.
  // Small files are read in the loop itself, since handing one to another
  // thread costs about as much as reading it.
  unsigned threads = reader_threads(l.ins.size());
  std::vector<Reading> slots(std::max(1u, 2 * threads));
  Ahead ahead(l.ins.size(), slots.size(), [&](size_t k, size_t slot) {
    Reading& r = slots[slot];
    r.out_of_memory = false;
    try {
      read_case(l.ins[k], r);
    } catch (const std::bad_alloc&) {
      r.ok = false;
      r.out_of_memory = true;  // thrown again where it is judged
    }
  });
  if (!l.ins.empty()) {
    // The first input file's size, from the directory, can start them at
    // once.
    std::error_code ec;
    std::string first = case_name(l.ins[0], CaseFile::kIn);
    if (std::filesystem::file_size(first, ec) >= kLargeInput && !ec)
      ahead.start(threads);
  }
  size_t taken = 0;  // the input files judged so far
  long long failed = 0;
  long long next = 1;  // the first case number not yet looked at
  for (int i : l.cases) {
    if (i > next) {
      // A gap: one line, however many cases it spans.
      std::string first = case_name(static_cast<int>(next), CaseFile::kIn);
      if (i - 1 == next)
        std::fprintf(err, "generator: %s: missing\n", first.c_str());
      else
        std::fprintf(err, "generator: %s to %s: missing, %lld cases\n",
                     first.c_str(), case_name(i - 1, CaseFile::kIn).c_str(),
                     i - next);
      failed += i - next;
    }
    next = static_cast<long long>(i) + 1;
    if (!std::binary_search(l.ins.begin(), l.ins.end(), i)) {
      std::fprintf(err, "generator: %s: missing, but %s is here\n",
                   case_name(i, CaseFile::kIn).c_str(),
                   case_name(i, CaseFile::kOut).c_str());
      failed++;
    } else {
      Reading& r = slots[ahead.wait(taken)];
      if (!judge(r)) {
        std::fprintf(err, "generator: %s: %s\n", r.bad.c_str(),
                     r.problem.c_str());
        failed++;
      } else if (verbose) {
        std::fprintf(err, "generator: case %d holds\n", i);
      }
      bool large = r.bytes >= kLargeInput;
      ahead.release(taken++);
      if (large) ahead.start(threads);
    }
  }
  for (const std::string& name : l.leftovers)
    std::fprintf(err, "generator: %s: left over from an interrupted run\n",
                 name.c_str());
  long long checked = next - 1;
  long long leftovers = static_cast<long long>(l.leftovers.size());
  if (checked == 0) {
    std::fputs("generator: no case files here\n", err);
    return 1;
  }
  std::fprintf(out, "%lld %s checked", checked,
               checked == 1 ? "case" : "cases");
  if (failed == 0 && leftovers == 0) {
    std::fputs(", all hold\n", out);
    return 0;
  }
  std::fprintf(out, ", %lld %s", failed, failed == 1 ? "fails" : "fail");
  if (leftovers > 0)
    std::fprintf(out, ", %lld temporary %s left over", leftovers,
                 leftovers == 1 ? "file" : "files");
  std::fputs("\n", out);
  return 1;
}
