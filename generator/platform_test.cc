#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform_internal.h"

#ifdef _WIN32
#include <windows.h>
#endif
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// A symbolic link or a junction in a case file's place is refused, as the
// POSIX build refuses a link: tested through the layer's seam, since wine
// shows no link to a Windows program. Other reparse points are files.
TEST(Platform, RefusesAWindowsLinkOrJunction) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: POSIX links are refused by lstat";
#else
  const DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  EXPECT_STREQ(refused_file_kind(reparse, IO_REPARSE_TAG_SYMLINK),
               "is a symbolic link, not a regular file");
  EXPECT_STREQ(refused_file_kind(reparse | FILE_ATTRIBUTE_DIRECTORY,
                                 IO_REPARSE_TAG_MOUNT_POINT),
               "is a junction, not a regular file");
  EXPECT_STREQ(refused_file_kind(reparse | FILE_ATTRIBUTE_DIRECTORY,
                                 IO_REPARSE_TAG_SYMLINK),
               "is a symbolic link, not a regular file");
  EXPECT_STREQ(refused_file_kind(FILE_ATTRIBUTE_DIRECTORY, 0),
               "is a directory, not a regular file");
  EXPECT_EQ(refused_file_kind(FILE_ATTRIBUTE_NORMAL, 0), nullptr);
  EXPECT_EQ(refused_file_kind(FILE_ATTRIBUTE_READONLY, 0), nullptr);
  // A cloud placeholder is read as its file.
  EXPECT_EQ(refused_file_kind(reparse | FILE_ATTRIBUTE_ARCHIVE, 0x9000001AUL),
            nullptr);
#endif
}

// A directory link or a junction in a case answer file's place is refused
// before anything moves: moved aside, no run could remove it as a file.
// A link to a file is moved aside and removed like one; a directory itself
// is refused as a directory; a cloud placeholder is its file.
TEST(Platform, RefusesADirectoryLinkInAnAnswerFilesPlace) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: POSIX removes a link to a directory";
#else
  const DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
  const struct {
    DWORD attributes, tag;
    const char* kind;
  } rows[] = {
      {reparse | folder, IO_REPARSE_TAG_SYMLINK,
       "is a symbolic link, not a regular file"},
      {reparse | folder, IO_REPARSE_TAG_MOUNT_POINT,
       "is a junction, not a regular file"},
      {reparse | folder | FILE_ATTRIBUTE_READONLY, IO_REPARSE_TAG_MOUNT_POINT,
       "is a junction, not a regular file"},
      {reparse | folder, 0x9000001AUL, "is a directory, not a regular file"},
      {reparse, IO_REPARSE_TAG_SYMLINK, nullptr},
      {reparse | FILE_ATTRIBUTE_ARCHIVE, 0x9000001AUL, nullptr},
      {folder, 0, nullptr},
      {FILE_ATTRIBUTE_NORMAL, 0, nullptr},
  };
  for (const auto& row : rows) {
    const char* kind = refused_answer_kind(row.attributes, row.tag);
    if (row.kind == nullptr)
      EXPECT_EQ(kind, nullptr) << row.attributes << " " << row.tag;
    else
      EXPECT_STREQ(kind, row.kind) << row.attributes << " " << row.tag;
  }
#endif
}

// The file lock a run holds in a remote folder, where other machines
// cannot see this one's named objects: a second taker, here another handle
// as another machine's run would be, is refused, and the file goes with
// the last handle. The remote folder itself cannot be made under wine.
TEST(Platform, AFileLockKeepsOutASecondRun) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: POSIX runs lock with flock";
#else
  const wchar_t* name = L"platform_test_lock.tmp";
  bool busy = true;
  std::string reason;
  void* held = take_file_lock(name, busy, reason);
  ASSERT_NE(held, nullptr) << reason;
  EXPECT_FALSE(busy);
  EXPECT_EQ(take_file_lock(name, busy, reason), nullptr);
  EXPECT_TRUE(busy);
  CloseHandle(held);
  EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
  void* again = take_file_lock(name, busy, reason);
  EXPECT_NE(again, nullptr);
  CloseHandle(again);
#endif
}

// What the listing called a regular file is asked what it is once open:
// a FIFO, a directory or a device put in its place since is refused in
// open_regular's words, not read (a device would read as data).
TEST(Platform, AListedFileIsStillAskedWhatItIs) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: the listed form is the plain one on Windows";
#else
  const std::string dir =
      ::testing::TempDir() + "listed_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string file = dir + "/file", fifo = dir + "/fifo",
                    device = dir + "/device";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("12 3\n4 6 12 ", f);
  std::fclose(f);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The null device's numbers, where this user may make a device node.
  struct stat null_device;
  const bool has_device =
      stat("/dev/null", &null_device) == 0 &&
      mknod(device.c_str(), S_IFCHR | 0600, null_device.st_rdev) == 0;
  struct Row {
    std::string name;
    const char* reason;  // or empty: opened, a regular file
  };
  std::vector<Row> rows = {{file, ""},
                           {fifo, "is a FIFO, not a regular file"},
                           {dir, "is a directory, not a regular file"}};
  if (has_device) rows.push_back({device, "is a device, not a regular file"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int fd = -1;
    long long size = -1;
    std::string reason;
    const Open opened = open_regular(row.name.c_str(), true, fd, size, reason);
    EXPECT_EQ(reason, row.reason);
    if (*row.reason == '\0') {
      EXPECT_EQ(opened, Open::kOk);
      EXPECT_EQ(size, 12);
      close_fd(fd);
    } else {
      EXPECT_EQ(opened, Open::kFailed);
    }
  }
  std::remove(file.c_str());
  std::remove(fifo.c_str());
  std::remove(device.c_str());
  rmdir(dir.c_str());
  if (!has_device) GTEST_SKIP() << "no device node to be made here";
#endif
}

// A name the listing called a regular file, opened without being asked
// what it is: a regular file's short read is its whole; a read that fails,
// is empty or fills the head has it asked, and whatever took the file's
// place is refused, never blocking on a FIFO, never read as data.
TEST(Platform, AListedFileReadAtOnceIsAskedWhereTheReadSaysNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: Windows asks every file as it opens it";
#else
  const std::string dir =
      ::testing::TempDir() + "listed_head_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  constexpr size_t kCap = 2048;
  auto lay = [&](const char* name, const std::string& text) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  lay("short", "12 3\n4 6 12 ");
  lay("empty", "");
  lay("full", std::string(kCap, '7'));
  lay("long", std::string(3 * kCap, '8'));
  lay("sector", std::string(512, ' '));
  lay("sectors", std::string(1024, ' '));
  lay("past", std::string(513, ' '));
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/fed").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/dir").c_str(), 0700), 0);
  // A FIFO with a writer, holding bytes: still refused, not read.
  const int writer =
      open((dir + "/fed").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "5 1\n2 ", 6), 6);
  // Device nodes like the null device and /dev/zero, where this user may
  // make them.
  bool has_devices = true;
  for (const char* device : {"null", "zero"}) {
    struct stat st;
    has_devices =
        has_devices &&
        stat((std::string("/dev/") + device).c_str(), &st) == 0 &&
        mknod((dir + "/" + device).c_str(), S_IFCHR | 0600, st.st_rdev) == 0;
  }
  struct Row {
    const char* name;
    const char* reason;  // or empty: opened, a regular file
    long long size;
    size_t got;
    bool unasked;
  };
  std::vector<Row> rows = {
      {"short", "", 12, 12, true},
      {"empty", "", 0, 0, false},
      {"full", "", kCap, kCap, false},
      {"long", "", 3 * kCap, kCap, false},
      // Of a block device's length: asked, with a head large enough.
      {"sector", "", 512, 512, false},
      {"sectors", "", 1024, 1024, false},
      {"past", "", 513, 513, true},
      {"fifo", "is a FIFO, not a regular file", 0, 0, false},
      {"fed", "is a FIFO, not a regular file", 0, 0, false},
      {"dir", "is a directory, not a regular file", 0, 0, false},
      {"missing", "missing", 0, 0, false},
  };
  if (has_devices) {
    rows.push_back({"null", "is a device, not a regular file", 0, 0, false});
    rows.push_back({"zero", "is a device, not a regular file", 0, 0, false});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir + "/" + row.name;
    char head[kCap];
    size_t got = 99;
    bool unasked = !row.unasked;
    int fd = -1;
    long long size = -1;
    std::string reason;
    const Open opened =
        open_listed(path.c_str(), head, kCap, got, unasked, fd, size, reason);
    EXPECT_EQ(reason, row.reason);
    if (*row.reason != '\0') {
      EXPECT_NE(opened, Open::kOk);
      continue;
    }
    ASSERT_EQ(opened, Open::kOk);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(got, row.got);
    EXPECT_EQ(unasked, row.unasked);
    char whole[3 * kCap];
    const long n = read_at(fd, whole, sizeof whole, 0);
    ASSERT_GE(n, static_cast<long>(got));
    EXPECT_EQ(std::string(head, got), std::string(whole, got));
    close_fd(fd);
  }
  close(writer);
  for (const char* name : {"short", "empty", "full", "long", "sector",
                           "sectors", "past", "fifo", "fed", "null", "zero"})
    std::remove((dir + "/" + name).c_str());
  rmdir((dir + "/dir").c_str());
  rmdir(dir.c_str());
  if (!has_devices) GTEST_SKIP() << "no device node to be made here";
#endif
}

// Each worker is held to one processor of those the mask allows, each
// another, none of them the caller's while it stays where it is (on
// Linux: elsewhere workers go where the system puts them).
TEST(Platform, EachWorkerHasAProcessorOfItsOwn) {
#ifndef __linux__
  GTEST_SKIP() << "Linux only: elsewhere place_on_own_processor does nothing";
#else
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  const int count = CPU_COUNT(&mask);
  if (count < 2) GTEST_SKIP() << "one processor: no worker has its own";
  for (int attempt = 0;; attempt++) {
    const int here = sched_getcpu();
    std::promise<void> end;
    std::shared_future<void> ended = end.get_future().share();
    std::vector<std::thread> workers;
    std::vector<int> held;
    bool each_one = true;
    bool moved = false;
    for (int k = 0; k < count - 1; k++) {
      workers.emplace_back([ended] { ended.wait(); });
      place_on_own_processor(workers.back(), static_cast<unsigned>(k));
      moved = moved || sched_getcpu() != here;
      cpu_set_t got;
      if (pthread_getaffinity_np(workers.back().native_handle(), sizeof got,
                                 &got) != 0)
        CPU_ZERO(&got);
      each_one = each_one && CPU_COUNT(&got) == 1;
      for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &got)) held.push_back(c);
    }
    end.set_value();
    for (std::thread& w : workers) w.join();
    EXPECT_TRUE(each_one);
    for (int c : held) EXPECT_TRUE(CPU_ISSET(c, &mask)) << c;
    // The caller may be moved meanwhile, even and back, and the processors
    // counted from another for some: then it is tried again.
    if (moved && attempt < 100) continue;
    const std::set<int> distinct(held.begin(), held.end());
    EXPECT_EQ(distinct.size(), held.size());
    EXPECT_EQ(distinct.count(here), 0u);
    break;
  }
#endif
}

}  // namespace
