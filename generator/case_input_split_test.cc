#include "case_input_split.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_input.h"
#include "platform.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;

BlockedSet whole_marks;
BlockedSet piece_marks;

// Read in any number of pieces, a file gets what it gets read whole: the
// same n, the same words for what is wrong, the same values marked,
// wherever a fault falls against the cuts between pieces. Faults are put
// on and beside each cut of the values into 2 to 9 pieces, and the file is
// read in that many; small files cut too finely are read whole.
TEST(CheckCaseInputSplit, SaysWhatReadingWholeSays) {
  std::string good = "100099 3000\n";
  for (int k = 0; k < 3000; k++)
    good += std::to_string(1 + (k * 7919 + k / 3) % 100099) + " ";
  struct Text {
    std::string text;
    std::vector<unsigned> pieces;
  };
  const std::vector<unsigned> all{1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<Text> texts;
  for (std::string t :
       {good, std::string("12 3\r\n3 4 6 "), std::string("12 0\n"),
        std::string("12 3\n3 4 6 7 "), std::string("12 3\n3 4 6 \n"),
        std::string("12 3"), good.substr(0, good.size() - 1), good + "1 ",
        good + "\n"})
    texts.push_back({t, all});
  const size_t first = good.find('\n') + 1;
  for (unsigned pieces : {2u, 3u, 4u, 7u}) {
    // A byte lost, a byte doubled, a stray byte and a value above n.
    for (unsigned k = 1; k < pieces; k++) {
      size_t cut = first + (good.size() - first) / pieces * k;
      for (size_t at = cut - 7; at <= cut + 7; at++) {
        for (std::string t :
             {good.substr(0, at) + good.substr(at + 1),
              good.substr(0, at) + good[at] + good.substr(at),
              good.substr(0, at) + "x" + good.substr(at + 1),
              good.substr(0, at) + " 100100 " + good.substr(at)})
          texts.push_back({t, {pieces}});
      }
    }
  }

  fs::path dir = make_test_dir("case_input_split_test_");
  const std::string name = (dir / "case.in").string();
  for (const Text& t : texts) {
    std::string want;
    int n = check_case_input(t.text, whole_marks, want);
    std::ofstream(name, std::ios::binary | std::ios::trunc) << t.text;
    for (unsigned pieces : t.pieces) {
      int fd;
      std::string reason;
      ASSERT_EQ(open_regular(name.c_str(), fd, reason), Open::kOk) << reason;
      std::string problem;
      int got = check_case_input_split(fd, size_of(fd), pieces, 3, piece_marks,
                                       problem);
      close_fd(fd);
      ASSERT_EQ(got, n) << pieces << " pieces: " << want;
      ASSERT_EQ(problem, want) << pieces << " pieces";
      for (int v = 1; v <= n; v++)
        ASSERT_EQ(blocked_has(piece_marks, v), blocked_has(whole_marks, v))
            << pieces << " pieces, value " << v;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
