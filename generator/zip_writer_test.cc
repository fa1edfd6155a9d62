#include "zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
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

// A file's bytes: case-like text, which deflate shrinks, or random bytes,
// which it does not.
std::string file_bytes(size_t size, unsigned seed, bool text) {
  std::mt19937 rng(seed);
  std::string b;
  while (b.size() < size)
    b += text ? std::to_string(rng() % 100099 + 1) + " "
              : std::string(1, static_cast<char>(rng()));
  b.resize(size);
  return b;
}

std::string read_all(const fs::path& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct StreamCase {
  const char* what;
  ZipLimits limits;
  bool in_order;  // from one thread, so that the large file comes in turn
};

// The stream's archive of files given from four threads in a shuffled
// order, some twice, a large one in a file of its own: byte for byte what
// write_zip makes of the same files in a directory, read in order.
TEST_F(ZipWriter, AStreamWritesWhatADirectoryGives) {
  ZipLimits aside, zip64, directory, all;
  aside.held = 1;  // every entry that comes early is written aside, as a
                   // large one always is
  zip64.max32 = 1 << 20;
  zip64.max16 = 16;
  directory.directory_held = 100;  // the central directory goes aside
  all = zip64;
  all.held = 1;
  all.directory_held = 1;
  const StreamCase table[] = {{"held", ZipLimits(), false},
                              {"aside", aside, false},
                              {"zip64", zip64, false},
                              {"directory aside", directory, false},
                              {"all aside", all, false},
                              {"in order", ZipLimits(), true},
                              {"zip64 in order", zip64, true},
                              {"directory aside in order", directory, true}};
  std::vector<std::string> names = {"input_validators/validate.py"};
  std::vector<std::string> bytes = {"#!/usr/bin/env python3\n"};
  for (int i = 1; i <= 40; i++) {
    const std::string k = (i < 10 ? "0" : "") + std::to_string(i);
    // Files of another folder among them, and directories named as such:
    // one new, one the files imply already.
    const std::string folder =
        i == 3 || i == 20 ? "data/sample/" : "data/secret/";
    names.push_back(folder + k + ".in");
    // Empty, tiny, random (stored) and text (deflated) files.
    bytes.push_back(i == 1 ? "" : file_bytes(i * 997 % 5000, i, i % 3 != 0));
    names.push_back(folder + k + ".ans");
    bytes.push_back(std::to_string(i) + "\n");
    if (i == 20 || i == 30) {
      names.push_back(i == 20 ? "data/secret/" : "data/empty/");
      bytes.push_back("");
    }
  }
  const size_t large = names.size();
  names.push_back("data/secret/41.in");
  bytes.push_back(file_bytes((3 << 20) + 12345, 41, true));
  for (size_t k = 0; k < names.size(); k++)
    if (names[k].back() != '/') put(names[k], bytes[k]);
  make_executable((dir_ / names[0]).string().c_str());
  // A program as write_zip sees it in the directory: on Windows, none is.
  int fd;
  std::string reason;
  ASSERT_EQ(open_regular((dir_ / names[0]).string().c_str(), fd, reason),
            Open::kOk);
  const bool program = is_executable(fd);
  close_fd(fd);

  for (const StreamCase& c : table) {
    const fs::path want = dir_ / (std::string(c.what) + ".want");
    const fs::path got = dir_ / (std::string(c.what) + ".got");
    std::string error;
    int out = create_new_binary(want.string().c_str());
    ASSERT_GE(out, 0);
    ASSERT_TRUE(write_zip(dir_.string(), names, out, 3, error, c.limits))
        << error;
    close_written(out);

    out = create_new_binary(got.string().c_str());
    ASSERT_GE(out, 0);
    std::vector<size_t> order;
    for (size_t k = 0; k < names.size(); k++) order.push_back(k);
    for (size_t k = 0; k < names.size(); k += 7) order.push_back(k);
    if (!c.in_order) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    {
      ZipStream zip(names, out,
                    (dir_ / (std::string(c.what) + ".aside")).string(),
                    c.limits);
      std::atomic<size_t> next{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < (c.in_order ? 1 : 4); t++)
        threads.emplace_back([&] {
          for (size_t j; (j = next++) < order.size();) {
            const size_t k = order[j];
            if (k == large)
              zip.put_file(k, (dir_ / names[k]).string(), bytes[k].size());
            else
              zip.put(k, bytes[k].data(), bytes[k].size(), k == 0 && program);
          }
        });
      for (std::thread& t : threads) t.join();
      EXPECT_TRUE(zip.finish(error)) << c.what << ": " << error;
    }
    close_written(out);
    EXPECT_TRUE(read_all(want) == read_all(got)) << c.what;
  }
}

// A file that never comes is named, and so is an aside file that cannot
// be made, for an entry or for the central directory; nothing of the
// directory is written then.
TEST_F(ZipWriter, AStreamNamesWhatItMissed) {
  const std::vector<std::string> names = {"data/secret/01.in",
                                          "data/secret/02.in"};
  const std::string no_aside = (dir_ / "no/such/aside").string();
  const std::string cannot = "\"" + no_aside + "\": " + failure_reason(ENOENT);
  ZipLimits aside, directory;
  aside.held = 1;
  directory.directory_held = 1;
  struct Missed {
    const char* what;
    std::vector<size_t> given;
    ZipLimits limits;
    std::string error;
  };
  const Missed table[] = {
      {"missing",
       {0},
       aside,
       "\"data/secret/02.in\": never came to the archive"},
      {"early", {1}, aside, cannot},
      {"directory", {0, 1}, directory, cannot},
  };
  for (const Missed& m : table) {
    const int out = create_new_binary(
        (dir_ / (std::string(m.what) + ".zip")).string().c_str());
    ASSERT_GE(out, 0);
    std::string error;
    {
      ZipStream zip(names, out, no_aside, m.limits);
      for (size_t k : m.given) zip.put(k, "1 0\n", 4, false);
      EXPECT_FALSE(zip.finish(error)) << m.what;
      EXPECT_TRUE(zip.failed()) << m.what;
    }
    EXPECT_EQ(error, m.error) << m.what;
    close_written(out);
  }
}

}  // namespace
