#include "batch_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch.h"
#include "case_input.h"
#include "case_names.h"
#include "case_text.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

BlockedSet marks;

Rng seeded(uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed);
  return rng;
}

// What a run with seed writes for c as the batch's first case.
std::string written(const Case& c, uint32_t seed) {
  char header[kHeaderRoom];
  std::string text(header, case_header(c, header));
  CaseValues v;
  case_values_start(v, c, seeded(seed));
  for (int x; case_values_next(v, x);) text += std::to_string(x) + " ";
  return text;
}

// The verdict on text as the first case of a batch with seed 77, in reads
// of each size: "" for the same, else what explain_difference says.
std::string verdict(const std::string& text, const Case& c) {
  std::string said = "?";
  for (size_t read : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    MemoryFile p{text, 0, read};
    std::string problem;
    int same =
        compare_case_input(memory_source(p), c, seeded(77), marks, problem);
    EXPECT_GE(same, 0);
    if (same == 0) {
      MemoryFile again{text, 0, read};
      EXPECT_EQ(
          explain_difference(memory_source(again), c, seeded(77), 77, problem),
          0);
    }
    // A command that mends the file names it, as a shell word.
    problem = named_in(problem, ".3.in");
    if (said != "?") {
      EXPECT_EQ(problem, said) << "read " << read;
    }
    said = problem;
  }
  return said;
}

TEST(BatchCompare, NamesTheFirstDifference) {
  const Case c{100, 12};  // 4 5 10 20 25 50, then six random values
  const std::string good = written(c, 77);
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  std::vector<int> v;
  {
    CaseValues values;
    case_values_start(values, c, seeded(77));
    for (int x; case_values_next(values, x);) v.push_back(x);
  }
  std::string swapped = "100 12\n";
  for (int k : {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11})
    swapped += std::to_string(v[k]) + " ";
  std::string last_changed =
      good.substr(0, good.size() - 1 - std::to_string(v[11]).size()) +
      std::to_string(v[11] % 100 + 1) + " ";
  struct Row {
    std::string text;
    std::string says;
  } rows[] = {
      {good, ""},
      {with("\n", "\r\n"), ""},
      {with("\n", "\n\n"),
       "the 1st value is \"\\n4 5 10 20 25 50 91 47 2\"..., must be a number "
       "and one space"},
      {with("100 12", "100 11"), "the header is 100 11, the batch says 100 12"},
      {with("100 12", "99 12"), "the header is 99 12, the batch says 100 12"},
      {with("100 12", "100 012"),
       "m is 012, with a leading zero, which \"%d\" never writes"},
      {swapped, "the 2nd value is 10, seed 77 writes 5"},
      {last_changed, "the 12th value is " + std::to_string(v[11] % 100 + 1) +
                         ", seed 77 writes " + std::to_string(v[11])},
      {good.substr(0, good.size() - 1),
       "the last value, " + std::to_string(v[11]) +
           ", has no space after it; the generator ends every value with one: "
           "printf ' ' >> \".3.in\" adds it"},
      {good + "7 ", "13 values, the header says 12"},
      // A value that differs before a fault is the first difference; a
      // fault before any value that differs is.
      {with(" 5 10 ", " 6 10 ").substr(0, good.size() - 3) + "0 ",
       "the 2nd value is 6, seed 77 writes 5"},
      {with(" 5 10 ", " 5 x ") + "9 ",
       "the 3rd value is \"x 20 25 50 91 47 24 5 46\"..., must be a number "
       "and one space"},
      {with("100 12", "100 123456789012345678901"),
       "the header is 100 \"123456789012345678901\", the batch says 100 12"},
      {good + "\n",
       "ends with a line end after its last value; the generator ends the "
       "values with a space and no line end: truncate -s -1 \".3.in\" removes "
       "it"},
      {"",
       "the file is empty, must start with the header \"n m\" and a line "
       "end"},
  };
  for (const Row& r : rows) EXPECT_EQ(verdict(r.text, c), r.says) << r.text;
  // Another seed's values, from the first random one on.
  EXPECT_EQ(verdict(written(c, 78), c).substr(0, 17), "the 7th value is ");
}

// What a run writes, case after case from one generator, is what the
// comparison makes again from each case's start alone, over generated
// batches of every shape: a case's start is the seed moved on by the
// draws of the cases before it.
TEST(BatchCompare, MakesAgainWhatARunWrites) {
  fs::path home = fs::current_path();
  fs::path dir = make_test_dir("batch_compare_test_");
  fs::current_path(dir);
  uint32_t x = 5;
  auto next = [&](uint32_t below) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % below;
  };
  for (int round = 0; round < 40; round++) {
    std::vector<Case> cases;
    int t = 1 + static_cast<int>(next(30));
    for (int k = 0; k < t; k++) {
      int n = 1 + static_cast<int>(next(round % 3 == 0 ? 40 : kMaxN));
      int m = static_cast<int>(next(3 * 400)) - 400;
      cases.push_back({n, round % 4 == 0 ? std::abs(m) * 5 : m});
    }
    uint32_t seed = next(1u << 24) * 256 + static_cast<uint32_t>(round);
    std::string error;
    ASSERT_EQ(run_batch(cases, seed, error), 0) << error;
    Rng rng;
    rng_seed(rng, seed);
    for (int i = 1; i <= t; i++) {
      const Case& c = cases[i - 1];
      std::ifstream f(case_name(i, CaseFile::kIn), std::ios::binary);
      std::stringstream text;
      text << f.rdbuf();
      std::string s = text.str();
      MemoryFile p{s, 0, 4096};
      std::string problem;
      ASSERT_EQ(compare_case_input(memory_source(p), c, rng, marks, problem), 1)
          << "round " << round << ", case " << i << ": " << c.n << " " << c.m;
      rng_skip(rng, static_cast<uint64_t>(case_draws(c)));
    }
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
  }
  fs::current_path(home);
  fs::remove_all(dir);
}

}  // namespace
