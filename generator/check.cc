#include "check.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "case_answer.h"
#include "case_input.h"
#include "case_names.h"
#include "case_read.h"
#include "check_report.h"
#include "descriptor_retry.h"
#include "line_ends.h"
#include "listing.h"
#include "platform.h"
#include "progress.h"
#include "rng.h"
#include "shortest_path.h"
#include "solver.h"
#include "work_queue.h"

namespace {

// What is checked, and the reading of it.
struct Check {
  CaseReading reading;
  long long last = 0;     // the cases to check are 1..last
  LineEndRuns line_ends;  // of the cases that hold
  // A file stayed unopened for want of a descriptor, with every other
  // reader's let go: the check stops there, with no verdict.
  bool starved = false;
  // --recipe's first reading (check_once): where the heads go, the cases
  // left for the gate, and whether a case failed, which ends it.
  HeadsTaken* heads = nullptr;
  std::vector<int> left;
  long long taken = 0;
  bool given_up = false;
};

// Whether the case read into r holds: its answer file says the answer
// solved afresh. Otherwise r.bad and r.problem say what fails, and where
// the file gives another answer, the evidence for the right one.
bool judge(CaseRead& r) {
  if (r.out_of_memory) throw std::bad_alloc();
  if (!r.ok) return false;
  r.answer = solve(r.n, r.marks);
  if (check_case_answer(std::string_view(r.answer_head, r.answer_head_size),
                        r.answer, r.problem))
    return true;
  if (r.answer_unasked) {  // r.bad is the answer file
    int fd;
    std::string reason;
    const Open opened = open_regular(r.bad.c_str(), fd, reason);
    if (opened == Open::kOk) close_fd(fd);
    if (opened == Open::kFailed) {
      r.problem = reason;
      return false;
    }
  }
  r.problem += ": " + answer_evidence(r.n, r.marks);
  return false;
}

// The line ends of the case read into r, which holds: its header's, and
// its answer's where it has one.
CaseLineEnds line_ends_of(const CaseRead& r) {
  CaseLineEnds ends;
  first_line_end(std::string_view(r.input_head, r.input_head_size), ends.input);
  ends.answer_has = first_line_end(
      std::string_view(r.answer_head, r.answer_head_size), ends.answer);
  return ends;
}

// What -v says of case i that holds, with the evidence for its answer: a
// path of fewest moves, in arrows every console shows, or why there is
// none. "generator: case 3 holds: 4 moves, 12 -> 11 -> 10 -> 2 -> 1".
std::string holds_because(int i, const CaseRead& r) {
  return "generator: case " + std::to_string(i) +
         " holds: " + answer_with_evidence(r.answer, r.n, r.marks) + "\n";
}

// Takes the directory's lock as a reader; false, having said why, where
// a run holds it or it cannot be taken.
bool lock_for_check(FILE* err) {
  std::string reason;
  switch (lock_directory(false, reason)) {
    case Lock::kTaken:
      return true;
    case Lock::kBusy:
    case Lock::kChecking:
      std::fputs("generator: another run is writing case files here\n", err);
      return false;
    case Lock::kFailed:
      put_text(err, "generator: cannot lock " + directory_said() + ": " +
                        reason + "\n");
      return false;
  }
  return false;
}

// What is to be checked: 1..T of the batch, or else 1 up to the highest
// number here; the input files among them. Before the listing is done,
// neither is known: the input files are taken to be 1, 2, ... up to T,
// or up to the highest number a case may have.
void plan_cases(const Listing* l, Check& check) {
  const SeededBatch* batch = check.reading.batch;
  if (l == nullptr) {
    check.last = batch != nullptr ? static_cast<long long>(batch->cases.size())
                                  : static_cast<long long>(INT_MAX);
    check.reading.in_count = static_cast<size_t>(check.last);
    return;
  }
  check.last = batch != nullptr   ? static_cast<long long>(batch->cases.size())
               : l->cases.empty() ? 0
                                  : l->cases.back();
  check.reading.ins = l->ins.data();
  check.reading.in_count = static_cast<size_t>(
      std::upper_bound(l->ins.begin(), l->ins.end(), check.last) -
      l->ins.begin());
  check.reading.listing = l;
}

// How the cases are read: how many threads may read, and the queue. Not
// inlined: see report_check().
__attribute__((noinline)) void plan_check(
    const Listing* l, const SeededBatch* batch, CaseCopies* copies,
    Check& check, const std::vector<int>* only = nullptr) {
  check.reading.batch = batch;
  check.reading.copies = copies;
  check.reading.take_heads = check.heads != nullptr;
  plan_cases(l, check);
  if (only != nullptr) {  // of the cases listed, these alone
    check.reading.ins = only->data();
    check.reading.in_count = only->size();
  }
  if (batch != nullptr) check.reading.starts = case_starts(*batch);
  // A file begun and not complete holds one descriptor, and this thread
  // may need one of its own: no more than the limit leaves room for.
  const unsigned spare = spare_descriptors();
  // With --export, each file read has its copy open beside it.
  // While it lists, the listing holds one.
  const unsigned kept = l == nullptr ? 3 : 2;
  const unsigned room = (spare > kept ? spare - kept : 0) /
                        (check.reading.copies != nullptr ? 2 : 1);
  check.reading.threads =
      std::min(worker_threads(check.reading.in_count), room);
  // Each file of a worker's group may hold its descriptor, if it is large,
  // and this thread takes files one at a time beside them.
  if (check.reading.threads > 0)
    check.reading.group = std::max<size_t>(
        1, std::min<size_t>(kGroupFiles, room / (check.reading.threads + 1)));
  const size_t open_most =
      std::max<size_t>(1, std::min<size_t>(room, (check.reading.threads + 1) *
                                                     check.reading.group));
  check.reading.slots.emplace_back();
  // A check alone ends the process once it has reported; an export goes
  // on to finish its copy, with what the check held given back.
  check.reading.queue = std::make_unique<WorkQueue>(
      check.reading.in_count, open_most, check.reading, copies == nullptr);
  if (l != nullptr)
    check.reading.listing_known.store(true, std::memory_order_release);
}

// The listing, once it is done and cases 1..judged have been judged:
// what is checked, for the readers and the queue from now on.
void take_listing(const Listing& l, Check& check, long long judged) {
  plan_cases(&l, check);
  const size_t listed_before = static_cast<size_t>(
      std::upper_bound(check.reading.ins,
                       check.reading.ins + check.reading.in_count, judged) -
      check.reading.ins);
  check.reading.shift = static_cast<size_t>(judged) - listed_before;
  check.reading.listing_known.store(true, std::memory_order_release);
  check.reading.queue->end_at(check.reading.in_count + check.reading.shift);
}

// Judges case i, read into s, once the readers are done with it: one line
// in said where it fails (with verbose, where it holds too); returns
// whether it holds.
bool judge_case(Check& check, CaseSlot& s, int i, bool verbose,
                std::string& said) {
  CaseRead& r = s.read;
  // A descriptor limit says nothing about the data: the case is read
  // again here, once the other readers have let theirs go.
  retry_for_descriptors(
      [&r] { return r.no_descriptor && interrupt_signal() == 0; },
      [&] { read_again(check.reading, s); });
  if (r.no_descriptor && interrupt_signal() == 0) {
    check.starved = true;
    said += "generator: " + r.bad + ": " + r.problem +
            ": no descriptor came free to read it; the limit on open files "
            "is too low for this check, which stops with no verdict\n";
    return false;
  }
  if (check.heads != nullptr) {
    // Where a case fails, the gate says how; one left for it holds so
    // far.
    if (!r.left_for_gate && !judge(r)) r.head_taken = false;
    if (!r.head_taken) {
      check.given_up = true;
      return false;
    }
    check.heads->take(r.head, r.head_end);
    check.taken++;
    if (r.left_for_gate) {
      check.left.push_back(i);
      return true;
    }
  } else if (!judge(r)) {
    said += "generator: " + r.bad + ": " + named_in(r.problem, r.bad) + "\n";
    return false;
  }
  check.line_ends.add(i, line_ends_of(r));
  if (verbose) said += holds_because(i, r);
  return true;
}

// The lines kept while the directory is listed, at the most: a set whose
// every case fails waits for the listing from then on.
constexpr size_t kLinesKept = 1 << 20;

// While the directory is listed on another thread (still_listing): cases 1, 2,
// ... in turn, each input file taken to be its case's, until the listing
// is done, a case's input file is missing (which the listing words), or
// the lines kept fill. Their lines are kept in said, for a listing that
// may fail; failed counts those that fail. Returns how many are judged.
long long check_ahead(Check& check, const std::atomic<bool>& still_listing,
                      bool verbose, std::string& said, long long& failed) {
  long long judged = 0;
  while (still_listing.load(std::memory_order_acquire) && judged < check.last &&
         said.size() < kLinesKept && interrupt_signal() == 0 &&
         !check.starved && !check.given_up) {
    const size_t k = static_cast<size_t>(judged);
    // How many cases there are, only the batch says before the listing.
    progress_case(judged + 1, check.reading.batch != nullptr ? check.last : 0);
    CaseSlot& s = check.reading.slots[check.reading.queue->wait(k)];
    if (s.read.input_missing) break;
    if (!judge_case(check, s, s.i, verbose, said)) failed++;
    check.reading.queue->release(k);
    judged++;
  }
  return judged;
}

// Reads, solves and judges every case in order after the first `judged`,
// one line on err for each that fails (and with verbose, each that
// holds); returns how many fail, with failed, those before.
long long check_cases(Check& check, const Listing& l, long long judged,
                      long long failed, bool verbose, FILE* err) {
  size_t taken = static_cast<size_t>(judged);  // the input files judged
  long long next = judged + 1;  // the first case number not yet looked at
  // Cases next..end - 1 are missing: one line, however many they are.
  auto missing_up_to = [&](long long end) {
    if (end <= next) return;
    say_missing(next, end, err);
    failed += end - next;
  };
  std::string said;
  for (auto at = std::upper_bound(l.cases.begin(), l.cases.end(), judged);
       at != l.cases.end(); ++at) {
    const int i = *at;
    if (interrupt_signal() != 0) return failed;  // said by the caller
    if (check.starved) return failed;            // said where it was
    if (check.given_up) return failed;           // for the gate to say
    if (i > check.last) break;
    progress_case(i, check.last);
    missing_up_to(i);
    next = static_cast<long long>(i) + 1;
    if (!std::binary_search(check.reading.ins,
                            check.reading.ins + check.reading.in_count, i)) {
      progress_say(err, "generator: " + case_name(i, CaseFile::kIn) +
                            ": missing, but " + case_name(i, CaseFile::kOut) +
                            " is here\n");
      failed++;
      continue;
    }
    CaseSlot& s = check.reading.slots[check.reading.queue->wait(taken)];
    // Begun before the listing was done, as another case's: read again.
    if (s.i != i) {
      s.i = i;
      read_again(check.reading, s);
    }
    said.clear();
    if (!judge_case(check, s, i, verbose, said)) failed++;
    progress_say(err, said);
    check.reading.queue->release(taken++);
  }
  missing_up_to(check.last + 1);
  return failed;
}

// Listing 2*10^5 entries takes about as long as reading their files on 8
// processors: where nothing needs the set's extent first (an export's copy
// does), the directory is listed on a thread of its own while the first
// cases are read. Not on one processor, where the two would only take
// turns: the cases read before the listing was done cost a look at the
// name each, and 10^5 tiny cases took 1.04 times as long (1.18 against
// 1.13 times the open-read-close floor); not where descriptors are few:
// the listing holds one; nor for a small directory, whose listing costs
// less than the thread (a check of one case took 1.27 times as long): on
// ext4 a directory of 8,000 entries is about 256 kB.
constexpr unsigned kSpareToListAside = 16;
constexpr long long kListAsideFrom = 256 * 1024;

// Lists the directory into l, where it is large reading and judging the
// first cases meanwhile (check_ahead: judged of them, failed failing,
// their lines in said), and plans the check of the rest. False, with
// reason set, where the directory cannot be listed.
bool list_and_plan(Listing& l, Check& check, const SeededBatch* batch,
                   CaseCopies* copies, bool verbose, long long& judged,
                   long long& failed, std::string& said, std::string& reason) {
  Lister lister;
  if (copies == nullptr && processor_count() > 1 &&
      spare_descriptors() >= kSpareToListAside &&
      directory_size() >= kListAsideFrom)
    lister.start(l);
  if (lister.thread.joinable()) {
    plan_check(nullptr, batch, copies, check);
    judged = check_ahead(check, lister.still_listing, verbose, said, failed);
    lister.join(l);
  } else {
    lister.succeeded = list_cases(l, lister.reason);
  }
  if (!lister.succeeded) {
    reason = lister.reason;
    return false;
  }
  if (check.reading.queue != nullptr)
    take_listing(l, check, judged);
  else
    plan_check(&l, batch, copies, check);
  return true;
}

// Whether the gate's report on l, cases 1..last all holding, says nothing
// but its summary: what report_check names, none of it there.
bool gate_says_summary(const Listing& l, long long last,
                       const LineEndRuns& ends) {
  return !ends.mixed() && (l.cases.empty() || l.cases.back() <= last) &&
         l.case_like.empty() && l.leftovers.empty() &&
         l.odd_directories.empty() && l.other_count == 0;
}

// check_once's gate: the cases left, read as the gate reads them, against
// the batch that heads gives; the rest as check_once says. The listing's
// case numbers, 1..last each in its place, are let go before the heads
// are searched, as the first reading's threads and slots are: at 10^6
// cases they hold 12 MB.
bool gate_the_rest(Check& first, Listing& l, HeadsTaken& heads, FILE* err) {
  const long long last = first.last;
  Check gate;
  gate.line_ends = first.line_ends;
  const std::vector<int> left = std::move(first.left);
  first.reading.queue.reset();
  std::deque<CaseSlot>().swap(first.reading.slots);
  for (std::vector<int>* v : {&l.cases, &l.ins, &l.outs})
    std::vector<int>().swap(*v);
  const SeededBatch* batch = heads.batch();
  if (batch == nullptr || static_cast<long long>(batch->cases.size()) != last)
    return false;
  if (!left.empty()) {
    plan_check(&l, batch, nullptr, gate, &left);
    for (size_t k = 0; k < left.size(); k++) {
      if (interrupt_signal() != 0) return false;
      CaseSlot& s = gate.reading.slots[gate.reading.queue->wait(k)];
      std::string said;
      if (s.i != left[k] || !judge_case(gate, s, left[k], false, said))
        return false;
      gate.reading.queue->release(k);
    }
  }
  if (!gate_says_summary(l, last, gate.line_ends)) return false;
  heads.holds();
  std::string summary;
  if (report_check(summary, err, l, last, batch, gate.line_ends, 0) != 0)
    return false;
  put_text(err, summary);
  return true;
}

}  // namespace

bool check_once(FILE* err, HeadsTaken& heads) {
  try {
    std::string reason;
    if (lock_directory(false, reason) != Lock::kTaken) return false;
    Listing l;
    Check check;
    check.heads = &heads;
    long long judged = 0, failed = 0;
    std::string said;
    if (!list_and_plan(l, check, nullptr, nullptr, false, judged, failed, said,
                       reason))
      return false;
    // Cases 1..T, each with both its files, or the gate says what is not.
    const long long last = check.last;
    if (last == 0 || static_cast<long long>(l.ins.size()) != last ||
        static_cast<long long>(l.cases.size()) != last ||
        l.cases.back() != last)
      return false;
    failed = check_cases(check, l, judged, failed, false, err);
    progress_end();
    if (failed > 0 || check.given_up || check.starved || check.taken != last ||
        interrupt_signal() != 0 || !gate_says_summary(l, last, check.line_ends))
      return false;
    return gate_the_rest(check, l, heads, err);
  } catch (const std::bad_alloc&) {
    return false;  // the gate on its own says so, where it runs short too
  }
}

int run_check(FILE* out, FILE* err, bool verbose, const SeededBatch* batch,
              CaseCopies* copies) {
  if (!lock_for_check(err)) return 1;
  Listing l;
  Check check;
  long long judged = 0, failed = 0;
  std::string said;  // the lines of the cases judged while listing
  std::string reason;
  if (!list_and_plan(l, check, batch, copies, verbose, judged, failed, said,
                     reason)) {
    put_text(err, "generator: cannot list " + directory_said() + ": " + reason +
                      "\n");
    return 1;
  }
  progress_say(err, said);
  if (copies != nullptr && !copies->start(check.last, check.reading.ins,
                                          check.reading.in_count, err))
    return 1;
  failed = check_cases(check, l, judged, failed, verbose, err);
  progress_end();  // the cases are read: what follows is the report
  if (int sig = interrupt_signal()) return 128 + sig;
  if (check.starved) {
    if (copies != nullptr) copies->no_verdict();
    return 1;
  }
  std::string summary;
  const int status = report_check(summary, err, l, check.last,
                                  check.reading.batch, check.line_ends, failed);
  if (!summary.empty() && (copies == nullptr || !copies->take_summary(summary)))
    put_text(out, summary);
  return status;
}
