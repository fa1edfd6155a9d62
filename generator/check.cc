#include "check.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "ahead.h"
#include "blocked.h"
#include "case_answer.h"
#include "case_exact.h"
#include "case_input.h"
#include "case_names.h"
#include "case_pieces.h"
#include "case_text.h"
#include "platform.h"
#include "rng.h"
#include "shortest_path.h"
#include "solver.h"
#include "source.h"

namespace {

// What the directory holds of a data set.
struct Listing {
  std::vector<int> cases;  // numbers with an .in or .out file, sorted
  std::vector<int> ins;    // numbers with an .in file, sorted
  std::vector<int> outs;   // numbers with an .out file, sorted
  std::vector<std::string> leftovers;
  std::vector<std::string> odd_directories;  // named like temporary files
  std::vector<std::string> case_like;        // named like case files, but not
};

// The listing keeps case numbers, not names: a million cases take 12 MB.
bool list_cases(Listing& l, std::string& reason) {
  bool listed = list_directory(
      [&](const char* name) {
        if (int i = case_number(name, CaseFile::kIn)) {
          l.ins.push_back(i);
        } else if (int j = case_number(name, CaseFile::kOut)) {
          l.outs.push_back(j);
        } else if (is_case_like_name(name)) {
          l.case_like.push_back(name);
        } else if (is_temp_name(name)) {
          (is_directory(name) ? l.odd_directories : l.leftovers)
              .push_back(name);
        }
      },
      reason);
  if (!listed) return false;
  for (std::vector<int>* v : {&l.ins, &l.outs}) {
    std::sort(v->begin(), v->end());
    v->shrink_to_fit();
  }
  // The union of the two is at least the larger, and in a whole set
  // exactly it.
  l.cases.reserve(std::max(l.ins.size(), l.outs.size()));
  std::set_union(l.ins.begin(), l.ins.end(), l.outs.begin(), l.outs.end(),
                 std::back_inserter(l.cases));
  std::sort(l.leftovers.begin(), l.leftovers.end());
  std::sort(l.odd_directories.begin(), l.odd_directories.end());
  std::sort(l.case_like.begin(), l.case_like.end());
  return true;
}

// How often a case whose file could not be opened for want of a descriptor
// is read again, a millisecond apart, before that is reported.
constexpr int kDescriptorTries = 10000;

// An input file this large takes long enough to parse, a quarter of a
// millisecond or more, that reading ahead on other threads pays.
constexpr size_t kLargeInput = 256 * 1024;

// A large input file is parsed by at most this many threads.
constexpr long long kMostThreads = 8;

// What reading a case's two files found, before its answer is solved.
struct CaseRead {
  bool ok;
  bool no_descriptor = false;  // a file could not be opened for want of one
  bool out_of_memory = false;
  std::string bad;      // when not ok, the file that failed
  std::string problem;  // and why
  int n;
  size_t bytes = 0;  // read of the input file
  int answer;        // once judged
  BlockedSet marks;
  char head[64];  // the first bytes of the answer file
  size_t head_size;
};

// Opens case i's file of the given kind for r. Returns -1, with r.bad and
// r.problem set, when it cannot be opened.
int open_case_file(int i, CaseFile kind, CaseRead& r) {
  char name[kCaseNameSize];
  case_name(i, kind, name);
  r.bad = name;
  int fd;
  Open opened = open_regular(name, fd, r.problem);
  r.no_descriptor = opened == Open::kNoDescriptor;
  return opened == Open::kOk ? fd : -1;
}

// Reads the head of case i's answer file into r, once its input file has
// been read.
void read_answer(int i, CaseRead& r) {
  int fd = open_case_file(i, CaseFile::kOut, r);
  if (fd < 0) return;
  // A valid answer file has a few bytes, and a longer one is wrong
  // whatever follows: only its head is read.
  OpenFile file{fd};
  Block head{file_source(file), r.head, sizeof r.head};
  bool read = head.fill(sizeof r.head);
  int saved = errno;
  close_fd(fd);
  if (!read) {
    r.problem = std::strerror(saved);
    return;
  }
  r.head_size = head.len;
  r.ok = true;
}

// Opens case i's input file and hands it to read(fd, src), src a source
// that counts what it reads; returns what read returns, or -1 with
// r.problem set when it cannot be opened.
template <class Read>
int read_input(int i, CaseRead& r, Read read) {
  int fd = open_case_file(i, CaseFile::kIn, r);
  if (fd < 0) return -1;
  OpenFile in{fd};
  int result = read(fd, file_source(in));
  r.bytes += in.bytes;
  close_fd(fd);
  return result;
}

// Processors that no thread of the check is using, which the reader of
// a large input file borrows to parse it in pieces.
std::atomic<int> idle_processors{0};

unsigned borrow_processors(long long want) {
  int idle = idle_processors.load();
  int take;
  do {
    take = static_cast<int>(std::min<long long>(std::max(idle, 0), want));
  } while (take > 0 &&
           !idle_processors.compare_exchange_weak(idle, idle - take));
  return static_cast<unsigned>(take);
}

// Reads the input file open as fd through src with whole(src), or, where
// it is large enough and processors are idle, in pieces on them with
// in_pieces(size, pieces, threads).
template <class Whole, class InPieces>
int read_whole_or_in_pieces(int fd, Source src, CaseRead& r, Whole whole,
                            InPieces in_pieces) {
  const long long size = size_of(fd);
  const unsigned helpers = size >= 2 * kSplitShare
                               ? borrow_processors(std::min(
                                     size / kSplitShare - 1, kMostThreads - 1))
                               : 0;
  if (helpers == 0) return whole(src);
  // More pieces than threads, so that a thread slowed by other work on
  // its processor is left fewer.
  int result = in_pieces(size, 4 * (helpers + 1), helpers + 1);
  idle_processors += static_cast<int>(helpers);
  r.bytes = static_cast<size_t>(size);  // read at offsets, not through src
  return result;
}

// Reads case i, whose input file exists, into r: the input file checked
// and its values marked, then the head of the answer file. A file large
// enough is parsed in pieces on the processors idle at the time.
void read_case(int i, CaseRead& r) {
  r.ok = false;
  r.bytes = 0;
  r.n = read_input(i, r, [&](int fd, Source src) {
    return read_whole_or_in_pieces(
        fd, src, r,
        [&](Source whole) {
          return check_case_input(whole, kCheckBlock, r.marks, r.problem);
        },
        [&](long long size, unsigned pieces, unsigned threads) {
          return check_case_input_split(fd, size, pieces, threads, r.marks,
                                        r.problem);
        });
  });
  if (r.n > 0) read_answer(i, r);
}

// The same for --check --seed: the input file must be exactly what the
// run of the recipe writes for case i, whose values start at rng. Only a
// file that differs is parsed, to say how.
void read_exact_case(int i, const Recipe& recipe, const Rng& rng, CaseRead& r) {
  r.ok = false;
  r.bytes = 0;
  const Case& c = recipe.cases[static_cast<size_t>(i) - 1];
  int same = read_input(i, r, [&](int fd, Source src) {
    return read_whole_or_in_pieces(
        fd, src, r,
        [&](Source whole) {
          return compare_case_input(whole, c, rng, r.marks, r.problem);
        },
        [&](long long size, unsigned pieces, unsigned threads) {
          return compare_case_input_split(fd, size, c, rng, pieces, threads,
                                          r.marks, r.problem);
        });
  });
  if (same == 0) {
    read_input(i, r, [&](int, Source src) {
      return explain_difference(src, c, rng, recipe.seed, r.problem);
    });
  }
  if (same <= 0) return;
  r.n = c.n;
  read_answer(i, r);
}

// The seed's generator as a run has it when each case begins: the values
// of every case before have moved it on by their random draws.
std::vector<Rng> case_starts(const Recipe& recipe) {
  std::vector<Rng> starts(recipe.cases.size());
  Rng rng;
  rng_seed(rng, recipe.seed);
  for (size_t k = 0; k < recipe.cases.size(); k++) {
    starts[k] = rng;
    rng_skip(rng, static_cast<uint64_t>(case_draws(recipe.cases[k])));
  }
  return starts;
}

// The case files numbered above the batch, as one line naming the first
// and the last of them; returns how many cases they are of.
long long report_strays(const Listing& l, int total, FILE* err) {
  auto above = [&](const std::vector<int>& v) {
    return std::upper_bound(v.begin(), v.end(), total);
  };
  long long files =
      (l.ins.end() - above(l.ins)) + (l.outs.end() - above(l.outs));
  if (files == 0) return 0;
  // In case order, an .in before the .out of its case.
  auto has = [](const std::vector<int>& v, int i) {
    return std::binary_search(v.begin(), v.end(), i);
  };
  const int lowest = *above(l.cases), highest = l.cases.back();
  std::string first =
      case_name(lowest, has(l.ins, lowest) ? CaseFile::kIn : CaseFile::kOut);
  std::string last =
      case_name(highest, has(l.outs, highest) ? CaseFile::kOut : CaseFile::kIn);
  std::string batch = "the batch of " + std::to_string(total) +
                      (total == 1 ? " case" : " cases");
  if (files == 1)
    std::fprintf(err, "generator: %s: not in %s; --prune removes it\n",
                 first.c_str(), batch.c_str());
  else
    std::fprintf(err, "generator: %s to %s: not in %s; --prune removes them\n",
                 first.c_str(), last.c_str(), batch.c_str());
  return l.cases.end() - above(l.cases);
}

// Whether the case read into r holds: its answer file says the answer
// solved afresh. Otherwise r.bad and r.problem say what fails.
bool judge(CaseRead& r) {
  if (r.out_of_memory) throw std::bad_alloc();
  if (!r.ok) return false;
  r.answer = solve(r.n, r.marks);
  return check_case_answer(std::string_view(r.head, r.head_size), r.answer,
                           r.problem);
}

// What -v says of case i that holds, with the evidence for its answer: a
// path of fewest moves, in arrows every console shows, or why there is
// none. "generator: case 3 holds: 4 moves, 12 -> 11 -> 10 -> 2 -> 1".
std::string holds_because(int i, const CaseRead& r) {
  std::string text = "generator: case " + std::to_string(i) + " holds: ";
  if (r.answer < 0) {
    return text + (blocked_has(r.marks, r.n) ? "-1, n is blocked\n"
                                             : "-1, 1 cannot be reached\n");
  }
  text += std::to_string(r.answer) + (r.answer == 1 ? " move, " : " moves, ");
  std::vector<int> path = shortest_path(r.n, r.marks);
  for (size_t k = 0; k < path.size(); k++) {
    if (k > 0) text += " -> ";
    text += std::to_string(path[k]);
  }
  return text + "\n";
}

}  // namespace

int run_check(FILE* out, FILE* err, bool verbose, const Recipe* recipe) {
  std::string reason;
  switch (lock_directory(false, reason)) {
    case Lock::kTaken:
      break;
    case Lock::kBusy:
    case Lock::kChecking:
      std::fputs("generator: another run is writing case files here\n", err);
      return 1;
    case Lock::kFailed:
      put_text(err, "generator: cannot lock " + directory_said() + ": " +
                        reason + "\n");
      return 1;
  }
  Listing l;
  if (!list_cases(l, reason)) {
    put_text(err, "generator: cannot list " + directory_said() + ": " + reason +
                      "\n");
    return 1;
  }
  // The cases to check: 1..T of the batch, or else 1 up to the highest
  // number here.
  const long long last = recipe != nullptr
                             ? static_cast<long long>(recipe->cases.size())
                         : l.cases.empty() ? 0
                                           : l.cases.back();
  // The input files to read, in case order.
  const std::vector<int> ins(
      l.ins.begin(), std::upper_bound(l.ins.begin(), l.ins.end(), last));
  std::vector<Rng> starts;
  if (recipe != nullptr) starts = case_starts(*recipe);

  // Reading and parsing the input files is nearly all the work, and the
  // cases are independent: once a large one turns up, worker threads read
  // ahead of the loop below, which solves and reports each case in order.
  // Small files are read in the loop itself, since handing one to another
  // thread costs about as much as reading it.
  // Each reader holds one descriptor at a time, and the loop may need one
  // of its own: no more readers than the descriptor limit leaves room for.
  unsigned threads = reader_threads(ins.size());
  unsigned spare = spare_descriptors();
  threads = std::min(threads, spare > 2 ? spare - 2 : 0);
  std::vector<CaseRead> slots(std::max(1u, 2 * threads));
  auto read = [&](int i, CaseRead& r) {
    r.out_of_memory = false;
    r.no_descriptor = false;
    try {
      if (recipe != nullptr)
        read_exact_case(i, *recipe, starts[static_cast<size_t>(i) - 1], r);
      else
        read_case(i, r);
    } catch (const std::bad_alloc&) {
      r.ok = false;
      r.out_of_memory = true;  // thrown again where it is judged
    }
  };
  Ahead ahead(ins.size(), slots.size(),
              [&](size_t k, size_t slot) { read(ins[k], slots[slot]); });
  // The loop's own thread is busy, and so are the readers once started.
  idle_processors = static_cast<int>(processor_count()) - 1;
  bool started = false;
  auto start_readers = [&]() {
    if (started) return;
    started = true;
    idle_processors -= static_cast<int>(threads);
    ahead.start(threads);
  };
  if (!ins.empty()) {
    // The first input file's size, from the directory, can start them at
    // once.
    std::error_code ec;
    std::string first = case_name(ins[0], CaseFile::kIn);
    if (std::filesystem::file_size(first, ec) >= kLargeInput && !ec)
      start_readers();
  }
  size_t taken = 0;  // the input files judged so far
  long long failed = 0;
  long long next = 1;  // the first case number not yet looked at
  // Cases next..end - 1 are missing: one line, however many they are.
  auto missing_up_to = [&](long long end) {
    if (end <= next) return;
    std::string first = case_name(static_cast<int>(next), CaseFile::kIn);
    if (end - 1 == next)
      std::fprintf(err, "generator: %s: missing\n", first.c_str());
    else
      std::fprintf(err, "generator: %s to %s: missing, %lld cases\n",
                   first.c_str(),
                   case_name(static_cast<int>(end - 1), CaseFile::kIn).c_str(),
                   end - next);
    failed += end - next;
  };
  for (int i : l.cases) {
    if (i > last) break;
    missing_up_to(i);
    next = static_cast<long long>(i) + 1;
    if (!std::binary_search(ins.begin(), ins.end(), i)) {
      std::fprintf(err, "generator: %s: missing, but %s is here\n",
                   case_name(i, CaseFile::kIn).c_str(),
                   case_name(i, CaseFile::kOut).c_str());
      failed++;
    } else {
      CaseRead& r = slots[ahead.wait(taken)];
      // A descriptor limit says nothing about the data: the case is read
      // again here, once the readers ahead have let theirs go.
      for (int tries = 0; r.no_descriptor && tries < kDescriptorTries;
           tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        read(i, r);
      }
      if (!judge(r)) {
        std::fprintf(err, "generator: %s: %s\n", r.bad.c_str(),
                     r.problem.c_str());
        failed++;
      } else if (verbose) {
        std::fputs(holds_because(i, r).c_str(), err);
      }
      bool large = r.bytes >= kLargeInput;
      ahead.release(taken++);
      if (large) start_readers();
    }
  }
  missing_up_to(last + 1);
  long long strays = 0, case_like = 0;
  if (recipe != nullptr) {
    strays = report_strays(l, static_cast<int>(last), err);
    // Named like a case file: a set that holds one is not exactly its
    // batch, and --prune does not take it.
    for (const std::string& name : l.case_like)
      std::fprintf(err,
                   "generator: %s: named like a case file, but no case's "
                   "name\n",
                   name.c_str());
    case_like = static_cast<long long>(l.case_like.size());
  }
  for (const std::string& name : l.leftovers)
    std::fprintf(err, "generator: %s: left over from an interrupted run\n",
                 name.c_str());
  for (const std::string& name : l.odd_directories)
    std::fprintf(err,
                 "generator: %s: is a directory named like a temporary "
                 "file, which no run removes\n",
                 name.c_str());
  long long leftovers = static_cast<long long>(l.leftovers.size());
  long long odd = static_cast<long long>(l.odd_directories.size());
  if (last == 0 && recipe == nullptr) {
    std::fputs("generator: no case files here\n", err);
    return 1;
  }
  std::fflush(err);  // the case lines come first, where both go to one place
  std::fprintf(out, "%lld %s checked", last, last == 1 ? "case" : "cases");
  if (failed == 0 && strays == 0 && case_like == 0 && leftovers == 0 &&
      odd == 0) {
    std::fputs(", all hold\n", out);
    return 0;
  }
  std::fprintf(out, ", %lld %s", failed, failed == 1 ? "fails" : "fail");
  if (strays > 0)
    std::fprintf(out, ", %lld %s not in the batch", strays,
                 strays == 1 ? "case" : "cases");
  if (case_like > 0)
    std::fprintf(out, ", %lld %s named like case files", case_like,
                 case_like == 1 ? "file" : "files");
  if (leftovers > 0)
    std::fprintf(out, ", %lld temporary %s left over", leftovers,
                 leftovers == 1 ? "file" : "files");
  if (odd > 0)
    std::fprintf(out, ", %lld %s", odd,
                 odd == 1 ? "directory named like a temporary file"
                          : "directories named like temporary files");
  std::fputs("\n", out);
  return 1;
}
