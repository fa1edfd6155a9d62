#include "check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

BlockedSet whole_marks;
BlockedSet block_marks;

struct Pieces {
  std::string_view text;
  size_t pos;
  size_t piece;  // the most one read returns, as a pipe or a slow disk might
};

long read_pieces(void* ctx, char* buf, size_t size) {
  Pieces& p = *static_cast<Pieces*>(ctx);
  size_t n = std::min({size, p.piece, p.text.size() - p.pos});
  std::memcpy(buf, p.text.data() + p.pos, n);
  p.pos += n;
  return static_cast<long>(n);
}

long failing_read(void*, char*, size_t) {
  errno = EIO;
  return -1;
}

// A case input file of n and count values, well-formed.
std::string case_file(int n, int count, const char* line_end = "\n") {
  std::string s = std::to_string(n) + " " + std::to_string(count) + line_end;
  for (int k = 0; k < count; k++) s += std::to_string(1 + k * 7919 % n) + " ";
  return s;
}

// Read in blocks of any size and in pieces of any size, a file gets the
// answer it gets when read whole: the same n, the same values, the same
// words for what is wrong, wherever the fault falls against a block's end.
TEST(CheckCaseInput, BlocksAndPiecesDoNotChangeTheVerdict) {
  std::vector<std::string> texts;
  std::string good = case_file(100099, 3000);
  texts.push_back(good);
  texts.push_back(case_file(12, 0, "\r\n"));
  texts.push_back(case_file(7, 40));
  for (size_t at = 1; at < 400; at += 13) {
    std::string pos = good.substr(0, good.size() - at);
    texts.push_back(pos);                                  // cut short
    texts.push_back(pos + "x" + good.substr(pos.size()));  // a stray byte
    texts.push_back(pos + std::string(90, '9') + " ");     // a long number
    texts.push_back(good.substr(0, 40 + at) + "  " + good.substr(40 + at));
  }
  texts.push_back("12 3\n3 4 6 7 ");
  texts.push_back(std::string(100, '1') + " 3\n3 4 6 ");
  texts.push_back("12 3");
  for (const std::string& text : texts) {
    std::string want;
    int n = check_case_input(text, whole_marks, want);
    for (size_t block : {kMinCheckBlock, size_t{65}, size_t{100}, size_t{4096}})
      for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
        Pieces p{text, 0, piece};
        std::string problem;
        ASSERT_EQ(check_case_input(Source{read_pieces, &p}, block, block_marks,
                                   problem),
                  n)
            << "block " << block << " piece " << piece << ": " << want;
        ASSERT_EQ(problem, want) << "block " << block << " piece " << piece;
        for (int v = 1; v <= n; v++)
          ASSERT_EQ(blocked_has(block_marks, v), blocked_has(whole_marks, v));
      }
  }
}

TEST(CheckCaseInput, AReadErrorIsNotAVerdict) {
  std::string problem;
  EXPECT_EQ(check_case_input(Source{failing_read, nullptr}, kCheckBlock,
                             block_marks, problem),
            -1);
  EXPECT_EQ(problem, std::strerror(EIO));
}

}  // namespace
