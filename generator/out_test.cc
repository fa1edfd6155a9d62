#include "out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#endif

#include "platform.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

// Which calls of replace_pair fail, as bits: bit k for the k-th call. With
// an old answer file they are 1 moving it aside, 2 renaming the input file
// into place, then 3 renaming the answer file, 4 removing the old one; or,
// when the input file cannot go into place, 3 moving the old one back.
unsigned failing = 0;
int calls = 0;
const FileOps real_ops = {remove_file, rename_file, rename_new};

bool fails() { return (failing >> ++calls) & 1; }

bool failing_remove(const char* name) {
  if (fails()) return errno = EACCES, false;
  return real_ops.remove(name);
}

bool failing_rename(const char* from, const char* to) {
  if (fails()) return errno = ENOSPC, false;
  return real_ops.rename(from, to);
}

bool failing_rename_new(const char* from, const char* to) {
  if (fails()) return errno = EPERM, false;  // as for an immutable file
  return real_ops.rename_new(from, to);
}

// The bytes as given, on Windows too: no text mode turns the LF into CR LF.
const char kMinusOne[] = "-1\n";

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

// A failure at any step costs the case at most its answer file, and only
// once the new input file is in place: until then the old pair stays.
TEST_F(Writer, ReplacesAPairAndFailsAtEachStepLeavingNoTemporaryFile) {
  const std::string kept = "; the case keeps its old pair";
  const std::string gone =
      "; its case is left without .3.out, which a rerun of the batch with "
      "its seed restores";
  struct Row {
    unsigned failing;
    std::map<std::string, std::string> after;
    std::string error;  // "*" for the old answer's name aside
  } rows[] = {
      {0, {{".3.in", "new in"}, {".3.out", kMinusOne}}, ""},
      {1 << 1,
       {{".3.in", "old in"}, {".3.out", "old out"}},
       ".3.out: Operation not permitted" + kept},
      {1 << 2,
       {{".3.in", "old in"}, {".3.out", "old out"}},
       ".3.in: No space left on device" + kept},
      {1 << 2 | 1 << 3,
       {{".3.in", "old in"}, {"*", "old out"}},
       ".3.in: No space left on device" + gone},
      {1 << 3, {{".3.in", "new in"}}, ".3.out: No space left on device" + gone},
      {1 << 4,
       {{".3.in", "new in"}, {".3.out", kMinusOne}, {"*", "old out"}},
       "*: Permission denied; the old .3.out is left there, which the next "
       "run removes"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.failing);
    for (const auto& [name, text] : files()) fs::remove(name);
    put(".3.in", "old in");
    put(".3.out", "old out");
    start_pair();
    failing = r.failing;
    calls = 0;
    file_ops = {failing_remove, failing_rename, failing_rename_new};
    std::string error;
    EXPECT_EQ(replace_pair(in_, answer_, error), r.failing == 0);
    file_ops = real_ops;
    // The old answer moved aside is under a temporary name of its case.
    std::map<std::string, std::string> after = files();
    std::string aside;
    for (const auto& [name, text] : after)
      if (name.rfind(".3.out.", 0) == 0 && is_temp_name(name)) aside = name;
    if (!aside.empty()) {
      after["*"] = after[aside];
      after.erase(aside);
    }
    EXPECT_EQ(after, r.after);
    std::string want = r.error;
    if (!want.empty() && want[0] == '*') want = aside + want.substr(1);
    EXPECT_EQ(error, want);
  }
}

// Writes into o, as a run does, a text of size bytes that differs from
// place to place and from seed to seed, and returns it: pieces made
// straight into the buffer, of sizes that do not divide it, with a
// character and a copied piece among them.
std::string write_text(Out& o, size_t size, unsigned seed) {
  std::string text;
  while (text.size() < size) {
    size_t want = std::min<size_t>(size - text.size(), 1 + seed % 70001);
    size_t room;
    char* at = out_space(o, want, room);
    for (size_t k = 0; k < want; k++) at[k] = static_cast<char>(seed >> 24);
    text.append(at, want);
    out_commit(o, want);
    seed = seed * 1664525u + 1013904223u;
    out_char(o, static_cast<char>(seed >> 24));
    text += static_cast<char>(seed >> 24);
    // A copy of the text's start, which may be shorter than 3 bytes yet.
    const std::string head = text.substr(0, 3);
    out_write(o, head.data(), head.size());
    text += head;
  }
  return text;
}

// Files long enough for the writer thread come out byte for byte, one
// after another through the same Out, so that the ring of buffers carries
// on from file to file.
TEST_F(Writer, LargeFilesComeOutWhole) {
  for (size_t size : {size_t(1), kOutBuffer, size_t(29) << 20, size_t(9) << 20,
                      size_t(20) << 20}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(out_open(in_, ".3.in"));
    const std::string text = write_text(in_, size, static_cast<unsigned>(size));
    const std::string temp = in_.temp;
    ASSERT_TRUE(out_close(in_)) << in_.reason;
    EXPECT_TRUE(files()[temp] == text);  // not printed: megabytes
    fs::remove(temp);
  }
  if (in_.writer == nullptr)
    GTEST_SKIP() << "one processor, or no thread: no writer thread ran";
}

#ifdef __linux__
// The disk space a large file is given ahead of its writes on ext4 is
// given back as it closes: what it holds on disk is its own bytes, file
// after file through the same Out.
TEST_F(Writer, LargeFilesKeepNoSpacePastTheirEnd) {
  struct statfs here;
  ASSERT_EQ(statfs(".", &here), 0);
  if (here.f_type != 0xEF53)
    GTEST_SKIP() << "not ext4: no space is set aside here";
  for (size_t size : {size_t(45) << 20, size_t(12) << 20, size_t(20) << 20}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(out_open(in_, ".3.in"));
    const size_t written =
        write_text(in_, size, static_cast<unsigned>(size)).size();
    // Past 8 MB the space for the next 32 MB was set aside, ahead of what
    // is written: with a writer thread, at most the ring's three buffers
    // are not yet.
    struct stat ahead;
    ASSERT_EQ(fstat(in_.fd, &ahead), 0);
    EXPECT_GE(static_cast<uint64_t>(ahead.st_blocks) * 512, (uint64_t{8} + 32)
                                                                << 20);
    const std::string temp = in_.temp;
    ASSERT_TRUE(out_close(in_)) << in_.reason;
    struct stat done;
    ASSERT_EQ(stat(temp.c_str(), &done), 0);
    EXPECT_EQ(static_cast<uint64_t>(done.st_size), written);
    // Its blocks, and perhaps one of the extent tree's.
    EXPECT_LE(static_cast<uint64_t>(done.st_blocks) * 512,
              (written + 4095) / 4096 * 4096 + 4096);
    fs::remove(temp);
  }
}
#endif

#ifndef _WIN32
// A write that fails while the writer thread has buffers in hand is
// reported with its reason at the file's close, which leaves no file.
TEST_F(Writer, AWriteThatFailsOnTheWriterThreadIsReported) {
  ASSERT_TRUE(out_open(in_, ".3.in"));
  write_text(in_, size_t(12) << 20, 1);
  if (in_.writer == nullptr) {
    out_discard(in_);
    GTEST_SKIP() << "one processor, or no thread: no writer thread ran";
  }
  // The writes of the next 4 MB fail: the file's descriptor reads only.
  // The run's thread is never more than two buffers ahead of the writer
  // thread, so most of them fail there, whatever the timing; the rest of
  // the file, written at its close, would go through.
  const int kept = dup(in_.fd);
  const int read_only = open(in_.temp, O_RDONLY);
  ASSERT_GE(kept, 0);
  ASSERT_GE(read_only, 0);
  ASSERT_EQ(dup2(read_only, in_.fd), in_.fd);
  write_text(in_, size_t(4) << 20, 2);
  ASSERT_EQ(dup2(kept, in_.fd), in_.fd);
  close(read_only);
  close(kept);
  EXPECT_FALSE(out_close(in_));
  EXPECT_EQ(in_.reason, failure_reason(EBADF));
  EXPECT_TRUE(files().empty());
}
#endif

// A name that is already taken is never replaced by the move aside.
TEST_F(Writer, RenameNewRefusesToReplace) {
  put("a", "a");
  put("b", "b");
  EXPECT_FALSE(rename_new("a", "b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(rename_new("a", "c"));
  EXPECT_EQ(files(),
            (std::map<std::string, std::string>{{"b", "b"}, {"c", "a"}}));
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
  std::vector<std::string> removed;
  ASSERT_TRUE(remove_leftovers(removed, error)) << error;
  EXPECT_EQ(removed, std::vector<std::string>{".2.out.0123abcd.tmp"});
  auto left = files();
  EXPECT_EQ(left.size(), 5u);
  EXPECT_EQ(left.count(".1.in.tmp"), 1u);  // no run writes that name
  EXPECT_EQ(left.count(".1.in"), 1u);
  EXPECT_EQ(left.count(".1.in.notours.tmp"), 1u);
  EXPECT_EQ(left.count("notes.tmp"), 1u);
  EXPECT_EQ(left.count(".3.in.00000000.tmp"), 1u);  // a directory: not ours
}

}  // namespace

namespace {

// A run makes its writer with new alone, on memory that may hold anything:
// until a file is opened, there is no temporary file to remove, whatever
// bytes were there.
TEST(OutStart, HasNoTemporaryFileOnDirtyMemory) {
  std::unique_ptr<unsigned char[]> raw(new unsigned char[sizeof(Out)]);
  std::memset(raw.get(), 'x', sizeof(Out));
  Out* o = new (raw.get()) Out;
  EXPECT_EQ(o->temp[0], '\0');
  EXPECT_EQ(o->name[0], '\0');
  out_discard(*o);  // removes nothing and does not fail
  o->~Out();
}

}  // namespace
