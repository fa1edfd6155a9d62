#include "out.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

// Which call of replace_pair fails: 0 none, 1 the removal of the old answer
// file, 2 the rename of the input file, 3 that of the answer file.
int fail_at = 0;
int calls = 0;
const FileOps real_ops = {remove_file, rename_file};

bool failing_remove(const char* name) {
  if (++calls == fail_at) return errno = EACCES, false;
  return real_ops.remove(name);
}

bool failing_rename(const char* from, const char* to) {
  if (++calls == fail_at) return errno = ENOSPC, false;
  return real_ops.rename(from, to);
}

// Text mode: the Windows build writes a line end as CR LF.
#ifdef _WIN32
const char kMinusOne[] = "-1\r\n";
#else
const char kMinusOne[] = "-1\n";
#endif

// Runs each test in a fresh directory of its own.
class Writer : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = make_test_dir(
        std::string("out_test_") +
        testing::UnitTest::GetInstance()->current_test_info()->name() + "_");
    fs::current_path(dir_);
  }
  void TearDown() override {
    file_ops = real_ops;
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  static void put(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  // Every file here and its text.
  static std::map<std::string, std::string> files() {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(".")) {
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream s;
      s << f.rdbuf();
      m[e.path().filename().string()] = s.str();
    }
    return m;
  }

  // Writes the temporary files of a new pair for case 3.
  void start_pair() {
    ASSERT_TRUE(out_open(in_, ".3.in"));
    out_write(in_, "new in", 6);
    ASSERT_TRUE(out_close(in_));
    ASSERT_TRUE(out_open(answer_, ".3.out"));
    out_write(answer_, "-1\n", 3);
    ASSERT_TRUE(out_close(answer_));
  }

  Out in_;
  Out answer_;
  fs::path home_, dir_;
};

TEST_F(Writer, TemporaryFilesAreFreshAndOfTheToolsPattern) {
  ASSERT_TRUE(out_open(in_, ".3.in"));
  ASSERT_TRUE(out_open(answer_, ".3.in"));  // a second writer, same case
  EXPECT_NE(std::string(in_.temp), answer_.temp);
  EXPECT_TRUE(is_temp_name(in_.temp)) << in_.temp;
  out_discard(in_);
  out_discard(answer_);
  EXPECT_TRUE(files().empty());
}

TEST_F(Writer, ReplacesAPairAndFailsAtEachStepLeavingNoTemporaryFile) {
  struct Row {
    int fail_at;
    std::map<std::string, std::string> after;
    const char* error;
  } rows[] = {
      {0, {{".3.in", "new in"}, {".3.out", kMinusOne}}, ""},
      {1,
       {{".3.in", "old in"}, {".3.out", "old out"}},
       ".3.out: Permission denied"},
      {2,
       {{".3.in", "old in"}},
       ".3.in: No space left on device; its case is left without .3.out, "
       "which a rerun of the batch with its seed restores"},
      {3,
       {{".3.in", "new in"}},
       ".3.out: No space left on device; its case is left without .3.out, "
       "which a rerun of the batch with its seed restores"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fail_at);
    for (const auto& [name, text] : files()) fs::remove(name);
    put(".3.in", "old in");
    put(".3.out", "old out");
    start_pair();
    fail_at = r.fail_at;
    calls = 0;
    file_ops = {failing_remove, failing_rename};
    std::string error;
    EXPECT_EQ(replace_pair(in_, answer_, error), r.fail_at == 0);
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(files(), r.after);
    file_ops = real_ops;
  }
}

TEST_F(Writer, ReplacesACaseThatIsNotThereYet) {
  start_pair();
  std::string error;
  ASSERT_TRUE(replace_pair(in_, answer_, error)) << error;
  EXPECT_EQ(files(), (std::map<std::string, std::string>{
                         {".3.in", "new in"}, {".3.out", kMinusOne}}));
}

TEST_F(Writer, RemovesLeftoversAndNothingElse) {
  for (const char* name : {".1.in.tmp", ".2.out.0123abcd.tmp", ".1.in",
                           ".1.in.notours.tmp", "notes.tmp"})
    put(name, "x");
  fs::create_directory(".3.in.00000000.tmp");
  std::string error;
  ASSERT_TRUE(remove_leftovers(error)) << error;
  auto left = files();
  EXPECT_EQ(left.size(), 4u);
  EXPECT_EQ(left.count(".1.in"), 1u);
  EXPECT_EQ(left.count(".1.in.notours.tmp"), 1u);
  EXPECT_EQ(left.count("notes.tmp"), 1u);
  EXPECT_EQ(left.count(".3.in.00000000.tmp"), 1u);  // a directory: not ours
}

}  // namespace
