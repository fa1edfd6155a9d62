#include "recipe.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "case_head.h"
#include "case_input.h"
#include "case_names.h"
#include "case_values.h"
#include "check.h"
#include "check_report.h"
#include "line_ends.h"
#include "no_cases.h"
#include "platform.h"
#include "seed_search.h"
#include "seed_words.h"
#include "thread_buffers.h"
#include "work_queue.h"

namespace {

// The seeds named at the most.
constexpr size_t kSeedsNamed = 10;

// Whether a case's head stops short of the values it should hold, at a
// value that is not well-formed or out of range: a fault, not a long case.
bool cut_head(const Case& c, size_t count) {
  return c.n > 1 && static_cast<int64_t>(count) <
                        std::min<int64_t>(kHeadDraws, case_draws(c));
}

// The case input files here, by number; false, having said why, where
// the directory cannot be listed.
bool list_inputs(std::vector<int>& ins, FILE* err) {
  std::string reason;
  if (!list_directory(
          [&](const char* name) {
            if (int i = case_number(name, CaseFile::kIn)) ins.push_back(i);
          },
          reason)) {
    put_text(err, "generator: cannot list " + directory_said() + ": " + reason +
                      "\n");
    return false;
  }
  std::sort(ins.begin(), ins.end());
  return true;
}

// Fewer cases than this are read on this thread alone: a thread costs
// about what reading a few dozen small files does.
constexpr size_t kHeadsAlone = 1024;
// The cases a reader takes at a time: one turn of the counter each.
constexpr size_t kHeadsTaken = 64;

// Reads the heads of cases 1..count and their line ends into
// set and ends, on as many threads as the gate reads with, each file
// opened and read by one of them: one thread took 8.7 us a tiny case, 4.7
// times what the gate takes for the whole set on 8 processors. Says on
// err, in case order, each file that has no header; false where any has
// none.
bool read_heads(Heads& set, std::vector<LineEnd>& ends, size_t count,
                FILE* err) {
  std::vector<CaseHead> heads(count);
  ends.resize(count);
  // The files with no header, few: kept apart, not a string a case.
  std::vector<std::pair<size_t, std::string>> failed;
  std::atomic<size_t> next{0};
  std::exception_ptr fault;
  std::mutex lock;
  auto reader = [&] {
    try {
      for (;;) {
        const size_t from = next.fetch_add(kHeadsTaken);
        if (from >= count) return;
        for (size_t k = from; k < std::min(count, from + kHeadsTaken); k++) {
          std::string problem;
          if (read_input_head(static_cast<int>(k) + 1, heads[k], ends[k],
                              problem))
            continue;
          std::lock_guard<std::mutex> hold(lock);
          failed.emplace_back(k, std::move(problem));
        }
      }
    } catch (...) {
      // Memory short: said on the caller's thread, as everywhere else.
      std::lock_guard<std::mutex> hold(lock);
      if (!fault) fault = std::current_exception();
      next.store(count);
    }
  };
  const unsigned spare = spare_descriptors();
  unsigned threads = count < kHeadsAlone ? 0 : worker_threads(count);
  // Each reader holds one descriptor at a time; leave room for the rest.
  threads = std::min(threads, spare > 4 ? spare - 4 : 0);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; t++) {
    try {
      workers.emplace_back([&] {
        own_descriptor_table();
        reader();
        // A file with no header is read through as the check reads it,
        // with this thread's buffers.
        free_thread_buffers();
      });
    } catch (const std::exception&) {  // no thread, or no memory for one
      break;                           // fewer threads
    }
    place_on_own_processor(workers.back(), t);
  }
  reader();
  for (std::thread& w : workers) w.join();
  if (fault) std::rethrow_exception(fault);
  set = heads_of(heads);
  std::vector<CaseHead>().swap(heads);
  std::sort(failed.begin(), failed.end());
  for (const auto& [k, problem] : failed) {
    const std::string name = case_name(static_cast<int>(k) + 1, CaseFile::kIn);
    put_text(err, "generator: " + name + ": " + named_in(problem, name) + "\n");
  }
  return failed.empty();
}

// Says on err which case input files are missing below the highest, in
// runs, as --check says it.
void say_missing_inputs(const std::vector<int>& ins, FILE* err) {
  long long next = 1;
  for (long long i : ins) {
    say_missing(next, i, err);
    next = i + 1;
  }
}

// Among the seeds that make all of some case's draws, the one that makes
// the draws of the most cases, for a set that no seed makes whole: the
// gate then names what differs. Tries the cases that say most, few of
// them. False where there is none.
bool nearest_seed(const Heads& s, uint32_t& seed) {
  const std::vector<Case>& cases = s.cases;
  std::vector<size_t> order;
  std::vector<size_t> first(cases.size());  // each head's first draw
  each_head(s, [&](size_t k, const int* draws, size_t count) {
    first[k] = static_cast<size_t>(draws - s.draws.data());
    if (cases[k].n > 1 && count >= 3) order.push_back(k);
  });
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return cases[a].n > cases[b].n; });
  if (order.size() > 4) order.resize(4);
  int best = -1;
  for (size_t k : order) {
    std::vector<Draw> draws;
    for (size_t j = 0; j < s.counts[k]; j++)
      draws.push_back(
          Draw{s.offsets[k] + j + 1, cases[k].n, s.draws[first[k] + j]});
    // Only a case whose values leave one class of seeds, with bits to
    // spare: a few values before a fault fit many seeds.
    const Seeds found = find_seeds(draws, 1);
    if (found.count != class_size(found.reach) ||
        head_bits(cases[k], s.counts[k]) < kBitsToName)
      continue;
    int made = 0;
    each_head(s, [&](size_t j, const int* d, size_t count) {
      made += count > 0 && makes_draws(cases[j].n, d, count,
                                       rng_at(found.lowest[0], s.offsets[j]));
    });
    if (made > best) {
      best = made;
      seed = found.lowest[0];
    }
  }
  return best >= 0;
}

// The seeds proved to write a set that the gate passes with the first of
// them, and how many there are.
struct Proved {
  uint64_t count = 0;
  std::vector<uint32_t> lowest;  // kSeedsNamed at the most
  bool all = true;  // false: more seeds make the heads than were tried
};

// Says which seeds write the set, the first line always in the same words.
void say_seeds(const Proved& seeds, const std::string& line_ends, FILE* err) {
  if (seeds.count == kEverySeed) {
    put_text(err, "generator: any seed" +
                      (line_ends.empty() ? "" : "," + line_ends + ",") +
                      " writes this set exactly: no value in it depends on the "
                      "seed\n");
    return;
  }
  put_text(err, "generator: " + seed_word(seeds.lowest[0]) + line_ends +
                    " writes this set exactly\n");
  if (!seeds.all) {
    put_text(err, "generator: other seeds may write it too: more than " +
                      std::to_string(kClassesKept) +
                      " kinds of seed make its first values, too many to "
                      "check\n");
    return;
  }
  if (seeds.count == 2) {
    put_text(err, "generator: so does " + seed_word(seeds.lowest[1]) +
                      ", the same but for its top bit, which no value "
                      "depends on\n");
    return;
  }
  std::string others =
      "generator: so do " + std::to_string(seeds.count - 1) + " other seeds";
  others += seeds.count > kSeedsNamed ? ", the lowest " : ": ";
  for (size_t k = 1; k < seeds.lowest.size(); k++)
    others += (k > 1 ? ", " : "") + seed_word(seeds.lowest[k]);
  put_text(err, others + "\n");
}

// The --line-ends that a run needs to write lines that end as the
// headers do, with a space before it: none where they end as a run here
// ends them, or where they mix both (which no run writes).
struct EndsSeen {
  bool any = false, alike = true;
  LineEnd first = LineEnd::kLf;

  void add(LineEnd e) {
    alike = alike && (!any || e == first);
    if (!any) first = e;
    any = true;
  }
  std::string word() const {
    if (!any || !alike || first == kNativeLineEnd) return "";
    return first == LineEnd::kCrLf ? " --line-ends crlf" : " --line-ends lf";
  }
};

// What the heads say: the batch and the seed to gate it with, and what is
// said once the gate has spoken.
struct Finding {
  SeededBatch recipe;
  uint64_t count = 0;  // of the seeds that make the heads
  Proved proved;
  bool values_proved = false;  // the seed gated writes them all
  bool cut = false, drawn = false, pinned = false;
};

// Finds in set the batch (into f.recipe.cases) and the seed to gate, then
// lets the heads go: as for a set of small cases they hold more than the
// gate does. False where no seed makes the values of any case.
bool find_seed(Heads& set, Finding& f) {
  SeededBatch& recipe = f.recipe;
  set.offsets = offsets_of(set.cases);

  // Cases whose heads hold only some of their values: a seed that makes
  // the heads is proved on them only by their files, but where it gives
  // the values of the seed the gate passes.
  std::vector<size_t> partial;
  for (size_t k = 0; k < set.cases.size(); k++)
    if (!whole_head(set.cases[k], set.counts[k])) partial.push_back(k);

  const Seeds seeds = seeds_of(set);
  f.count = seeds.count;
  Proved& proved = f.proved;
  f.values_proved = partial.empty();
  std::vector<uint32_t> classes = seeds.classes;
  if (seeds.count == kEverySeed) {
    recipe.seed = 0;
    proved.count = kEverySeed;
  } else if (seeds.count > 0) {
    const bool listed = seeds.count / class_size(seeds.reach) <= classes.size();
    proved.all = listed || partial.empty();
    // Classes that differ on a partial case's values: each is kept only
    // where its files are its own.
    bool alike = true;
    for (uint32_t low : classes)
      for (size_t k : partial)
        alike = alike && agree_on(low, classes[0], case_reach(set.cases[k]));
    if (!alike) {
      std::vector<uint32_t> kept;
      for (uint32_t low : classes)
        if (writes_cases(low, set.cases, set.offsets, partial))
          kept.push_back(low);
      f.values_proved = !kept.empty();
      if (kept.empty()) kept.push_back(classes[0]);
      classes = kept;
    }
    recipe.seed = classes[0];
    if (!proved.all) classes.resize(1);
    proved.count = proved.all && alike
                       ? seeds.count
                       : classes.size() * class_size(seeds.reach);
    proved.lowest = lowest_of_classes(classes, seeds.reach, kSeedsNamed);
  } else if (!nearest_seed(set, recipe.seed)) {
    return false;
  }
  // Every seed that makes the heads writes what the one gated writes,
  // or has failed on its own files: none writes the set.
  double bits = 0;
  for (size_t k = 0; k < set.cases.size(); k++) {
    f.cut = f.cut || cut_head(set.cases[k], set.counts[k]);
    f.drawn = f.drawn || case_reach(set.cases[k]) >= 0;
    bits += head_bits(set.cases[k], set.counts[k]);
  }
  // A fault among a few first values, which fit many seeds: no seed
  // to name.
  f.pinned = seeds.count == class_size(seeds.reach) && bits >= kBitsToName;
  recipe.cases = std::move(set.cases);
  set = Heads();
  return true;
}

// Writes the batch on out, as it is read off the heads, through the
// stream's buffer.
void write_batch(const std::vector<Case>& cases, FILE* out) {
  std::fputs((std::to_string(cases.size()) + "\n").c_str(), out);
  for (const Case& c : cases) std::fprintf(out, "%d %d\n", c.n, c.m);
  std::fflush(out);
}

// A set that holds read once: the heads taken as the check reads the
// files, the seed found once they are all in.
class Once final : public HeadsTaken {
 public:
  explicit Once(FILE* out) : out_(out) {}
  void take(const CaseHead& h, LineEnd end) override {
    set_.add(h);
    ends_.add(end);
  }
  const SeededBatch* batch() override {
    if (!find_seed(set_, f_) || f_.count == 0) return nullptr;
    return &f_.recipe;
  }
  void holds() override { write_batch(f_.recipe.cases, out_); }
  const Finding& finding() const { return f_; }
  const EndsSeen& ends() const { return ends_; }

 private:
  FILE* out_;
  Heads set_;
  Finding f_;
  EndsSeen ends_;
};

// The descriptors spare below which a set is not read once: the first
// reading's lock stays held to the end, one descriptor fewer for the
// reading again, which must have as many as it ever had.
constexpr unsigned kSpareToReadOnce = 64;

}  // namespace

int run_recipe(FILE* out, FILE* err, bool verbose) {
  // A set that holds is read once, and said of as the gate says of it;
  // any other is read again, as ever: the gate's words for each fault.
  if (!verbose && spare_descriptors() >= kSpareToReadOnce) {
    Once once(out);
    if (check_once(err, once)) {
      say_seeds(once.finding().proved, once.ends().word(), err);
      return 0;
    }
  }
  std::vector<int> ins;
  if (!list_inputs(ins, err)) return 1;
  if (ins.empty()) {
    put_text(err, no_case_files_said());
    return 1;
  }
  if (ins.size() != static_cast<size_t>(ins.back())) {
    say_missing_inputs(ins, err);
    std::fputs("generator: no batch can be read back with a case missing\n",
               err);
    return 1;
  }
  Heads set;
  std::vector<LineEnd> ends;
  if (!read_heads(set, ends, ins.size(), err)) {
    std::fputs("generator: no batch can be read back without every header\n",
               err);
    return 1;
  }
  write_batch(set.cases, out);
  EndsSeen seen;
  for (LineEnd e : ends) seen.add(e);
  std::vector<LineEnd>().swap(ends);
  Finding f;
  if (!find_seed(set, f)) {
    std::fputs("generator: no seed writes this set's random values\n", err);
    return 1;
  }
  // The seed is said once the gate has spoken: only then is it known to
  // write the set exactly.
  const int status = run_check(err, err, verbose, &f.recipe);
  if (status == 0) {
    say_seeds(f.proved, seen.word(), err);
  } else {
    const char* said = f.count == 0 || f.cut ? " comes nearest\n"
                       : f.values_proved     ? " writes its random values\n"
                                         : " writes the first random values "
                                           "of every case\n";
    if (f.cut && f.drawn && f.count > 0 && !f.pinned)
      std::fputs("generator: no seed writes this set exactly\n", err);
    else
      put_text(err, "generator: no seed writes this set exactly; " +
                        seed_word(f.recipe.seed) + said);
  }
  return status;
}
