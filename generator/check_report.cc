#include "check_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "case_names.h"
#include "input.h"
#include "no_cases.h"
#include "platform.h"
#include "progress.h"
#include "quote.h"
#include "seed_words.h"

namespace {

// What takes away the case files numbered above the batch: --prune, which
// leaves a directory of such a name alone, so that one is removed by hand.
// entries: how many they are.
std::string what_removes_strays(const Listing& l, int total,
                                long long entries) {
  std::vector<std::string> directories;
  for (CaseFile kind : {CaseFile::kIn, CaseFile::kOut}) {
    const std::vector<int>& v = kind == CaseFile::kIn ? l.ins : l.outs;
    for (auto i = numbered_above(v, total); i != v.cend(); ++i) {
      std::string name = case_name(*i, kind);
      if (is_directory(name.c_str())) directories.push_back(std::move(name));
    }
  }
  const bool one = entries == 1;
  if (directories.empty())
    return one ? "--prune removes it" : "--prune removes them";
  if (static_cast<long long>(directories.size()) == entries)
    return one ? "it is a directory, which --prune leaves alone: remove it "
                 "by hand"
               : "they are directories, which --prune leaves alone: remove "
                 "them by hand";
  std::sort(directories.begin(), directories.end());
  const size_t more = directories.size() - 1;
  return "--prune removes the files, but leaves " + directories[0] +
         (more == 0 ? ", a directory,"
                    : " and " + counted(static_cast<long long>(more),
                                        "more directory", "more directories")) +
         " alone: remove " + (more == 0 ? "it" : "them") + " by hand";
}

// The case files numbered above the batch, as one line naming the first
// and the last of them; returns how many cases they are of.
long long report_strays(const Listing& l, int total, FILE* err) {
  long long files = (l.ins.cend() - numbered_above(l.ins, total)) +
                    (l.outs.cend() - numbered_above(l.outs, total));
  if (files == 0) return 0;
  // In case order, an .in before the .out of its case.
  auto has = [](const std::vector<int>& v, int i) {
    return std::binary_search(v.begin(), v.end(), i);
  };
  const int lowest = *numbered_above(l.cases, total);
  const int highest = l.cases.back();
  std::string first =
      case_name(lowest, has(l.ins, lowest) ? CaseFile::kIn : CaseFile::kOut);
  std::string last =
      case_name(highest, has(l.outs, highest) ? CaseFile::kOut : CaseFile::kIn);
  std::string batch = "the batch of " + counted(total, "case", "cases");
  if (files == 1)
    std::fprintf(err, "generator: %s: not in %s; %s\n", first.c_str(),
                 batch.c_str(), what_removes_strays(l, total, files).c_str());
  else
    std::fprintf(err, "generator: %s %s %s: not in %s; %s\n", first.c_str(),
                 lowest == highest ? "and" : "to", last.c_str(), batch.c_str(),
                 what_removes_strays(l, total, files).c_str());
  return l.cases.cend() - numbered_above(l.cases, total);
}
}  // namespace

void say_missing(long long first, long long end, FILE* err) {
  if (end <= first) return;
  const std::string name = case_name(static_cast<int>(first), CaseFile::kIn);
  if (end - 1 == first)
    progress_say(err, "generator: " + name + ": missing\n");
  else
    progress_say(err, "generator: " + name + " to " +
                          case_name(static_cast<int>(end - 1), CaseFile::kIn) +
                          ": missing, " +
                          counted(end - first, "case", "cases") + "\n");
}

__attribute__((noinline)) int report_check(std::string& summary, FILE* err,
                                           const Listing& l, long long last,
                                           const SeededBatch* batch,
                                           const LineEndRuns& line_ends,
                                           long long failed) {
  const bool gate = batch != nullptr;
  std::vector<std::string> extras;  // what the summary adds
  // Either kind holds, but a set of both is two runs' work: named, and
  // not shipped. Where the cases are the batch's, a run of it writes
  // them again of one kind.
  if (line_ends.mixed()) {
    put_text(err, "generator: line ends mixed: " + line_ends.said() +
                      (gate ? "; a run of the batch with its seed and "
                              "--line-ends lf or crlf writes one kind\n"
                            : "\n"));
    if (gate) extras.push_back("LF and CR LF line ends mixed");
  }
  if (gate && failed > 0) explain_seed(*batch, err);
  if (gate) {
    if (long long strays = report_strays(l, static_cast<int>(last), err))
      extras.push_back(counted(strays, "case", "cases") + " not in the batch");
    // Named like a case file: a set that holds one is not exactly its
    // batch, and --prune does not take it.
    for (const std::string& name : l.case_like)
      put_text(err, "generator: " + quoted_name(name) +
                        ": named like a case file, but no case's name\n");
    if (!l.case_like.empty())
      extras.push_back(
          counted(static_cast<long long>(l.case_like.size()), "file", "files") +
          " named like case files");
  }
  for (const std::string& name : l.leftovers)
    put_text(err, "generator: " + quoted_name(name) +
                      ": left over from an interrupted run\n");
  if (!l.leftovers.empty())
    extras.push_back(counted(static_cast<long long>(l.leftovers.size()),
                             "temporary file", "temporary files") +
                     " left over");
  for (const std::string& name : l.odd_directories)
    put_text(err, "generator: " + quoted_name(name) +
                      ": is a directory named like a temporary file, which "
                      "no run removes\n");
  if (!l.odd_directories.empty())
    extras.push_back(counted(static_cast<long long>(l.odd_directories.size()),
                             "directory named like a temporary file",
                             "directories named like temporary files"));
  // What is shipped is the folder whole: anything else in it fails the
  // gate, which plain --check, knowing no batch, cannot tell.
  if (gate && l.other_count > 0) {
    for (const std::string& name : l.others)
      put_text(err, "generator: " + quoted_name(name) +
                        ": not written by the batch\n");
    if (l.other_count > static_cast<long long>(l.others.size()))
      std::fprintf(
          err, "generator: and %s not written by the batch\n",
          counted(l.other_count - static_cast<long long>(l.others.size()),
                  "more entry", "more entries")
              .c_str());
    extras.push_back(counted(l.other_count, "other entry", "other entries"));
  }
  if (gate && batch->goes_on) {
    // The words of the run's warning, which the run keeps as a warning:
    // a set of fewer cases than the file lists is not to be shipped.
    std::fputs(batch_goes_on(static_cast<size_t>(last), "checked").c_str(),
               err);
    extras.push_back("the batch goes on after its " +
                     counted(last, "case", "cases"));
  }
  if (last == 0 && !gate) {
    put_text(err, no_case_files_said());
    return 1;
  }
  std::fflush(err);  // the case lines come first, where both go to one place
  summary = counted(last, "case", "cases") + " checked";
  std::string said;
  for (const std::string& extra : extras)
    said += (said.empty() ? "" : ", ") + extra;
  if (failed == 0 && extras.empty()) {
    summary += ", all hold";
  } else {
    summary += failed == 0 ? ", all hold, but "
                           : ", " + counted(failed, "fails", "fail") +
                                 (extras.empty() ? "" : "; ");
    if (gate && !extras.empty())
      summary += "the folder is not exactly the batch: ";
    summary += said;
  }
  summary += "\n";
  return failed == 0 && extras.empty() ? 0 : 1;
}
