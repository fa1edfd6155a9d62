#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "blocked.h"
#include "case_answer.h"
#include "case_names.h"
#include "case_text.h"
#include "out.h"
#include "platform.h"
#include "progress.h"
#include "rng.h"

namespace {

// What one case is written with: its two files, and the blocked values that
// the input file lists, which the solver then reads. About 1 MB, so a run
// keeps one on the heap and hands it from step to step, made with new
// alone: zeroing it first would touch every page, where a run of small
// cases uses the first of each buffer only.
struct CaseWriter {
  BlockedSet blocked;
  Out in;
  Out answer;
  LineEnd line_end;  // of the header, and of an answer of -1
};

// Writes the case input file of c under a temporary name for infile and
// marks its values in w.blocked. Stops after the buffer of values in which
// a write fails or a signal asks the run to stop, so that a full disk or
// Ctrl-C does not wait for millions of values to be generated. Returns true
// only when the whole file is written and closed.
bool write_input(CaseWriter& w, const char* infile, const Case& c, Rng& rng) {
  if (!out_open(w.in, infile)) return false;
  char header[kHeaderRoom];
  out_write(w.in, header, case_header(c, header, w.line_end));
  blocked_clear(w.blocked);
  CaseValues values;
  case_values_start(values, c, rng);
  for (;;) {
    size_t room;
    char* text = out_space(w.in, kValueRoom, room);
    size_t made = case_values_text(values, text, room, w.blocked);
    if (made == 0) break;
    out_commit(w.in, made);
    progress_values(values.taken, c.m);
    if (!out_ok(w.in)) break;  // out_close says why
    if (interrupt_signal() != 0) {
      out_discard(w.in);
      return false;
    }
  }
  rng = values.rng;
  return out_close(w.in);
}

// Writes the case answer file under a temporary name for outfile.
bool write_answer(CaseWriter& w, const char* outfile, int value) {
  if (!out_open(w.answer, outfile)) return false;
  const std::string text = case_answer_text(value, w.line_end);
  out_write(w.answer, text.data(), text.size());
  return out_close(w.answer);
}

// Gives up case i before any of its old pair is touched: removes its
// temporary files and returns the run's status, with error saying why.
int abandon_case(CaseWriter& w, int i, int total, std::string& error) {
  out_discard(w.in);  // keeps the name and the reason for the message
  out_discard(w.answer);
  if (int sig = interrupt_signal()) {
    error = i == 1 ? "interrupted while case 1 was written; no case was written"
                   : "interrupted after case " + std::to_string(i - 1) +
                         " of " + std::to_string(total);
    return 128 + sig;
  }
  const Out& bad = out_ok(w.in) ? w.answer : w.in;
  error = std::string(bad.name) + ": " + bad.reason;
  return 1;
}

}  // namespace

int run_batch(const std::vector<Case>& cases, uint32_t seed, std::string& error,
              SolveFn solver, BatchReport* report, LineEnd line_end) {
  BatchReport none;
  BatchReport& r = report != nullptr ? *report : none;
  std::unique_ptr<CaseWriter> writer(new CaseWriter);
  CaseWriter& w = *writer;
  w.line_end = line_end;
  Rng rng;
  rng_seed(rng, seed);
  // At most INT_MAX cases: the test count is a 32-bit integer.
  const int total = static_cast<int>(cases.size());
  for (int i = 1; i <= total; i++) {
    const Case& c = cases[i - 1];
    char infile[kCaseNameSize];
    char outfile[kCaseNameSize];
    case_name(i, CaseFile::kIn, infile);
    case_name(i, CaseFile::kOut, outfile);
    progress_case(i, total);

    // Until replace_pair, nothing of the case's old pair is touched, so a
    // signal or a failure just drops the temporary files; running out of
    // memory too, before the run stops with it.
    int value;
    try {
      if (!write_input(w, infile, c, rng))
        return abandon_case(w, i, total, error);
      value = solver(c.n, w.blocked);
      if (!write_answer(w, outfile, value))
        return abandon_case(w, i, total, error);
    } catch (const std::bad_alloc&) {
      out_discard(w.in);
      out_discard(w.answer);
      throw;
    }
    if (interrupt_signal() != 0) return abandon_case(w, i, total, error);
    if (!replace_pair(w.in, w.answer, error)) return 1;

    r.written = i;
    if (value < 0) r.unsolvable++;
    if (value > r.largest) r.largest = value;
  }
  return 0;
}

namespace {

// The case numbers of the input and of the answer files here, each sorted.
bool list_case_numbers(std::vector<int>& ins, std::vector<int>& outs,
                       std::string& reason) {
  bool listed = list_directory(
      [&](const char* name) {
        if (int i = case_number(name, CaseFile::kIn)) ins.push_back(i);
        if (int i = case_number(name, CaseFile::kOut)) outs.push_back(i);
      },
      reason);
  std::sort(ins.begin(), ins.end());
  std::sort(outs.begin(), outs.end());
  return listed;
}

}  // namespace

bool cases_above(int total, CasesAbove& result) {
  std::vector<int> ins, outs;
  std::string reason;
  result = CasesAbove();
  if (!list_case_numbers(ins, outs, reason)) return false;
  // A directory named as a case file is no case: --prune leaves it alone,
  // so it is not said to be one that --prune removes.
  auto files_only = [total](std::vector<int>& numbers, CaseFile kind) {
    numbers.erase(
        std::remove_if(numbers.begin(), numbers.end(),
                       [&](int i) {
                         return i > total &&
                                is_directory(case_name(i, kind).c_str());
                       }),
        numbers.end());
  };
  files_only(ins, CaseFile::kIn);
  files_only(outs, CaseFile::kOut);
  std::vector<int> above;
  std::merge(numbered_above(ins, total), ins.cend(),
             numbered_above(outs, total), outs.cend(),
             std::back_inserter(above));
  above.erase(std::unique(above.begin(), above.end()), above.end());
  if (above.empty()) return true;
  result.count = static_cast<long long>(above.size());
  result.lowest = above.front();
  result.highest = above.back();
  return true;
}

int prune_cases(int total, std::vector<std::string>& removed,
                std::string& error) {
  std::vector<int> ins, outs;
  std::string reason;
  if (!list_case_numbers(ins, outs, reason)) {
    error = "cannot list " + directory_said() + ": " + reason;
    return 1;
  }
  // In case order, an .in before the .out of its case.
  std::vector<std::pair<int, CaseFile>> doomed;
  for (auto i = numbered_above(ins, total); i != ins.end(); ++i)
    doomed.emplace_back(*i, CaseFile::kIn);
  for (auto i = numbered_above(outs, total); i != outs.end(); ++i)
    doomed.emplace_back(*i, CaseFile::kOut);
  std::sort(doomed.begin(), doomed.end());
  removed.clear();
  std::vector<std::string> kept;  // directories, not the tool's to remove
  for (const auto& [i, kind] : doomed) {
    const std::string name = case_name(i, kind);
    if (int sig = interrupt_signal()) {
      error = "interrupted after removing " + std::to_string(removed.size()) +
              " of " + std::to_string(doomed.size()) + " files above the batch";
      return 128 + sig;
    }
    if (remove_file(name.c_str())) {
      removed.push_back(name);
    } else if (is_directory(name.c_str())) {
      kept.push_back(name);
    } else if (errno != ENOENT) {
      error = name + ": " + failure_reason(errno);
      return 1;
    }
  }
  if (kept.empty()) return 0;
  error = kept[0] +
          (kept.size() == 1 ? std::string(": is a directory")
                            : " and " + std::to_string(kept.size() - 1) +
                                  " more: are directories") +
          ", which --prune leaves alone, so the directory holds more than "
          "the batch: remove " +
          (kept.size() == 1 ? "it" : "them") + " by hand";
  return 1;
}
