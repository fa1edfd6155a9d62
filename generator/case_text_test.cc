#include "case_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "case_input.h"
#include "kernels.h"
#include "plain_values.h"

namespace {

BlockedSet marks;
BlockedSet want_marks;

// The text made in buffers of room bytes, with the marks it sets.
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

// The same written out with printf from the plain list of the values.
std::string printed(const Case& c, uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed);
  std::string text = std::to_string(c.n) + " " + std::to_string(c.m) + "\n";
  blocked_clear(want_marks);
  for (int v : plain_values(c.n, c.m, rng)) {
    text += std::to_string(v) + " ";
    blocked_add(want_marks, v);
  }
  return text;
}

// Each way of making the random values' text in turn, then back to the
// one a run takes.
class EveryDrawText {
 public:
  explicit EveryDrawText(DrawTexts how) { use_draw_texts(how); }
  ~EveryDrawText() { use_draw_texts(DrawTexts::kCounted); }
};
constexpr DrawTexts kDrawTexts[] = {DrawTexts::kComputed, DrawTexts::kTable,
                                    DrawTexts::kCounted};

TEST(CaseText, IsWhatPrintfWritesInBuffersOfAnySize) {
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
  for (DrawTexts how : kDrawTexts) {
    EveryDrawText forced(how);
    SCOPED_TRACE(static_cast<int>(how));
    for (const Case& c : cases) {
      for (uint32_t seed : {0u, 77u}) {
        std::string want = printed(c, seed);
        for (size_t room :
             {kValueRoom, size_t{9}, size_t{100}, size_t{65536}}) {
          if (c.m > (1 << 19) && room != 9 && room != 65536) continue;  // time
          ASSERT_EQ(text_of(c, seed, room), want)
              << c.n << " " << c.m << ", room " << room;
          for (int v = 1; v <= c.n; v++)
            ASSERT_EQ(blocked_has(marks, v), blocked_has(want_marks, v)) << v;
        }
      }
    }
  }
}

// The widest header with CR LF still fits its room.
TEST(CaseText, HeadersOfEveryWidth) {
  char buf[kHeaderRoom];
  for (Case c : {Case{1, 0}, Case{100099, INT_MAX}, Case{100099, INT_MIN},
                 Case{5, -1}}) {
    std::string want = std::to_string(c.n) + " " + std::to_string(c.m);
    EXPECT_EQ(std::string(buf, case_header(c, buf)), want + "\n");
    EXPECT_EQ(std::string(buf, case_header(c, buf, LineEnd::kCrLf)),
              want + "\r\n");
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

// The remainder without a division gives the plain value of every draw,
// for every n up to 1000 and n about every draw's bounds, and others.
TEST(CaseValues, DrawValueIsThePlainOne) {
  std::vector<int> ns = {kRandMax - 1, kRandMax, kRandMax + 1, kRandMax + 2,
                         65535,        65536,    kMaxN - 1,    kMaxN};
  for (int n = 1; n <= 1000; n++) ns.push_back(n);
  uint32_t r = 3;
  for (int k = 0; k < 200; k++) {
    r = r * 1103515245u + 12345u;
    ns.push_back(1 + static_cast<int>((r >> 8) % kMaxN));
  }
  for (int n : ns) {
    CaseValues v;
    Rng rng{0};
    case_values_start(v, Case{n, 0}, rng);
    for (int x = 0; x <= kRandMax; x++)
      ASSERT_EQ(case_draw_value(static_cast<uint32_t>(x), v), draw_value(x, n))
          << "n " << n << ", draw " << x;
  }
}

class CaseTextPieces : public EveryKernel {};
INSTANTIATE_FOR_EVERY_KERNEL(CaseTextPieces);

// A check of one large file in pieces starts each piece where the run
// stands at its first value and finds where it lies in the file by the
// length of the text before it. Both agree with the text printf writes,
// for any piece, by each kernel.
TEST_P(CaseTextPieces, APieceIsWhereAndWhatTheWholeWrites) {
  std::vector<Case> cases = {{12, 5}, {1, 4}, {83160, 200}, {100099, 40}};
  for (int n : {1, 30000, 32767, 32768, kMaxN})
    cases.push_back({n, (1 << 16) + 50});
  for (int n : {30000, kMaxN}) cases.push_back({n, (1 << 19) + 50});
  uint32_t x = 7;
  for (int k = 0; k < 40; k++) {
    x = x * 1103515245u + 12345u;
    cases.push_back(
        {1 + static_cast<int>((x >> 8) % kMaxN), static_cast<int>(x % 3000)});
  }
  for (DrawTexts how : kDrawTexts) {
    EveryDrawText forced(how);
    SCOPED_TRACE(static_cast<int>(how));
    for (const Case& c : cases) {
      const std::string text = printed(c, 5);
      // Where each value's text starts, and where the last one's ends.
      std::vector<size_t> at{text.find('\n') + 1};
      for (size_t k = at[0]; k < text.size(); k++)
        if (text[k] == ' ') at.push_back(k + 1);
      const int m = c.m;
      ASSERT_EQ(static_cast<int>(at.size()), m + 1);
      Rng rng;
      rng_seed(rng, 5);
      CaseValues start;
      case_values_start(start, c, rng);
      std::vector<int> ends{
          0,     1,     start.count - 1, start.count, start.count + 1,
          m / 3, m / 2, m - 33,          m - 1,       m};
      for (int from : ends)
        for (int to : ends) {
          if (from < 0 || from > to || to > m) continue;
          CaseValues v = start;
          case_values_skip(v, from);
          ASSERT_EQ(case_values_length(v, to),
                    static_cast<long long>(at[to] - at[from]))
              << c.n << " " << c.m << " from " << from << " to " << to;
          v.m = to;
          std::string piece;
          char buf[4096];
          while (size_t made = case_values_text(v, buf, sizeof buf, marks))
            piece.append(buf, made);
          ASSERT_EQ(piece, text.substr(at[from], at[to] - at[from]))
              << c.n << " " << c.m << " from " << from << " to " << to;
        }
    }
  }
}

}  // namespace
