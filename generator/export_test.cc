#include "export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform_internal.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

// The sort test walks this list, so a layout missing here has no check of its order.
const Layout kLayouts[] = {Layout::kKattis, Layout::kPolygon,
                           Layout::kHackerrank, Layout::kCms, Layout::kPlain};

TEST(LayoutNames, AreTheJudgesNames) {
  struct Row {
    Layout layout;
    int i;
    long long last;
    bool sample;
    const char* in;
    const char* answer;
  } rows[] = {
      {Layout::kKattis, 7, 30, false, "data/secret/07.in",
       "data/secret/07.ans"},
      {Layout::kKattis, 1, 100, true, "data/sample/001.in",
       "data/sample/001.ans"},
      // Polygon's own numbers, whatever the count: two digits at the
      // least, and no more.
      {Layout::kPolygon, 3, 12, false, "tests/03", "tests/03.a"},
      {Layout::kPolygon, 1, 5, false, "tests/01", "tests/01.a"},
      {Layout::kPolygon, 5, 5, false, "tests/05", "tests/05.a"},
      {Layout::kPolygon, 7, 120, false, "tests/07", "tests/07.a"},
      {Layout::kPolygon, 99, 120, false, "tests/99", "tests/99.a"},
      {Layout::kPolygon, 100, 120, false, "tests/100", "tests/100.a"},
      {Layout::kPolygon, 12, 100000, false, "tests/12", "tests/12.a"},
      // Side by side at the top, counted from 00.
      {Layout::kHackerrank, 1, 5, false, "input00.txt", "output00.txt"},
      {Layout::kHackerrank, 101, 101, false, "input100.txt", "output100.txt"},
      {Layout::kHackerrank, 100, 101, false, "input099.txt", "output099.txt"},
      // Exactly 100 or 1000 cases: counted from 00, the largest is 99 or
      // 999, and the width is theirs.
      {Layout::kHackerrank, 1, 100, false, "input00.txt", "output00.txt"},
      {Layout::kHackerrank, 100, 100, false, "input99.txt", "output99.txt"},
      {Layout::kHackerrank, 1, 1000, false, "input000.txt", "output000.txt"},
      {Layout::kHackerrank, 1000, 1000, false, "input999.txt", "output999.txt"},
      {Layout::kCms, 9, 10, false, "input.09", "output.09"},
      {Layout::kPlain, 5, 5, false, "5.in", "5.out"},
      {Layout::kPlain, 5, 100000, false, "000005.in", "000005.out"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(layout_name(r.layout, r.i, r.last, CaseFile::kIn, r.sample),
              r.in);
    EXPECT_EQ(layout_name(r.layout, r.i, r.last, CaseFile::kOut, r.sample),
              r.answer);
  }
}

// Whatever the count, the names sort as the cases do, and no two are one;
// Polygon's, which it numbers past 99 with no more padding, only up to 99
// cases.
TEST(LayoutNames, SortInCaseOrder) {
  for (Layout layout : kLayouts)
    for (long long last : {1LL, 9LL, 10LL, 11LL, 99LL, 100LL, 1001LL}) {
      for (CaseFile kind : {CaseFile::kIn, CaseFile::kOut}) {
        std::vector<std::string> names;
        for (int i = 1; i <= last; i++)
          names.push_back(layout_name(layout, i, last, kind, false));
        if (layout != Layout::kPolygon || last <= 99) {
          EXPECT_TRUE(std::is_sorted(names.begin(), names.end()))
              << static_cast<int>(layout) << " " << last;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
      }
      EXPECT_NE(layout_name(layout, 1, last, CaseFile::kIn, false),
                layout_name(layout, 1, last, CaseFile::kOut, false));
    }
}

// A lone number is a span whose ends are equal, just as 9-9 is, and the spans keep the order of
// the text.
TEST(Samples, TakeNumbersAndSpans) {
  std::vector<CaseSpan> spans;
  std::string error;
  ASSERT_TRUE(parse_samples("1,3-5,9-9", spans, error)) << error;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].first, 1);
  EXPECT_EQ(spans[0].last, 1);
  EXPECT_EQ(spans[1].first, 3);
  EXPECT_EQ(spans[1].last, 5);
  EXPECT_EQ(spans[2].first, 9);
  EXPECT_EQ(spans[2].last, 9);
}

// The item is shown as a name is, so that no control in it reaches the
// terminal.
TEST(Samples, RefuseOtherTextNamingIt) {
  struct Row {
    const char* text;
    const char* named;
  } rows[] = {
      {"", "\"\""},
      {"0", "\"0\""},
      {"1,", "\"\""},
      {",1", "\"\""},
      {"+1", "\"+1\""},
      {"1-", "\"1-\""},
      {"-2", "\"-2\""},
      {"1-2-3", "\"1-2-3\""},
      {"a", "\"a\""},
      {"1 ,2", "\"1 \""},
      {"3-1", "backwards"},
      {"2147483648", "\"2147483648\""},
      {"\033]0;t\007", "\"\\x1B]0;t\\x07\""},
      {"1\n2", "\"1\\n2\""},
  };
  for (const Row& r : rows) {
    std::vector<CaseSpan> spans;
    std::string error;
    EXPECT_FALSE(parse_samples(r.text, spans, error)) << r.text;
    EXPECT_NE(error.find(r.named), std::string::npos)
        << r.text << ": " << error;
    EXPECT_EQ(error.rfind("--samples", 0), 0u) << error;
  }
}

// Binary, so that line ends compare byte for byte. A file that cannot be opened gives an empty
// string, which differs from the texts expected here.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the text can be read back at once.
void put(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A case read through the exporter's copy as the check reads it: the
// input file at offsets, its second half first, then the answer file.
class Exporting : public ::testing::Test {
 protected:
  // The destination is not created here; a test that wants it to exist beforehand makes it itself.
  void SetUp() override {
    dir_ = make_test_dir("export_test");
    put(dir_ / "in", kInput);
    put(dir_ / "out", "4\n");
    request_.layout = Layout::kKattis;
    request_.said = "dest";
    request_.path = (dir_ / "dest").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads the input file through the copy; between the two halves,
  // meddle with the file as between.
  void read_case(Exporter& e, void (*between)(const fs::path&)) {
    int fd;
    std::string reason;
    // A failed ASSERT returns from read_case alone; export_one still goes on to finish.
    ASSERT_EQ(open_regular((dir_ / "in").string().c_str(), fd, reason),
              Open::kOk);
    Copy* copy = e.open_input(1, fd);
    ASSERT_NE(copy, nullptr);
    char buf[64];
    // The array has 11 characters and a final zero, so half is 6: the head is "12 3", a line end
    // and "2", and the tail is the other 5 bytes.
    const long long half = sizeof kInput / 2;
    FileRange second{fd, half, LLONG_MAX, copy};
    // The bytes in buf are dropped; the reads are made for what the copy gathers from them.
    while (read_range(&second, buf, sizeof buf) > 0) {
    }
    // The tail has been read and the head has not, with the file still open, so a change made here
    // falls in the middle of the reading.
    between(dir_ / "in");
    FileRange first{fd, 0, half, copy};
    while (read_range(&first, buf, sizeof buf) > 0) {
    }
    e.close_input(1, fd);
    close_fd(fd);
    ASSERT_EQ(open_regular((dir_ / "out").string().c_str(), fd, reason),
              Open::kOk);
    e.answer(1, fd, "4\n", 2);
    close_fd(fd);
  }

  // Static, so that it converts to the plain function pointer that between is.
  static void nothing(const fs::path&) {}

  // Exports the one case, meddling as between; the exit status, or -1
  // where DEST is refused.
  int export_one(void (*between)(const fs::path&) = nothing,
                 int check_status = 0) {
    Exporter e(request_);
    const int one = 1;
    if (!e.look_at_dest(stderr) || !e.start(1, &one, 1, stderr)) return -1;
    read_case(e, between);
    const int status = e.finish(check_status, stdout, stderr, false);
    temp_ = e.temp();
    return status;
  }

  static constexpr char kInput[] = "12 3\n2 5 7\n";
  fs::path dir_;
  std::string temp_;  // the last export's temporary tree
  ExportRequest request_;
};

TEST_F(Exporting, CopiesWhatIsReadOutOfOrderAndPutsItInPlace) {
  EXPECT_EQ(export_one(), 0);
  EXPECT_EQ(contents(dir_ / "dest/data/secret/1.in"), kInput);
  EXPECT_EQ(contents(dir_ / "dest/data/secret/1.ans"), "4\n");
  EXPECT_FALSE(fs::exists(temp_));
}

TEST_F(Exporting, FailsOnAFileThatChangesWhileItIsRead) {
  // The first change makes the file longer, the second moves only its time, so comparing sizes
  // alone would miss it. The unary plus turns both lambdas into function pointers, giving the list
  // a single type.
  for (auto change : {+[](const fs::path& p) {
                        std::ofstream(p, std::ios::binary | std::ios::app)
                            << "9\n";
                      },
                      +[](const fs::path& p) {
                        // Same size, written again.
                        fs::last_write_time(p, fs::last_write_time(p) +
                                                   std::chrono::seconds(5));
                      }}) {
    EXPECT_EQ(export_one(change), 1);
    EXPECT_FALSE(fs::exists(dir_ / "dest"));
    EXPECT_FALSE(fs::exists(temp_));
    // The first change left an extra line in the input; the next round must start from the
    // original text.
    put(dir_ / "in", kInput);
  }
}

TEST_F(Exporting, LeavesNothingWhenTheCheckFails) {
  EXPECT_EQ(export_one(nothing, 1), 1);
  // Counting the entries also catches a temporary tree left beside the destination under whatever
  // name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2);  // in, out
}

TEST_F(Exporting, ReplacesAnEmptyDirectoryButNothingElse) {
  fs::create_directory(dir_ / "dest");
  request_.layout = Layout::kPlain;
  EXPECT_EQ(export_one(), 0);
  EXPECT_EQ(contents(dir_ / "dest/1.in"), kInput);
  EXPECT_EQ(export_one(), -1);  // DEST is not empty now
  request_.layout = Layout::kKattis;
  // Filled meanwhile: the rename fails, and the tree goes.
  fs::remove_all(dir_ / "dest");
  fs::create_directory(dir_ / "dest");
  EXPECT_EQ(export_one(+[](const fs::path& in) {
              put(in.parent_path() / "dest/mine", "x");
            }),
            1);
  EXPECT_EQ(contents(dir_ / "dest/mine"), "x");
  EXPECT_FALSE(fs::exists(temp_));
}

// Copies that count the input files the check opens, and interrupt it at
// the first of case `at`.
class Counting : public CaseCopies {
 public:
  explicit Counting(int at) : at_(at) {}
  bool start(long long, const int*, size_t, FILE*) override { return true; }
  Copy* open_input(int i, int) override {
    opened++;
    // As the signal handler, or on Windows the console's handler thread,
    // notes Ctrl-C.
    if (i == at_) note_interrupt(SIGINT);
    return nullptr;
  }
  void close_input(int, int) override {}
  void answer(int, int, const char*, size_t) override {}
  std::atomic<int> opened{0};

 private:
  const int at_;
};

// An interrupt stops the export's check before its next case, not once
// every case is read: the workers finish what they hold, and no more.
// In a process of its own, since the signal is noted for good.
TEST(ExportCheck, StopsAtAnInterrupt) {
  constexpr int kCases = 5000, kAt = 300;
  const fs::path dir = make_test_dir("export_stop");
  for (int i = 1; i <= kCases; i++) {
    put(dir / ("." + std::to_string(i) + ".in"), "1 0\n");
    put(dir / ("." + std::to_string(i) + ".out"), "0");
  }
  EXPECT_EXIT(
      {
        fs::current_path(dir);
        catch_interrupts(false);
        Counting copies(kAt);
        FILE* out = std::tmpfile();
        const int status = run_check(out, out, false, nullptr, &copies);
        std::fprintf(stderr, "status %d, %d opened\n", status,
                     copies.opened.load());
        std::exit(status == 130 && copies.opened < kCases / 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  fs::remove_all(dir);
}

}  // namespace
