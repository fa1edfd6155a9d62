#include "zip_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform.h"
#include "test_dir.h"

// How the writer fails. Its archives are read back by readers the project
// did not write in tests/zip_readers.py.

namespace fs = std::filesystem;

namespace {

class ZipWriter : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_test_dir("zip_writer_"); }
  void TearDown() override { fs::remove_all(dir_); }

  void put(const std::string& name, const std::string& data) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << data;
  }

  fs::path dir_;
};

struct Failure {
  const char* what;
  std::vector<std::string> names;
  size_t big;  // bytes of the file "big.in", where named
  const char* error;
};

TEST_F(ZipWriter, AFullDiskIsNamed) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  // A write fails where the writer's buffer is first written out: at the
  // central directory for a small archive, at the file in hand for one
  // larger than that buffer.
  const std::string full = std::strerror(ENOSPC);
  const Failure table[] = {
      {"small", {"data/secret/01.in"}, 0, "the archive's central directory: "},
      {"large", {"data/secret/01.in", "big.in"}, 3 << 20, "\"big.in\": "},
  };
  put("data/secret/01.in", "12 3\n3 4 6\n");
  for (const Failure& f : table) {
    // Random bytes, stored, which go past the buffer as they are.
    std::string big(f.big, '\0');
    unsigned long long x = 1;
    for (char& c : big)
      c = static_cast<char>((x = x * 6364136223846793005u + 1) >> 56);
    if (f.big != 0) put("big.in", big);
    const int out = open("/dev/full", O_WRONLY);
    ASSERT_GE(out, 0);
    std::string error;
    EXPECT_FALSE(write_zip(dir_.string(), f.names, out, 2, error)) << f.what;
    EXPECT_EQ(error, f.error + full) << f.what;
    close(out);
  }
#endif
}

TEST_F(ZipWriter, AFileThatCannotBeReadIsNamed) {
  put("data/secret/01.in", "12 3\n3 4 6\n");
  fs::create_directories(dir_ / "data/secret/02.in");
  const Failure table[] = {
      {"missing",
       {"data/secret/01.in", "data/secret/09.in"},
       0,
       "\"data/secret/09.in\": missing"},
      {"directory",
       {"data/secret/02.in"},
       0,
       "\"data/secret/02.in\": is a directory, not a regular file"},
  };
  for (const Failure& f : table) {
    const std::string name = std::string(f.what) + ".zip";
    const int out = create_new_binary((dir_ / name).string().c_str());
    ASSERT_GE(out, 0);
    std::string error;
    EXPECT_FALSE(write_zip(dir_.string(), f.names, out, 4, error)) << f.what;
    EXPECT_EQ(error, f.error) << f.what;
    close_written(out);
  }
}

}  // namespace
