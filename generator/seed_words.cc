#include "seed_words.h"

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
#include "case_input.h"
#include "case_names.h"
#include "case_values.h"
#include "platform.h"
#include "rng.h"
#include "source.h"

namespace {

// The draws searched at the most, those that say most about the seed:
// each more makes the search no faster, only the tests of the few states
// left longer. The classes of seeds the search leaves, up to
// kClassesKept, are then tried on every draw; more than that, and the
// search takes every draw.
constexpr size_t kDrawsSearched = 4096;

bool makes_heads(const Heads& s, uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed);
  uint64_t at = 0;
  bool made = true;
  each_head(s, [&](size_t k, const int* draws, size_t count) {
    if (!made || count == 0) return;
    rng_skip(rng, s.offsets[k] - at);
    at = s.offsets[k];
    made = makes_draws(s.cases[k].n, draws, count, rng);
  });
  return made;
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

}  // namespace

bool read_input_head(int i, CaseHead& h, LineEnd& end, std::string& problem) {
  char name[kCaseNameSize];
  case_name(i, CaseFile::kIn, name);
  int fd;
  if (open_regular(name, fd, problem) != Open::kOk) return false;
  char buf[kHeadBytes];
  const long got = read_first_bytes(fd, buf, sizeof buf);
  if (got < 0) {
    problem = std::strerror(errno);
    close_fd(fd);
    return false;
  }
  const std::string_view head(buf, static_cast<size_t>(got));
  if (!read_case_head(head, h)) {
    FileRange whole{fd, 0, LLONG_MAX};
    auto blocked = std::make_unique<BlockedSet>();
    check_case_input(range_source(whole), kCheckBlock, *blocked, problem);
    close_fd(fd);
    return false;
  }
  first_line_end(head, end);
  close_fd(fd);
  return true;
}

void Heads::add(const CaseHead& h) {
  cases.push_back(h.c);
  counts.push_back(static_cast<uint8_t>(h.draws.size()));
  draws.insert(draws.end(), h.draws.begin(), h.draws.end());
}

Heads heads_of(const std::vector<CaseHead>& heads) {
  Heads s;
  size_t count = 0;
  for (const CaseHead& h : heads) count += h.draws.size();
  s.cases.reserve(heads.size());
  s.counts.reserve(heads.size());
  s.draws.reserve(count);
  for (const CaseHead& h : heads) s.add(h);
  return s;
}

double head_bits(const Case& c, size_t count) {
  return c.n > 1 ? static_cast<double>(count) *
                       std::log2(std::min(c.n, kRandMax + 1))
                 : 0;
}

double bits_of(const std::vector<CaseHead>& heads,
               const std::vector<size_t>& which) {
  double bits = 0;
  for (size_t k : which) bits += head_bits(heads[k].c, heads[k].draws.size());
  return bits;
}

int case_reach(const Case& c) {
  return case_draws(c) > 0 ? draw_reach(c.n) : -1;
}

bool agree_on(uint32_t a, uint32_t b, int reach) {
  return reach < 0 || ((a ^ b) & ((uint64_t{2} << reach) - 1)) == 0;
}

Rng rng_at(uint32_t seed, uint64_t offset) {
  Rng rng;
  rng_seed(rng, seed);
  rng_skip(rng, offset);
  return rng;
}

bool makes_head(const CaseHead& h, Rng rng) {
  return makes_draws(h.c.n, h.draws.begin(), h.draws.size(), rng);
}

bool makes_draws(int n, const int* draws, size_t count, Rng rng) {
  for (size_t j = 0; j < count; j++)
    if (draw_value(rng_next(rng), n) != draws[j]) return false;
  return true;
}

Seeds seeds_of(const Heads& s) {
  // Each draw in turn, as the search takes it.
  auto each_draw = [&s](auto take) {
    each_head(s, [&](size_t k, const int* draws, size_t count) {
      for (size_t j = 0; j < count; j++)
        take(Draw{s.offsets[k] + j + 1, s.cases[k].n, draws[j]});
    });
  };
  auto all_draws = [&] {
    // Reserved whole: grown, it may hold room for twice the draws.
    std::vector<Draw> draws;
    draws.reserve(s.draws.size());
    each_draw([&](const Draw& d) { draws.push_back(d); });
    return draws;
  };
  if (s.draws.size() <= kDrawsSearched)
    return find_seeds(all_draws(), kClassesKept);
  // The most telling, kept as they come: held all at once, a set of many
  // small cases held 16 bytes a draw. Kept in turn, those kept first come
  // first among those that tell alike, as of all the draws kept at once.
  int reach = -1;
  std::vector<Draw> draws;
  draws.reserve(2 * kDrawsSearched);
  each_draw([&](const Draw& d) {
    reach = std::max(reach, draw_reach(d.n));
    draws.push_back(d);
    if (draws.size() == 2 * kDrawsSearched)
      keep_most_telling(draws, kDrawsSearched);
  });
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

bool writes_cases(uint32_t seed, const std::vector<Case>& cases,
                  const std::vector<uint64_t>& offsets,
                  const std::vector<size_t>& which, int64_t shift) {
  auto blocked = std::make_unique<BlockedSet>();
  for (size_t k : which) {
    blocked_clear(*blocked);
    const Rng rng = rng_at(seed, offsets[k] + static_cast<uint64_t>(shift));
    if (!writes_file(static_cast<int>(k) + 1, cases[k], rng, *blocked))
      return false;
  }
  return true;
}

std::string seed_word(uint32_t seed) {
  return "--seed " + std::to_string(seed);
}

void explain_seed(const SeededBatch& recipe, FILE* err) {
  const std::vector<Case>& cases = recipe.cases;
  struct {
    std::vector<CaseHead> heads;
    std::vector<uint64_t> offsets;
  } set;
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
    const bool read = read_input_head(static_cast<int>(k) + 1, h, end, problem);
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
    Heads flat = heads_of(set.heads);
    flat.offsets = set.offsets;
    const Seeds seeds = seeds_of(flat);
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
