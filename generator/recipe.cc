#include "recipe.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch_compare.h"
#include "blocked.h"
#include "bounds.h"
#include "case_head.h"
#include "case_input.h"
#include "case_names.h"
#include "case_values.h"
#include "line_ends.h"
#include "platform.h"
#include "rng.h"
#include "seed_search.h"
#include "source.h"

namespace {

// The seeds named at the most.
constexpr size_t kSeedsNamed = 10;
// The draws searched at the most, those that say most about the seed:
// each more makes the search no faster, only the tests of the few states
// left longer. The classes of seeds the search leaves, up to
// kClassesKept, are then tried on every draw; more than that, and the
// search takes every draw.
constexpr size_t kDrawsSearched = 4096;
constexpr size_t kClassesKept = 4096;

// Reads the start of case i's input file into h: its header, then its
// values up to kHeadDraws random ones, as far as they are well-formed (a
// fault after the header is the gate's to report), and the header's line
// end. False, with problem set as --check words it, where the file cannot
// be read or has no header.
bool read_head(int i, CaseHead& h, LineEnd& end, std::string& problem) {
  char name[kCaseNameSize];
  case_name(i, CaseFile::kIn, name);
  int fd;
  if (open_regular(name, fd, problem) != Open::kOk) return false;
  char buf[kHeadBytes];
  OpenFile file{fd};
  Block b{file_source(file), buf, sizeof buf};
  if (!b.fill(sizeof buf)) {
    problem = std::strerror(errno);
    close_fd(fd);
    return false;
  }
  if (!read_case_head(std::string_view(buf, b.len), h)) {
    FileRange whole{fd, 0, LLONG_MAX};
    auto blocked = std::make_unique<BlockedSet>();
    check_case_input(range_source(whole), kCheckBlock, *blocked, problem);
    close_fd(fd);
    return false;
  }
  first_line_end(std::string_view(buf, b.len), end);
  close_fd(fd);
  return true;
}

// The random values of a set's cases 1..T as far as their heads hold
// them, each case's starting at offsets[k] steps of the generator, as
// the cases of the batch have it.
struct Heads {
  std::vector<CaseHead> heads;
  std::vector<uint64_t> offsets;
};

// The steps of the generator before each case's values, in a run of cases.
std::vector<uint64_t> offsets_of(const std::vector<Case>& cases) {
  std::vector<uint64_t> offsets;
  uint64_t offset = 0;
  for (const Case& c : cases) {
    offsets.push_back(offset);
    offset += static_cast<uint64_t>(case_draws(c));
  }
  return offsets;
}

// Whether a case's head holds all its random values that a seed decides.
bool whole_head(const CaseHead& h) {
  return h.c.n <= 1 || static_cast<int64_t>(h.draws.size()) == case_draws(h.c);
}

// Whether a case's head stops short of the values it should hold, at a
// value that is not well-formed or out of range: a fault, not a long case.
bool cut_head(const CaseHead& h) {
  return h.c.n > 1 && static_cast<int64_t>(h.draws.size()) <
                          std::min<int64_t>(kHeadDraws, case_draws(h.c));
}

// What the heads of the given cases say about the seed, in bits: a value
// of n is log2 n bits of the draw, at most 15. Words that name a seed or
// a shift from a few values alone would fit a hand edit as well as a
// seed: they need well over the seed's 31 bits.
constexpr double kBitsToName = 31 + 20;
double bits_of(const std::vector<CaseHead>& heads,
               const std::vector<size_t>& which) {
  double bits = 0;
  for (size_t k : which) {
    const CaseHead& h = heads[k];
    if (h.c.n > 1)
      bits += static_cast<double>(h.draws.size()) *
              std::log2(std::min(h.c.n, kRandMax + 1));
  }
  return bits;
}

// The highest bit of the seed that a case's values depend on, or -1.
int case_reach(const Case& c) {
  return case_draws(c) > 0 ? draw_reach(c.n) : -1;
}

// Whether two seeds give the same values in a case of that reach.
bool agree_on(uint32_t a, uint32_t b, int reach) {
  return reach < 0 || ((a ^ b) & ((uint64_t{2} << reach) - 1)) == 0;
}

Rng rng_at(uint32_t seed, uint64_t offset) {
  Rng rng;
  rng_seed(rng, seed);
  rng_skip(rng, offset);
  return rng;
}

// Whether seed makes the draws of h, its random values starting at rng.
bool makes_head(const CaseHead& h, Rng rng) {
  for (int value : h.draws)
    if (draw_value(rng_next(rng), h.c.n) != value) return false;
  return true;
}

bool makes_heads(const Heads& s, uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed);
  uint64_t at = 0;
  for (size_t k = 0; k < s.heads.size(); k++) {
    if (s.heads[k].draws.empty()) continue;
    rng_skip(rng, s.offsets[k] - at);
    at = s.offsets[k];
    if (!makes_head(s.heads[k], rng)) return false;
  }
  return true;
}

// The seeds that make every draw of every head, their classes all listed
// where there are up to kClassesKept of them: the search on the draws
// that say most, then each class it leaves tried on every draw.
Seeds seeds_of(const Heads& s) {
  auto all_draws = [&s] {
    std::vector<Draw> draws;
    for (size_t k = 0; k < s.heads.size(); k++) {
      const CaseHead& h = s.heads[k];
      for (size_t j = 0; j < h.draws.size(); j++)
        draws.push_back(Draw{s.offsets[k] + j + 1, h.c.n, h.draws[j]});
    }
    return draws;
  };
  std::vector<Draw> draws = all_draws();
  if (draws.size() <= kDrawsSearched) return find_seeds(draws, kClassesKept);
  int reach = -1;
  for (const Draw& d : draws) reach = std::max(reach, draw_reach(d.n));
  keep_most_telling(draws, kDrawsSearched);
  Seeds seeds = find_seeds(draws, kClassesKept);
  if (seeds.reach != reach ||
      seeds.count / class_size(seeds.reach) > seeds.classes.size())
    return find_seeds(all_draws(), kClassesKept);
  std::vector<uint32_t> kept;
  for (uint32_t low : seeds.classes)
    if (makes_heads(s, low)) kept.push_back(low);
  seeds.classes = kept;
  seeds.count = kept.size() * class_size(seeds.reach);
  seeds.lowest = lowest_of_classes(kept, seeds.reach, kClassesKept);
  return seeds;
}

// Whether case i's input file is byte for byte what a run writes for c,
// its random values starting from rng.
bool writes_file(int i, const Case& c, const Rng& rng, BlockedSet& blocked) {
  char name[kCaseNameSize];
  case_name(i, CaseFile::kIn, name);
  int fd;
  std::string problem;
  if (open_regular(name, fd, problem) != Open::kOk) return false;
  OpenFile file{fd};
  const bool same =
      compare_case_input(file_source(file), c, rng, blocked, problem) == 1;
  close_fd(fd);
  return same;
}

// Whether seed writes each of the given cases' input files exactly, the
// batch's values of case k starting at offsets[k] + shift.
bool writes_cases(uint32_t seed, const std::vector<Case>& cases,
                  const std::vector<uint64_t>& offsets,
                  const std::vector<size_t>& which, int64_t shift = 0) {
  auto blocked = std::make_unique<BlockedSet>();
  for (size_t k : which) {
    blocked_clear(*blocked);
    const Rng rng = rng_at(seed, offsets[k] + static_cast<uint64_t>(shift));
    if (!writes_file(static_cast<int>(k) + 1, cases[k], rng, *blocked))
      return false;
  }
  return true;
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

// Says on err which case input files are missing below the highest, in
// runs, as --check says it.
void say_missing(const std::vector<int>& ins, FILE* err) {
  long long next = 1;
  for (long long i : ins) {
    if (i > next) {
      const std::string first =
          case_name(static_cast<int>(next), CaseFile::kIn);
      if (i - 1 == next)
        put_text(err, "generator: " + first + ": missing\n");
      else
        put_text(err, "generator: " + first + " to " +
                          case_name(static_cast<int>(i - 1), CaseFile::kIn) +
                          ": missing, " + std::to_string(i - next) +
                          " cases\n");
    }
    next = i + 1;
  }
}

std::string seed_word(uint32_t seed) {
  return "--seed " + std::to_string(seed);
}

// Among the seeds that make all of some case's draws, the one that makes
// the draws of the most cases, for a set that no seed makes whole: the
// gate then names what differs. Tries the cases that say most, few of
// them. False where there is none.
bool nearest_seed(const Heads& s, uint32_t& seed) {
  const std::vector<CaseHead>& heads = s.heads;
  std::vector<size_t> order;
  for (size_t k = 0; k < heads.size(); k++)
    if (heads[k].c.n > 1 && heads[k].draws.size() >= 3) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return heads[a].c.n > heads[b].c.n;
  });
  if (order.size() > 4) order.resize(4);
  int best = -1;
  for (size_t k : order) {
    std::vector<Draw> draws;
    for (size_t j = 0; j < heads[k].draws.size(); j++)
      draws.push_back(
          Draw{s.offsets[k] + j + 1, heads[k].c.n, heads[k].draws[j]});
    // Only a case whose values leave one class of seeds, with bits to
    // spare: a few values before a fault fit many seeds.
    const Seeds found = find_seeds(draws, 1);
    if (found.count != class_size(found.reach) ||
        bits_of(heads, {k}) < kBitsToName)
      continue;
    int made = 0;
    for (size_t j = 0; j < heads.size(); j++)
      made += !heads[j].draws.empty() &&
              makes_head(heads[j], rng_at(found.lowest[0], s.offsets[j]));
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
std::string line_ends_word(const std::vector<LineEnd>& ends) {
  if (ends.empty()) return "";
  for (LineEnd e : ends)
    if (e != ends[0]) return "";
  if (ends[0] == kNativeLineEnd) return "";
  return ends[0] == LineEnd::kCrLf ? " --line-ends crlf" : " --line-ends lf";
}

}  // namespace

int run_recipe(FILE* out, FILE* err, bool verbose) {
  std::vector<int> ins;
  if (!list_inputs(ins, err)) return 1;
  if (ins.empty()) {
    std::fputs("generator: no case files here\n", err);
    return 1;
  }
  if (ins.size() != static_cast<size_t>(ins.back())) {
    say_missing(ins, err);
    std::fputs("generator: no batch can be read back with a case missing\n",
               err);
    return 1;
  }
  Heads set;
  set.heads.resize(ins.size());
  std::vector<LineEnd> ends(ins.size());
  bool read = true;
  for (size_t k = 0; k < set.heads.size(); k++) {
    std::string problem;
    if (!read_head(static_cast<int>(k) + 1, set.heads[k], ends[k], problem)) {
      put_text(err, "generator: " +
                        case_name(static_cast<int>(k) + 1, CaseFile::kIn) +
                        ": " + problem + "\n");
      read = false;
    }
  }
  if (!read) {
    std::fputs("generator: no batch can be read back without every header\n",
               err);
    return 1;
  }
  SeededBatch recipe;
  std::string batch = std::to_string(set.heads.size()) + "\n";
  for (const CaseHead& h : set.heads) {
    recipe.cases.push_back(h.c);
    batch += std::to_string(h.c.n) + " " + std::to_string(h.c.m) + "\n";
  }
  std::fputs(batch.c_str(), out);
  std::fflush(out);
  set.offsets = offsets_of(recipe.cases);

  // Cases whose heads hold only some of their values: a seed that makes
  // the heads is proved on them only by their files, but where it gives
  // the values of the seed the gate passes.
  std::vector<size_t> partial;
  for (size_t k = 0; k < set.heads.size(); k++)
    if (!whole_head(set.heads[k])) partial.push_back(k);

  const Seeds seeds = seeds_of(set);
  Proved proved;
  bool values_proved = partial.empty();  // the seed gated writes them all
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
        alike = alike && agree_on(low, classes[0], case_reach(recipe.cases[k]));
    if (!alike) {
      std::vector<uint32_t> kept;
      for (uint32_t low : classes)
        if (writes_cases(low, recipe.cases, set.offsets, partial))
          kept.push_back(low);
      values_proved = !kept.empty();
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
    std::fputs("generator: no seed writes this set's random values\n", err);
    return 1;
  }
  // The seed is said once the gate has spoken: only then is it known to
  // write the set exactly.
  const int status = run_check(err, err, verbose, &recipe);
  if (status == 0) {
    say_seeds(proved, line_ends_word(ends), err);
  } else {
    // Every seed that makes the heads writes what the one gated writes,
    // or has failed on its own files: none writes the set.
    bool cut = false, drawn = false;
    for (const CaseHead& h : set.heads) {
      cut = cut || cut_head(h);
      drawn = drawn || case_reach(h.c) >= 0;
    }
    const char* said = seeds.count == 0 || cut ? " comes nearest\n"
                       : values_proved         ? " writes its random values\n"
                                       : " writes the first random values of "
                                         "every case\n";
    // A fault among a few first values, which fit many seeds: no seed
    // to name.
    std::vector<size_t> every(set.heads.size());
    for (size_t k = 0; k < every.size(); k++) every[k] = k;
    const bool pinned = seeds.count == class_size(seeds.reach) &&
                        bits_of(set.heads, every) >= kBitsToName;
    if (cut && drawn && seeds.count > 0 && !pinned)
      std::fputs("generator: no seed writes this set exactly\n", err);
    else
      put_text(err, "generator: no seed writes this set exactly; " +
                        seed_word(recipe.seed) + said);
  }
  return status;
}

void explain_seed(const SeededBatch& recipe, FILE* err) {
  const std::vector<Case>& cases = recipe.cases;
  Heads set;
  set.heads.resize(cases.size());
  set.offsets = offsets_of(cases);
  bool headers_match = true;
  long long first_differs = -1;  // the first case whose values differ
  bool same_after = false;       // a case after it that is the seed's
  long long differing = 0;
  std::vector<size_t> drawing;  // the cases whose values the seed decides
  std::vector<size_t> matched;  // of those after the first that differs,
                                // the ones whose header is the batch's
  uint64_t set_draws = 0;       // as the set's headers have them
  std::vector<size_t> every(cases.size());
  std::vector<char> read_ok(cases.size());
  bool ends_alike = true;
  LineEnd first_end = LineEnd::kLf;
  for (size_t k = 0; k < cases.size(); k++) {
    const Case& c = cases[k];
    CaseHead& h = set.heads[k];
    LineEnd end;
    std::string problem;
    const bool read = read_head(static_cast<int>(k) + 1, h, end, problem);
    every[k] = k;
    read_ok[k] = read;
    if (read) {
      set_draws += static_cast<uint64_t>(case_draws(h.c));
      if (k == 0) first_end = end;
      ends_alike = ends_alike && end == first_end;
    }
    if (case_reach(c) >= 0) drawing.push_back(k);
    if (!read || h.c.n != c.n || h.c.m != c.m) {
      // A header not the batch's differs too, and its values cannot be
      // placed among the draws. A file that cannot be read says nothing
      // of its values; the batch's draws for it are passed over all the
      // same, or every case after it would seem to differ.
      headers_match = false;
      h.draws.clear();
      if (problem.empty()) {
        if (first_differs < 0) first_differs = static_cast<long long>(k);
        differing++;
      }
    } else if (!h.draws.empty()) {
      if (!makes_head(h, rng_at(recipe.seed, set.offsets[k]))) {
        if (first_differs < 0) first_differs = static_cast<long long>(k);
        differing++;
        if (case_reach(c) >= 0) matched.push_back(k);
      } else if (first_differs >= 0) {
        same_after = true;
      }
    }
  }
  if (differing == 0) return;
  if (headers_match && ends_alike &&
      bits_of(set.heads, drawing) >= kBitsToName) {
    // The one seed whose values are those of the heads, where it is not
    // recipe.seed's: named where it writes every case input file.
    const Seeds seeds = seeds_of(set);
    if (seeds.count == class_size(seeds.reach) &&
        !agree_on(seeds.classes[0], recipe.seed, seeds.reach) &&
        writes_cases(seeds.classes[0], cases, set.offsets, every)) {
      put_text(err, "generator: written with " + seed_word(seeds.classes[0]) +
                        ", not " + std::to_string(recipe.seed) + "\n");
      return;
    }
  }
  if (same_after) return;
  const std::string from = std::to_string(first_differs + 1);
  const std::string run_on =
      "generator: every case that draws random values differs from case " +
      from +
      " on: the random values run on from case to case, so a change to an "
      "earlier case, or a case put in front, changes every later case's "
      "values\n";
  if (matched.empty()) {
    // Every case that differs has a header that is not the batch's: the
    // words are true where the headers from there on are the batch's
    // moved by a few places, as a case put in front or taken out moves
    // them.
    const long long total = static_cast<long long>(cases.size());
    bool moved = false;
    for (long long by = -8; by <= 8 && !moved; by++) {
      long long alike = 0;
      bool all = by != 0;
      for (long long k = first_differs; all && k < total; k++) {
        const long long j = k - by;
        if (!read_ok[static_cast<size_t>(k)] || j < 0 || j >= total) continue;
        const Case& was = cases[static_cast<size_t>(j)];
        const Case& is = set.heads[static_cast<size_t>(k)].c;
        all = was.n == is.n && was.m == is.m;
        alike += all;
      }
      moved = all && alike >= 2;
    }
    if (differing >= 2 && moved) put_text(err, run_on);
    return;
  }
  // Too few values to tell a shift, or another seed, from a hand edit.
  if (bits_of(set.heads, matched) < kBitsToName) return;
  // The first case whose header is the batch's, whose values differ, and
  // whose head tells where the generator was when they began.
  Rng start;
  size_t told = 0;
  while (told < matched.size() &&
         !find_case_start(set.heads[matched[told]], start))
    told++;
  if (told == matched.size()) return;
  const uint64_t offset = set.offsets[matched[told]];
  // Where recipe.seed's values reach that state, or its twin but for the
  // top bit, 2^31 steps on: a change to the batch shifts them by at most
  // the draws of both batches.
  const uint32_t steps =
      steps_between(recipe.seed, start.state) - static_cast<uint32_t>(offset);
  int64_t shift = static_cast<int32_t>(steps);
  const int64_t twin = static_cast<int32_t>(steps + 0x80000000u);
  if ((twin < 0 ? -twin : twin) < (shift < 0 ? -shift : shift)) shift = twin;
  const uint64_t batch_draws =
      set.offsets.empty() ? 0
                          : set.offsets.back() +
                                static_cast<uint64_t>(case_draws(cases.back()));
  const uint64_t size = static_cast<uint64_t>(shift < 0 ? -shift : shift);
  if (shift != 0 && size <= batch_draws + set_draws &&
      writes_cases(recipe.seed, cases, set.offsets, matched, shift)) {
    put_text(err, run_on);
    return;
  }
  // Or the seed that writes them where they are: a run of the batch with
  // recipe.seed stopped partway, among the cases of a run with that seed.
  // Each case from the first that differs on is the other seed's, and
  // each before it recipe.seed's, some of them drawing values: file by
  // file, and of one kind of line end, as one run writes them.
  if (matched.size() != static_cast<size_t>(differing) || !ends_alike) return;
  const auto first = every.begin() + first_differs;
  const std::vector<size_t> before(every.begin(), first),
      after(first, every.end());
  if (!std::any_of(before.begin(), before.end(),
                   [&](size_t k) { return case_reach(cases[k]) >= 0; }))
    return;
  const StateMap back = state_map(-static_cast<int64_t>(offset));
  int reach = -1;
  for (size_t k : matched) reach = std::max(reach, case_reach(cases[k]));
  const uint32_t other = (back.mul * start.state + back.add) &
                         static_cast<uint32_t>((uint64_t{2} << reach) - 1);
  if (!writes_cases(other, cases, set.offsets, after) ||
      !writes_cases(recipe.seed, cases, set.offsets, before))
    return;
  put_text(err, "generator: from case " + from + " on, the cases are what " +
                    seed_word(other) + " writes, and those before it what " +
                    seed_word(recipe.seed) +
                    " writes: a run stopped partway leaves its first cases "
                    "among an earlier run's; run the batch with " +
                    seed_word(recipe.seed) + " again\n");
}
