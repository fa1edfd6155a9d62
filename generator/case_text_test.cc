#include "case_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

BlockedSet marks;
BlockedSet want_marks;

// The text made in pieces of room bytes, with the marks it sets.
std::string text_of(const Case& c, uint32_t seed, size_t room) {
  Rng rng;
  rng_seed(rng, seed);
  char header[kHeaderRoom];
  std::string text(header, case_header(c, header));
  CaseValues v;
  case_values_start(v, c, rng);
  blocked_clear(marks);
  std::vector<char> buf(room);
  while (size_t made = case_values_text(v, buf.data(), room, marks))
    text.append(buf.data(), made);
  // The generator moved on by exactly the case's draws, where the next
  // case's values begin.
  Rng skipped = rng;
  rng_skip(skipped, static_cast<uint64_t>(case_draws(c)));
  EXPECT_EQ(v.rng.state, skipped.state) << c.n << " " << c.m;
  return text;
}

// The same written out with printf and blocked_values, the callback that
// the values were first listed with.
std::string printed(const Case& c, uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed);
  std::string text = std::to_string(c.n) + " " + std::to_string(c.m) + "\n";
  blocked_clear(want_marks);
  blocked_values(c.n, c.m, rng, [&](int v) {
    text += std::to_string(v) + " ";
    blocked_add(want_marks, v);
  });
  return text;
}

TEST(CaseText, IsWhatPrintfWritesInPiecesOfAnySize) {
  std::vector<Case> cases = {{12, 3}, {12, 5},      {1, 0},       {1, 4},
                             {7, -3}, {100099, 40}, {83160, 200}, {4, 1},
                             {6, 2},  {30, 10}};
  // Enough random values for the table of their texts, with n above and
  // below every draw.
  for (int n : {1, 2, 30000, 32767, 32768, 32769, kMaxN})
    cases.push_back({n, (1 << 16) + 50});
  // And enough for a table of the case's own draws, two cases running.
  for (int n : {30000, 30001, kMaxN}) cases.push_back({n, (1 << 19) + 50});
  uint32_t x = 1;
  for (int k = 0; k < 300; k++) {
    x = x * 1103515245u + 12345u;
    int n = 1 + static_cast<int>((x >> 8) % kMaxN);
    cases.push_back({n, static_cast<int>(x % 700) - 20});
  }
  for (const Case& c : cases) {
    for (uint32_t seed : {0u, 77u}) {
      std::string want = printed(c, seed);
      for (size_t room : {kValueRoom, size_t{9}, size_t{100}, size_t{65536}}) {
        if (c.m > (1 << 19) && room != 9 && room != 65536) continue;  // time
        ASSERT_EQ(text_of(c, seed, room), want)
            << c.n << " " << c.m << ", room " << room;
        for (int v = 1; v <= c.n; v++)
          ASSERT_EQ(blocked_has(marks, v), blocked_has(want_marks, v)) << v;
      }
    }
  }
}

TEST(CaseText, HeadersOfEveryWidth) {
  char buf[kHeaderRoom];
  for (Case c : {Case{1, 0}, Case{100099, INT_MAX}, Case{100099, INT_MIN},
                 Case{5, -1}}) {
    std::string want = std::to_string(c.n) + " " + std::to_string(c.m) + "\n";
    EXPECT_EQ(std::string(buf, case_header(c, buf)), want);
  }
}

// A case's random draws are what moves the generator on to the next case.
TEST(CaseText, CountsTheDrawsThatItMakes) {
  for (Case c : {Case{12, 3}, Case{12, 5}, Case{1, 3}, Case{97, 10},
                 Case{83160, 300}, Case{9, 0}, Case{9, -4}}) {
    Rng start;
    rng_seed(start, 9);
    CaseValues v;
    case_values_start(v, c, start);
    for (int x; case_values_next(v, x);) {
    }
    Rng skipped = start;
    rng_skip(skipped, static_cast<uint64_t>(case_draws(c)));
    EXPECT_EQ(v.rng.state, skipped.state) << c.n << " " << c.m;
  }
}

}  // namespace
