// generator: writes the test cases of the move-count puzzle. Reads the test
// count and one pair "n m" per case from standard input and writes each
// case's input file .i.in and answer file .i.out into the current directory.
// With --check, checks such a data set instead.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "batch.h"
#include "check.h"
#include "export.h"
#include "input.h"
#include "kernel.h"
#include "options.h"
#include "out.h"
#include "platform.h"
#include "progress.h"
#include "quote.h"
#include "recipe.h"
#include "solve_files.h"

namespace {

// Says message on standard error as the tool's; returns the status 1.
int say_error(const std::string& message) {
  put_text(stderr, "generator: " + message + "\n");
  return 1;
}

// Reads the batch from standard input, as how says, saying first what it
// waits for when a setter is to type it; a Ctrl-C there ends the run like
// any other, having written nothing. Returns 0, or the exit status.
int read_the_batch(std::vector<Case>& cases, bool& goes_on,
                   BatchRead how = BatchRead::kUpToTheBatch) {
  std::string error;
  catch_interrupts(true);
  if (is_terminal(0)) put_text(stderr, kBatchPrompt);
  bool read = read_batch(0, cases, error, goes_on, how);
  if (int sig = interrupt_signal()) {
    // At a terminal the line typed so far, or the ^C echoed, is left
    // without a line end: the message starts on a line of its own.
    if (is_terminal(0)) std::fputs("\n", stderr);
    say_error("interrupted while reading the batch; nothing was written");
    return 128 + sig;
  }
  return read ? 0 : say_error(error);
}

// "generator: seed 1797734618; 6 cases written; 2 of them answer -1, the
// largest answer is 9" (or "1 case written; it answers 4"), and with
// --prune "; 4 files removed". removed < 0: no --prune.
void say_summary(uint32_t seed, const BatchReport& r, long long removed) {
  std::fprintf(stderr, "generator: seed %lu; %s written",
               static_cast<unsigned long>(seed),
               counted(r.written, "case", "cases").c_str());
  if (r.written == 1) {
    std::fprintf(stderr, "; it answers %d", r.unsolvable ? -1 : r.largest);
  } else if (r.written > 0) {
    std::fprintf(stderr, "; %d of them %s -1", r.unsolvable,
                 r.unsolvable == 1 ? "answers" : "answer");
    if (r.largest >= 0)
      std::fprintf(stderr, ", the largest answer is %d", r.largest);
  }
  if (removed >= 0)
    std::fprintf(stderr, "; %s removed",
                 counted(removed, "file", "files").c_str());
  std::fputs("\n", stderr);
}

// Higher cases of an earlier, larger batch stay, and the check counts
// them and an export ships them: said on every run that leaves them,
// "generator: cases 31 to 32 of an earlier run are left; --prune removes
// them".
void say_cases_left(int total) {
  CasesAbove a;
  if (!cases_above(total, a) || a.count == 0) return;
  if (a.count == 1)
    std::fprintf(stderr,
                 "generator: case %d of an earlier run is left; --prune "
                 "removes it\n",
                 a.lowest);
  else if (a.count == static_cast<long long>(a.highest) - a.lowest + 1)
    std::fprintf(stderr,
                 "generator: cases %d to %d of an earlier run are left; "
                 "--prune removes them\n",
                 a.lowest, a.highest);
  else
    std::fprintf(stderr,
                 "generator: %lld cases numbered %d to %d, of an earlier run, "
                 "are left; --prune removes them\n",
                 a.count, a.lowest, a.highest);
}

// When the input went on past the T-th pair with more than white space, a
// setter may have added cases and not raised T: say so, keeping the status.
void warn_if_batch_goes_on(bool goes_on, size_t count) {
  if (goes_on) std::fputs(batch_goes_on(count, "written").c_str(), stderr);
}

// Reads and checks the whole batch first, holding nothing meanwhile: a
// batch typed at a terminal may take its time. Then takes the directory's
// lock, so that a second run fails at once, and writes.
int generate(const Options& o) {
  std::vector<Case> cases;
  bool goes_on;
  if (int status = read_the_batch(cases, goes_on)) return status;
  // --prune removes what is numbered above the test count: where the batch
  // goes on past it, the count may be mistyped (3 for 30), and the cases
  // removed would be the very ones the setter meant to keep. Refused
  // before anything is written, so that the folder stays as it was.
  if (o.prune && goes_on)
    return say_error("the batch goes on after its " +
                     std::to_string(cases.size()) +
                     (cases.size() == 1 ? " case" : " cases") +
                     "; with --prune nothing was written or removed (is the "
                     "test count right?)");
  std::string error;
  switch (lock_directory(true, error)) {
    case Lock::kTaken:
      break;
    case Lock::kBusy:
      return say_error("another run is writing case files here");
    case Lock::kChecking:
      return say_error("a --check is reading the case files here");
    case Lock::kFailed:
      return say_error("cannot lock " + directory_said() + ": " + error);
  }
  uint32_t seed = o.seeded ? o.seed : static_cast<uint32_t>(std::time(nullptr));
  // Without its seed a set cannot be written again: a setter at the
  // terminal is told it, while scripts keep their silence.
  if (!o.seeded && is_terminal(2)) {
    std::fprintf(stderr,
                 "generator: seed %lu, from the clock; --seed %lu writes this "
                 "set again\n",
                 static_cast<unsigned long>(seed),
                 static_cast<unsigned long>(seed));
    std::fflush(stderr);  // now, not when a long run ends
  }
  catch_interrupts(false);
  std::vector<std::string> leftovers;
  if (!remove_leftovers(leftovers, error)) return say_error(error);
  if (o.verbose)
    for (const std::string& name : leftovers)
      put_text(stderr, "generator: removed " + quoted_name(name) +
                           ", left over from an interrupted run\n");
  BatchReport report;
  progress_start(o.verbose && is_terminal(2), "writing");
  out_make_durable(o.sync);
  int status = run_batch(cases, seed, error, solve, &report, o.line_ends);
  progress_end();
  std::vector<std::string> removed;
  bool pruned = status == 0 && o.prune;
  if (pruned)
    status = prune_cases(static_cast<int>(cases.size()), removed, error);
  if (o.verbose) {
    for (const std::string& name : removed)
      std::fprintf(stderr, "generator: removed %s\n", name.c_str());
    say_summary(seed, report,
                pruned ? static_cast<long long>(removed.size()) : -1);
  }
  // Written is not yet on disk: a power loss could leave empty files that
  // the run reported written, unless they are made durable first.
  if (status == 0 && o.sync && !flush_directory()) {
    error = "cannot sync " + directory_said() + ": " + failure_reason(errno);
    status = 1;
  }
  if (status != 0) {
    say_error(error);
    return status;
  }
  if (!pruned) say_cases_left(static_cast<int>(cases.size()));
  warn_if_batch_goes_on(goes_on, cases.size());
  return 0;
}

// Output to a terminal or pipe that cannot be written is a failure too.
int finish_stdout() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return say_error("standard output: " + failure_reason(errno));
  return 0;
}

// --export's request; dest_path is DEST taken from where the tool started.
ExportRequest export_request(const Options& o, const std::string& dest_path) {
  ExportRequest request;
  request.layout = o.layout;
  request.samples = o.samples;
  request.keep_bytes = o.keep_bytes;
  request.said = quoted_name(o.export_dest);
  request.path = dest_path;
  return request;
}

// --check; with --seed, against the batch on standard input, which is read
// and checked first, as a run reads it, and then on until it is known
// whether more than white space follows, so that a batch that goes on
// fails however its text arrives. With --export, the set is copied as it
// is checked.
int check(const Options& o, const std::string& dest_path) {
  SeededBatch recipe;
  if (o.seeded) {
    if (int status = read_the_batch(recipe.cases, recipe.goes_on,
                                    BatchRead::kWholeInput))
      return status;
    default_interrupts();  // nothing to finish: a check writes nothing
    recipe.seed = o.seed;
  }
  const SeededBatch* against = o.seeded ? &recipe : nullptr;
  progress_start(o.verbose && is_terminal(2),
                 o.export_layout != nullptr ? "exporting" : "checking");
  // An export writes its words out before it puts DEST in place, and
  // fails where they cannot be.
  if (o.export_layout != nullptr) {
    const int status = export_set(export_request(o, dest_path), stdout, stderr,
                                  o.verbose, against);
    progress_end();
    return status;
  }
  int status = run_check(stdout, stderr, o.verbose, against);
  progress_end();
  return finish_stdout() != 0 ? 1 : status;
}

// --solve: its answers are its product, so that a standard output that was
// closed, where they would go nowhere, is a failure before any is solved.
int solve_own_cases(const Options& o) {
  if (was_closed(1))
    return say_error(
        "standard output is closed; --solve writes the answers "
        "there");
  return solve_files(o.files, o.verbose, stdout, stderr);
}

// --recipe: the batch on standard output, which is the product.
int recipe(const Options& o) {
  int status = run_recipe(stdout, stderr, o.verbose);
  return finish_stdout() != 0 ? 1 : status;
}

int run(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse_args(argc, argv, o, error)) {
    put_text(stderr, "generator: " + error + "\n" + kUsage);
    return 2;
  }
  if (o.action == Options::kHelp) {
    std::fputs(help_text().c_str(), stdout);
    return finish_stdout();
  }
  // A kernel asked for by name is one the user means to test or measure:
  // where it cannot run, nothing else is run in its place.
  if (!kernel_from_environment(error)) {
    put_text(stderr, "generator: " + error + "\n");
    return 2;
  }
  if (o.action == Options::kVersion) {
    std::printf("generator " GENERATOR_VERSION "\n--check kernel: %s\n",
                kernel_name(kernel()));
    return finish_stdout();
  }
  // A batch given to a check that reads none would be passed over in
  // silence, the set checked against no batch at all. Only a file is
  // looked at, and left as it was: what a pipe holds depends on when its
  // writer writes, and a loop's lines on standard input are not the
  // check's to take. Nor is a file taken for a batch unless its whole text
  // is one: what a loop has left of a list of folders named 1, 2, 3 may
  // start like one.
  if (o.action == Options::kCheck && !o.seeded && file_holds_batch(0)) {
    put_text(stderr,
             "generator: --check reads no batch; --check --seed N checks the "
             "set against the batch on standard input\n" +
                 std::string(kUsage));
    return 2;
  }
  // DEST is where the user stands, not in DIR: where that cannot be
  // named, a DEST relative to it would be taken in DIR, the set itself.
  std::string dest_path;
  if (o.export_dest != nullptr && !full_path(o.export_dest, dest_path, error)) {
    if (o.directory != nullptr)
      return say_error(quoted_name(o.export_dest) +
                       ": the directory it is taken from cannot be named (" +
                       error + "), and -C leaves it; give DEST as a full path");
    dest_path = o.export_dest;
  }
  if (o.directory != nullptr) {
    if (!change_directory(o.directory, error))
      return say_error(quoted_name(o.directory) + ": " + error);
    name_directory(o.directory);
  }
  int status = o.action == Options::kCheck    ? check(o, dest_path)
               : o.action == Options::kRecipe ? recipe(o)
               : o.action == Options::kSolve  ? solve_own_cases(o)
                                              : generate(o);
  if (o.action == Options::kSolve && finish_stdout() != 0) status = 1;
  // What -v asked for is output too: when it cannot be written, the run
  // has not done what it was asked.
  // An export has judged it before DEST went in place, which its status
  // then says.
  if (o.verbose && o.export_layout == nullptr &&
      (std::fflush(stderr) != 0 || std::ferror(stderr)) && status == 0)
    status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_process();
  try {
    std::vector<std::string> args = command_line(argc, argv);
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    return run(static_cast<int>(args.size()), pointers.data());
  } catch (const std::bad_alloc&) {
    return say_error("out of memory");
  }
}
