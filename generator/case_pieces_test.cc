#include "case_pieces.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch_compare.h"
#include "case_input.h"
#include "case_values.h"
#include "platform.h"
#include "source.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;

BlockedSet whole_marks;
BlockedSet piece_marks;

// Runs p's units last first, as threads may finish them, and returns its
// verdict.
InputVerdict run_backwards(FilePieces& p, BlockedSet& marks,
                           std::string& problem) {
  for (size_t j = p.units(); j-- > 0;) p.run(j);
  return p.verdict(marks, problem);
}

// A verdict as the whole readers answer: check_case_input's n or 0 (the
// tests read no file that fails to be read), compare_case_input's 1, 0 or
// -1.
int as_checked(InputVerdict v) {
  return v.kind == InputVerdict::kHolds ? v.n : 0;
}
int as_compared(InputVerdict v) {
  return v.kind == InputVerdict::kHolds     ? 1
         : v.kind == InputVerdict::kDiffers ? 0
                                            : -1;
}

// The check in pieces, or whole where the file is not cut; in_pieces says
// whether the pieces gave the verdict, with no whole read behind it.
int check_split(int fd, unsigned pieces, BlockedSet& marks,
                std::string& problem, bool& in_pieces) {
  std::unique_ptr<FilePieces> plan = check_in_pieces(fd, size_of(fd), pieces);
  in_pieces = false;
  if (plan == nullptr) {  // from the start, as the check reads it
    FileRange file{fd, 0, LLONG_MAX};
    return check_case_input(range_source(file), kCheckBlock, marks, problem);
  }
  const int got = as_checked(run_backwards(*plan, marks, problem));
  in_pieces = !plan->read_whole();
  return got;
}

int compare_split(int fd, const Case& c, const Rng& rng, unsigned pieces,
                  BlockedSet& marks, std::string& problem, bool& in_pieces) {
  std::unique_ptr<FilePieces> plan =
      compare_in_pieces(fd, size_of(fd), c, rng, pieces);
  in_pieces = false;
  if (plan == nullptr) {
    FileRange file{fd, 0, LLONG_MAX};
    return compare_case_input(range_source(file), c, rng, marks, problem);
  }
  const int got = as_compared(run_backwards(*plan, marks, problem));
  in_pieces = !plan->read_whole();
  return got;
}

// What check(fd) returns with the file name open as fd; -9 where it
// cannot be opened.
template <class Check>
int with_open(const std::string& name, Check check) {
  int fd;
  std::string reason;
  if (open_regular(name.c_str(), fd, reason) != Open::kOk) {
    ADD_FAILURE() << name << ": " << reason;
    return -9;
  }
  int got = check(fd);
  close_fd(fd);
  return got;
}

// Read in any number of pieces, a file gets what it gets read whole: the
// same n, the same words for what is wrong, the same values marked,
// wherever a fault falls against the cuts between pieces. Faults are put
// on and beside each cut of the values into 2 to 9 pieces, and the file is
// read in that many; small files cut too finely are read whole.
TEST(CheckInPieces, SaysWhatReadingWholeSays) {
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
      std::string problem;
      bool in_pieces = false;
      int got = with_open(name, [&](int fd) {
        return check_split(fd, pieces, piece_marks, problem, in_pieces);
      });
      ASSERT_EQ(got, n) << pieces << " pieces: " << want;
      if (t.text == good && pieces > 1) {
        ASSERT_TRUE(in_pieces) << pieces;
      }
      ASSERT_EQ(problem, want) << pieces << " pieces";
      for (int v = 1; v <= n; v++)
        ASSERT_EQ(blocked_has(piece_marks, v), blocked_has(whole_marks, v))
            << pieces << " pieces, value " << v;
    }
  }
  fs::remove_all(dir);
}

// Compared in any number of pieces, a file is found the same or not as
// when compared whole, with the same values marked, whatever falls where:
// faults on and beside each cut of the values into 2, 3, 4 and 7 pieces,
// a header ending in CR LF, bytes missing or left over at the end, and
// cases whose divisors reach over a cut or whose draws need a remainder.
TEST(CompareInPieces, FindsWhatComparingWholeFinds) {
  fs::path dir = make_test_dir("compare_split_test_");
  const std::string name = (dir / "case.in").string();
  for (Case c : {Case{100099, 3000}, Case{30000, 3000}, Case{83160, 200}}) {
    Rng rng;
    rng_seed(rng, 3);
    std::string good = std::to_string(c.n) + " " + std::to_string(c.m) + "\n";
    Rng writing = rng;
    case_values_each({c.n, c.m}, writing,
                     [&](int v) { good += std::to_string(v) + " "; });
    const size_t first = good.find('\n') + 1;
    std::vector<size_t> at{first};  // where each value starts
    for (size_t k = first; k < good.size(); k++)
      if (good[k] == ' ') at.push_back(k + 1);
    struct Text {
      std::string text;
      std::vector<unsigned> pieces;
    };
    const std::vector<unsigned> all{2, 3, 4, 7};
    std::vector<Text> texts;
    for (std::string t :
         {good, good.substr(0, first - 1) + "\r" + good.substr(first - 1),
          good.substr(0, good.size() - 1), good + "1 ", good + "\n",
          good.substr(0, good.size() / 2), std::string(),
          std::to_string(c.n) + " 7\n" + good.substr(first)})
      texts.push_back({t, all});
    for (unsigned pieces : all)
      for (unsigned k = 1; k < pieces; k++) {
        const size_t cut = at[static_cast<size_t>(c.m) * k / pieces];
        for (size_t p = cut - 7; p <= cut + 7; p++) {
          std::string other = good;
          other[p] = good[p] == ' ' ? '1' : good[p] == '9' ? '1' : '9';
          for (std::string t :
               {good.substr(0, p) + good.substr(p + 1),
                good.substr(0, p) + good[p] + good.substr(p), other})
            texts.push_back({t, {pieces}});
        }
      }
    for (const Text& t : texts) {
      MemoryFile memory{t.text};
      std::string want_problem;
      const int want = compare_case_input(memory_source(memory), c, rng,
                                          whole_marks, want_problem);
      std::ofstream(name, std::ios::binary | std::ios::trunc) << t.text;
      for (unsigned pieces : t.pieces) {
        std::string problem;
        bool in_pieces = false;
        const int got = with_open(name, [&](int fd) {
          return compare_split(fd, c, rng, pieces, piece_marks, problem,
                               in_pieces);
        });
        if (t.text == good) {
          ASSERT_TRUE(in_pieces) << pieces;
        }
        ASSERT_EQ(got, want) << c.n << " " << c.m << ", " << pieces
                             << " pieces, " << t.text.size() << " bytes";
        if (t.text == good) {
          ASSERT_EQ(got, 1);
        }
        if (want != 1) continue;
        for (int v = 1; v <= c.n; v++)
          ASSERT_EQ(blocked_has(piece_marks, v), blocked_has(whole_marks, v))
              << pieces << " pieces, value " << v;
      }
    }
  }
  // A batch whose m is 2^31 - 1 against a file far too short for it,
  // which the sizes alone tell apart.
  const Case huge{100099, INT_MAX};
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      << "100099 2147483647\n1 2 3 ";
  Rng rng;
  rng_seed(rng, 3);
  std::string problem;
  bool in_pieces = false;
  EXPECT_EQ(with_open(name,
                      [&](int fd) {
                        return compare_split(fd, huge, rng, 8, piece_marks,
                                             problem, in_pieces);
                      }),
            0);
  fs::remove_all(dir);
}

// Once one piece's draws have given every value they can, the pieces
// compared after it mark only their divisors: the marks merged are still
// exactly the case's values, whichever piece gets there first, its
// divisors above every draw (100000 has 50000) marked all the same; and
// where no piece draws them all, each marks its own.
TEST(CompareInPieces, MarksEveryValueOnceAPieceHasDrawnThemAll) {
  fs::path dir = make_test_dir("compare_marks_test_");
  const std::string name = (dir / "case.in").string();
  for (Case c :
       {Case{100, 200000}, Case{100000, 1500000}, Case{30000, 400000}}) {
    Rng rng;
    rng_seed(rng, 5);
    std::string text = std::to_string(c.n) + " " + std::to_string(c.m) + "\n";
    Rng writing = rng;
    case_values_each(c, writing,
                     [&](int v) { text += std::to_string(v) + " "; });
    MemoryFile memory{text};
    std::string problem;
    ASSERT_EQ(
        compare_case_input(memory_source(memory), c, rng, whole_marks, problem),
        1);
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    for (unsigned pieces : {2u, 3u, 7u})
      for (bool backwards : {false, true}) {
        BlockedSet& marks = piece_marks;
        blocked_clear(marks);
        const int got = with_open(name, [&](int fd) {
          std::unique_ptr<FilePieces> plan =
              compare_in_pieces(fd, size_of(fd), c, rng, pieces);
          if (plan == nullptr) return -9;
          const int verdict =
              as_compared(backwards ? run_backwards(*plan, marks, problem)
                                    : read_all_pieces(*plan, marks, problem));
          EXPECT_FALSE(plan->read_whole()) << pieces << " pieces";
          return verdict;
        });
        ASSERT_EQ(got, 1) << c.n << ", " << pieces << " pieces";
        for (int v = 1; v <= c.n; v++)
          ASSERT_EQ(blocked_has(marks, v), blocked_has(whole_marks, v))
              << c.n << ", " << pieces << " pieces, value " << v
              << (backwards ? ", last first" : "");
      }
  }
  fs::remove_all(dir);
}

// A file of 4 MB is cut in two, one a byte shorter read whole, one of 6
// MB in three; and a well-formed file of more than 8 MB, cut as a run
// cuts it, is decided by its pieces, with no whole read behind them, in
// the plain check and compared with its seed alike.
TEST(FilePieces, AWellFormedLargeFileIsDecidedByItsPieces) {
  EXPECT_EQ(pieces_for(4 << 20), 2u);
  EXPECT_EQ(pieces_for((4 << 20) - 1), 1u);
  EXPECT_EQ(pieces_for(6 << 20), 3u);
  EXPECT_EQ(pieces_for(1LL << 40), kMostPieces);
  const Case c{100099, 1600000};
  Rng rng;
  rng_seed(rng, 11);
  std::string text = std::to_string(c.n) + " " + std::to_string(c.m) + "\n";
  Rng writing = rng;
  case_values_each(c, writing, [&](int v) { text += std::to_string(v) + " "; });
  ASSERT_GE(text.size(), size_t{8} << 20);
  const unsigned pieces = pieces_for(static_cast<long long>(text.size()));
  fs::path dir = make_test_dir("large_pieces_test_");
  const std::string name = (dir / "case.in").string();
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
  std::string problem;
  bool in_pieces = false;
  EXPECT_EQ(with_open(name,
                      [&](int fd) {
                        return check_split(fd, pieces, piece_marks, problem,
                                           in_pieces);
                      }),
            c.n)
      << problem;
  EXPECT_TRUE(in_pieces) << pieces << " pieces";
  EXPECT_EQ(with_open(name,
                      [&](int fd) {
                        return compare_split(fd, c, rng, pieces, piece_marks,
                                             problem, in_pieces);
                      }),
            1)
      << problem;
  EXPECT_TRUE(in_pieces) << pieces << " pieces";
  fs::remove_all(dir);
}

}  // namespace
