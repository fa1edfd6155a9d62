#include "case_head.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "batch_compare.h"
#include "blocked.h"
#include "case_input.h"
#include "plain_values.h"
#include "platform.h"
#include "source.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;

// A case input file's text made plainly: the header, then each value and
// a space.
std::string plain_text(int n, int m, Rng rng) {
  std::string text = std::to_string(n) + " " + std::to_string(m) + "\n";
  for (int v : plain_values(n, m, rng)) text += std::to_string(v) + " ";
  return text;
}

// HeadDraws holds what a vector would, at every size a head reaches,
// copied and assigned, in place and on the heap.
TEST(CaseHead, HeadDrawsHoldWhatAVectorHolds) {
  std::mt19937 gen(3);
  HeadDraws before;  // assigned over, at each size
  for (int size = 0; size <= kHeadDraws; size++) {
    SCOPED_TRACE(size);
    HeadDraws d;
    std::vector<int> plain;
    for (int k = 0; k < size; k++) {
      const int v = static_cast<int>(gen());
      d.push_back(v);
      plain.push_back(v);
    }
    const HeadDraws copy(d);
    HeadDraws assigned = before;
    assigned = d;
    before = d;
    const HeadDraws* all[] = {&d, &copy, &assigned};
    for (const HeadDraws* h : all) {
      ASSERT_EQ(h->size(), plain.size());
      EXPECT_EQ(h->empty(), plain.empty());
      EXPECT_EQ(std::vector<int>(h->begin(), h->end()), plain);
      for (size_t k = 0; k < plain.size(); k++) EXPECT_EQ((*h)[k], plain[k]);
    }
    d.clear();
    d.push_back(size);
    EXPECT_EQ(std::vector<int>(d.begin(), d.end()), std::vector<int>{size});
    EXPECT_EQ(std::vector<int>(copy.begin(), copy.end()), plain);
  }
}

// Where find_case_start finds a state, it makes every value of the case,
// not only those of the head; and it finds one wherever the head's draws
// tell it: n above the draws' range, with three draws or more, or n = 1,
// which any state makes. Where n is a power of two below the draws' range
// they depend on the low bits of the state alone, and it finds none.
TEST(CaseHead, TheStateFoundMakesTheWholeCase) {
  std::mt19937 gen(7);
  // A smaller n takes seconds to search: 2^31 / n states.
  const int ns[] = {1,     300,   1024,  5000,   8192,  32767,
                    32768, 40000, 65536, 100000, 100099};
  for (int n : ns)
    for (int m : {0, 2, 5, 40, 70, 300}) {
      const Rng rng{static_cast<uint32_t>(gen())};
      const std::string text = plain_text(n, m, rng);
      CaseHead h;
      ASSERT_TRUE(read_case_head(text.substr(0, kHeadBytes), h));
      ASSERT_EQ(h.c.n, n);
      ASSERT_EQ(h.c.m, m);
      Rng start{0};
      const bool found = find_case_start(h, start);
      SCOPED_TRACE(testing::Message() << "n " << n << ", m " << m << ", "
                                      << h.draws.size() << " draws");
      if (found) {
        EXPECT_EQ(plain_text(n, m, start), text);
      }
      if (n == 1 || h.draws.empty() || (n > 32768 && h.draws.size() >= 3)) {
        EXPECT_TRUE(found);
      }
      if ((n & (n - 1)) == 0 && n > 1 && n < 32768 && !h.draws.empty()) {
        EXPECT_FALSE(found);
      }
    }
}

// A head reads no further than its values are well-formed, and is no head
// without a header. Its divisors are right where each is there and the
// one a run lists, in order.
TEST(CaseHead, ReadsTheHeaderAndTheWellFormedValues) {
  struct Row {
    const char* text;
    bool head;
    std::vector<int> draws;
    bool divisors_right;
  };
  const Row rows[] = {
      {"12 5\n3 4 6 9 1 ", true, {9, 1}, true},
      {"12 5\r\n3 4 6 9 1 ", true, {9, 1}, true},
      {"12 5\n3 4 6 9 13 2 ", true, {9}, true},
      {"12 5\n3 4 6 09 1 ", true, {}, true},
      {"12 5\n3 4 6 9 1", true, {9}, true},
      {"12 5\n3 4 5 9 1 ", true, {9, 1}, false},
      {"12 5\n4 3 6 9 1 ", true, {9, 1}, false},
      {"12 5\n3 4 ", true, {}, false},
      {"12 5\n3 04 6 9 1 ", true, {}, false},
      {"12 2\n3 4 ", true, {}, true},
      {"1 3\n1 1 1 ", true, {1, 1, 1}, true},
      {"5 -3\n", true, {}, true},
      {"12  5\n3 ", false, {}, false},
      {"0 5\n", false, {}, false},
      {"100100 1\n1 ", false, {}, false},
      {"12 2147483648\n", false, {}, false},
      {"", false, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CaseHead h;
    bool right = !row.divisors_right;
    ASSERT_EQ(read_case_head(row.text, h, &right), row.head);
    if (row.head) {
      EXPECT_EQ(std::vector<int>(h.draws.begin(), h.draws.end()), row.draws);
      EXPECT_EQ(right, row.divisors_right);
    }
  }
}

// A plain check compares a file the generator wrote, 4 MB or more,
// with the text of the case its head says; a smaller one, one whose
// values no state makes, and one of a small n whose search would cost
// more than the comparison saves, it parses.
TEST(GuessCaseText, ComparesOnlyLargeFilesAGeneratorWrote) {
  const fs::path dir = make_test_dir("generator-case-head-");
  std::string hand_made = "100000 800000\n";
  for (int k = 0; k < 800000; k++)
    hand_made += std::to_string(k % 99 + 1) + " ";
  struct Row {
    const char* name;
    std::string text;
    bool guessed;
  };
  const Row rows[] = {
      {"large", plain_text(100000, 800000, Rng{99}), true},
      {"large, CR LF",
       "100000 800000\r" + plain_text(100000, 800000, Rng{5}).substr(13), true},
      {"n = 1", plain_text(1, 2200000, Rng{3}), true},
      {"below 4 MB", plain_text(100000, 600000, Rng{99}), false},
      {"hand made", hand_made, false},
      {"small n", plain_text(300, 2200000, Rng{99}), false},
  };
  static BlockedSet marks;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (dir / row.name).string();
    std::ofstream(path, std::ios::binary) << row.text;
    int fd;
    std::string reason;
    ASSERT_EQ(open_regular(path.c_str(), fd, reason), Open::kOk) << reason;
    const long long size = static_cast<long long>(row.text.size());
    Case c{0, 0};
    Rng start{0};
    const bool guessed = guess_case_text(fd, size, c, start);
    EXPECT_EQ(guessed, row.guessed);
    if (guessed) {
      FileRange file{fd, 0, size};
      EXPECT_EQ(compare_case_input(range_source(file), c, start, marks, reason),
                1);
    }
    close_fd(fd);
  }
  fs::remove_all(dir);
}

}  // namespace
