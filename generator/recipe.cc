#include "recipe.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "blocked.h"
#include "bounds.h"
#include "case_head.h"
#include "case_input.h"
#include "case_names.h"
#include "case_values.h"
#include "platform.h"
#include "rng.h"
#include "seed_search.h"
#include "source.h"

namespace {

// The seeds named, and the draws searched at the most: those that say
// most about the seed.
constexpr size_t kSeedsNamed = 10;
constexpr size_t kDrawsSearched = 4096;

// Reads the start of case i's input file into h: its header, then its
// values up to kHeadDraws random ones, as far as they are well-formed (a
// fault after the header is the gate's to report). False, with problem
// set as --check words it, where the file cannot be read or has no
// header.
bool read_head(int i, CaseHead& h, std::string& problem) {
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
  close_fd(fd);
  return true;
}

// The draws of a case's head whose random values start after offset
// steps of the generator.
void add_draws(const CaseHead& h, uint64_t offset, std::vector<Draw>& draws) {
  for (size_t k = 0; k < h.draws.size(); k++)
    draws.push_back(Draw{offset + k + 1, h.c.n, h.draws[k]});
}

// Keeps the kDrawsSearched draws that say most: each more makes the
// search no faster, only the tests of the few states left longer.
void keep_telling(std::vector<Draw>& draws) {
  if (draws.size() <= kDrawsSearched) return;
  std::stable_sort(
      draws.begin(), draws.end(), [](const Draw& a, const Draw& b) {
        return std::min(a.n, kRandMax + 1) > std::min(b.n, kRandMax + 1);
      });
  draws.resize(kDrawsSearched);
}

// Whether seed makes the draws of h, its random values starting at rng.
bool makes_head(const CaseHead& h, Rng rng) {
  for (int value : h.draws)
    if (draw_value(rng_next(rng), h.c.n) != value) return false;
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
bool nearest_seed(const std::vector<CaseHead>& heads, uint32_t& seed) {
  std::vector<size_t> order;
  for (size_t k = 0; k < heads.size(); k++)
    if (heads[k].c.n > 1 && heads[k].draws.size() >= 3) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return heads[a].c.n > heads[b].c.n;
  });
  if (order.size() > 4) order.resize(4);
  int best = -1;
  for (size_t k : order) {
    uint64_t offset = 0;
    for (size_t j = 0; j < k; j++)
      offset += static_cast<uint64_t>(case_draws(heads[j].c));
    std::vector<Draw> draws;
    add_draws(heads[k], offset, draws);
    const Seeds found = find_seeds(draws, 1);
    if (found.count == 0 || found.count == kEverySeed) continue;
    Rng rng;
    rng_seed(rng, found.lowest[0]);
    int made = 0;
    for (const CaseHead& h : heads) {
      made += !h.draws.empty() && makes_head(h, rng);
      rng_skip(rng, static_cast<uint64_t>(case_draws(h.c)));
    }
    if (made > best) {
      best = made;
      seed = found.lowest[0];
    }
  }
  return best >= 0;
}

// Says which seeds write the set, the first line always in the same words.
void say_seeds(const Seeds& seeds, FILE* err) {
  if (seeds.count == kEverySeed) {
    std::fputs(
        "generator: any seed writes this set exactly: no value in it depends "
        "on the seed\n",
        err);
    return;
  }
  put_text(err, "generator: " + seed_word(seeds.lowest[0]) +
                    " writes this set exactly\n");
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
  std::vector<CaseHead> heads(ins.size());
  std::vector<Draw> draws;
  bool read = true;
  uint64_t offset = 0;
  for (size_t k = 0; k < heads.size(); k++) {
    std::string problem;
    if (!read_head(static_cast<int>(k) + 1, heads[k], problem)) {
      put_text(err, "generator: " +
                        case_name(static_cast<int>(k) + 1, CaseFile::kIn) +
                        ": " + problem + "\n");
      read = false;
      continue;
    }
    add_draws(heads[k], offset, draws);
    offset += static_cast<uint64_t>(case_draws(heads[k].c));
  }
  if (!read) {
    std::fputs("generator: no batch can be read back without every header\n",
               err);
    return 1;
  }
  Recipe recipe;
  std::string batch = std::to_string(heads.size()) + "\n";
  for (const CaseHead& h : heads) {
    recipe.cases.push_back(h.c);
    batch += std::to_string(h.c.n) + " " + std::to_string(h.c.m) + "\n";
  }
  std::fputs(batch.c_str(), out);
  std::fflush(out);

  keep_telling(draws);
  const Seeds seeds = find_seeds(draws, kSeedsNamed);
  const bool found = seeds.count > 0;
  if (found)
    recipe.seed = seeds.count == kEverySeed ? 0 : seeds.lowest[0];
  else if (!nearest_seed(heads, recipe.seed)) {
    std::fputs("generator: no seed writes this set's random values\n", err);
    return 1;
  }
  // The seed is said once the gate has spoken: only then is it known to
  // write the set exactly.
  const int status = run_check(err, err, verbose, &recipe);
  if (status == 0)
    say_seeds(seeds, err);
  else
    put_text(err,
             "generator: no seed writes this set exactly; " +
                 seed_word(recipe.seed) +
                 (found ? " writes its random values\n" : " comes nearest\n"));
  return status;
}

void explain_seed(const Recipe& recipe, FILE* err) {
  std::vector<Draw> draws;
  bool headers_match = true;
  long long first_differs = -1;  // the first case whose values differ
  bool same_after = false;       // a case after it that is the seed's
  long long differing = 0;
  Rng rng;
  rng_seed(rng, recipe.seed);
  uint64_t offset = 0;
  for (size_t k = 0; k < recipe.cases.size(); k++) {
    const Case& c = recipe.cases[k];
    CaseHead h;
    std::string problem;
    if (!read_head(static_cast<int>(k) + 1, h, problem) || h.c.n != c.n ||
        h.c.m != c.m) {
      // A header not the batch's differs too, and its values cannot be
      // placed among the draws. A file that cannot be read says nothing
      // of its values; the batch's draws for it are passed over all the
      // same, or every case after it would seem to differ.
      headers_match = false;
      if (problem.empty()) {
        if (first_differs < 0) first_differs = static_cast<long long>(k);
        differing++;
      }
    } else if (!h.draws.empty()) {
      add_draws(h, offset, draws);
      if (!makes_head(h, rng)) {
        if (first_differs < 0) first_differs = static_cast<long long>(k);
        differing++;
      } else if (first_differs >= 0) {
        same_after = true;
      }
    }
    rng_skip(rng, static_cast<uint64_t>(case_draws(c)));
    offset += static_cast<uint64_t>(case_draws(c));
  }
  if (differing == 0) return;
  if (headers_match) {
    keep_telling(draws);
    const Seeds seeds = find_seeds(draws, 1);
    if (seeds.count > 0 && seeds.count < kEverySeed) {
      put_text(err, "generator: written with " + seed_word(seeds.lowest[0]) +
                        ", not " + std::to_string(recipe.seed) + "\n");
      return;
    }
  }
  if (differing >= 2 && !same_after) {
    const long long from = first_differs + 1;
    put_text(err,
             "generator: every case that draws random values differs from "
             "case " +
                 std::to_string(from) +
                 " on: the random values run on from case to case, so a "
                 "change to an earlier case, or a case put in front, changes "
                 "every later case's values\n");
  }
}
