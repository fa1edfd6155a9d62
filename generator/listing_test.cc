#include "listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(ListingNotes, KeepsTheFirstOthersByName) {
  // Noted in an order of their own: the first by name are kept whatever
  // order the directory gives them in.
  std::vector<std::string> names;
  for (int k = 0; k < 25; k++)
    names.push_back("n" + std::to_string(k * 7 % 25));
  Listing l;
  for (const std::string& name : names) note_other(l, name.c_str());
  std::sort(names.begin(), names.end());
  names.resize(kOthersNamed);
  EXPECT_EQ(l.others, names);
  EXPECT_EQ(l.other_count, 25);
}

TEST(ListingNotes, UnsureFilesKeptThenAll) {
  Listing l;
  for (size_t k = 0; k < kUnsureKept; k++)
    note_unsure(l, 2 * static_cast<long long>(k) + 2);  // case k + 1's .in
  EXPECT_FALSE(l.all_unsure);
  EXPECT_EQ(l.unsure.size(), kUnsureKept);
  EXPECT_FALSE(l.listed_regular(1, CaseFile::kIn));
  EXPECT_TRUE(l.listed_regular(1, CaseFile::kOut));
  EXPECT_FALSE(l.listed_regular(static_cast<int>(kUnsureKept), CaseFile::kIn));
  EXPECT_TRUE(
      l.listed_regular(static_cast<int>(kUnsureKept) + 1, CaseFile::kIn));
  // One more than are kept: from then on no file is taken for regular.
  note_unsure(l, 2 * static_cast<long long>(kUnsureKept) + 2);
  EXPECT_TRUE(l.all_unsure);
  EXPECT_TRUE(l.unsure.empty());
  EXPECT_FALSE(l.listed_regular(1, CaseFile::kOut));
  EXPECT_FALSE(
      l.listed_regular(static_cast<int>(kUnsureKept) + 5, CaseFile::kIn));
}

class ListCases : public ::testing::Test {
 protected:
  void SetUp() override {
    was_ = fs::current_path();
    dir_ = make_test_dir("listing_test");
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(was_);
    fs::remove_all(dir_);
  }
  static void put(const char* name) { std::ofstream(name) << "1 0\n"; }

  fs::path was_, dir_;
};

TEST_F(ListCases, SortsEachEntry) {
  for (const char* name : {".2.in", ".10.in", ".1.in", ".1.out", ".3.out"})
    put(name);
  fs::create_directory(".2.out");  // in a case file's place, not regular
  put(".4.in.0123abcd.tmp");
  fs::create_directory(".5.out.89abcdef.tmp");
  put(".07.in");
  put("notes.txt");
  put("a");
  Listing l;
  std::string reason;
  ASSERT_TRUE(list_cases(l, reason)) << reason;
  EXPECT_EQ(l.ins, (std::vector<int>{1, 2, 10}));
  EXPECT_EQ(l.outs, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(l.cases, (std::vector<int>{1, 2, 3, 10}));
  EXPECT_EQ(l.leftovers, std::vector<std::string>{".4.in.0123abcd.tmp"});
  EXPECT_EQ(l.odd_directories, std::vector<std::string>{".5.out.89abcdef.tmp"});
  EXPECT_EQ(l.case_like, std::vector<std::string>{".07.in"});
  EXPECT_EQ(l.others, (std::vector<std::string>{"a", "notes.txt"}));
  EXPECT_EQ(l.other_count, 2);
  EXPECT_FALSE(l.all_unsure);
  // A file is taken for regular where the system's listing says so (on
  // Windows it never does); a directory in a case file's place never.
  std::vector<std::string> regular;
  ASSERT_TRUE(list_directory(
      [&](const char* name, bool is_regular) {
        if (is_regular) regular.push_back(name);
      },
      reason));
  auto said_regular = [&](const char* name) {
    return std::find(regular.begin(), regular.end(), name) != regular.end();
  };
  EXPECT_FALSE(l.listed_regular(2, CaseFile::kOut));
  EXPECT_EQ(l.listed_regular(2, CaseFile::kIn), said_regular(".2.in"));
  EXPECT_EQ(l.listed_regular(1, CaseFile::kOut), said_regular(".1.out"));
}

TEST_F(ListCases, OnTheListersThread) {
  put(".1.in");
  put(".1.out");
  Listing l;
  Lister lister;
  lister.start(l);
  ASSERT_TRUE(lister.thread.joinable());
  lister.join(l);
  ASSERT_TRUE(lister.succeeded) << lister.reason;
  EXPECT_FALSE(lister.still_listing.load());
  EXPECT_EQ(l.cases, std::vector<int>{1});
}

}  // namespace
