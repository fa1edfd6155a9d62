#include "case_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

TEST(CaseNames, FormsAndParsesEachOther) {
  for (int i : {1, 9, 10, 12, 99999, INT_MAX}) {
    for (CaseFile kind : {CaseFile::kIn, CaseFile::kOut}) {
      std::string name = case_name(i, kind);
      EXPECT_EQ(case_number(name, kind), i) << name;
      CaseFile other = kind == CaseFile::kIn ? CaseFile::kOut : CaseFile::kIn;
      EXPECT_EQ(case_number(name, other), 0) << name;
      EXPECT_FALSE(is_temp_name(name)) << name;
    }
  }
  // Against the format it restates, at every count of digits.
  for (long long i : {1LL, 7LL, 9LL, 10LL, 11LL, 99LL, 100LL, 101LL, 999999LL,
                      1000000LL, 123456789LL, 999999999LL, 1000000000LL,
                      2147483646LL, 2147483647LL, 0LL, -1LL, -2147483648LL}) {
    for (CaseFile kind : {CaseFile::kIn, CaseFile::kOut}) {
      char want[kCaseNameSize];
      std::snprintf(want, sizeof want, ".%d%s", static_cast<int>(i),
                    kind == CaseFile::kIn ? ".in" : ".out");
      EXPECT_EQ(case_name(static_cast<int>(i), kind), want);
    }
  }
  EXPECT_EQ(case_name(12, CaseFile::kIn), ".12.in");
  EXPECT_EQ(case_name(INT_MAX, CaseFile::kOut), ".2147483647.out");
  EXPECT_LT(case_name(INT_MAX, CaseFile::kOut).size(), kCaseNameSize);
}

// Only the names "%d" writes for a positive int are case files: a stray
// ".07.in" or ".2147483648.in" of someone else's is never taken for one,
// so neither --prune nor --check touches it as a case.
TEST(CaseNames, TakesOnlyTheNamesThatAreCaseFiles) {
  for (const char* name :
       {".0.in", ".07.in", ".in", "..in", ".1", ".1.in.txt", "1.in", ".+1.in",
        ".-1.in", ".1 .in", ".2147483648.in", ".99999999999.in", ".1.IN",
        ".1.in.tmp", ""})
    EXPECT_EQ(case_number(name, CaseFile::kIn), 0) << name;
  EXPECT_EQ(case_number(".1.out", CaseFile::kOut), 1);
  EXPECT_EQ(case_number(".1.out", CaseFile::kIn), 0);
}

TEST(CaseNames, KnowsNamesThatOnlyLookLikeCaseFiles) {
  for (const char* name :
       {".0.in", ".07.in", ".00.out", ".2147483648.in", ".99999999999.out"})
    EXPECT_TRUE(is_case_like_name(name)) << name;
  for (const char* name : {".7.in", ".7.out", ".in", "..in", ".7.in.tmp",
                           ".x.in", ".-1.in", "7.in", ".7.IN", ""})
    EXPECT_FALSE(is_case_like_name(name)) << name;
}

// Each layout's visible names, and the folders that hold them, which tell
// a setter who checks an export where the set's own files are.
TEST(CaseNames, KnowsTheNamesAnExportWrites) {
  for (const char* name :
       {"1.in", "01.in", "001.ans", "01.out", "tests", "01", "01.a", "100",
        "input00.txt", "output00.txt", "input.000", "output.000", "data",
        "secret", "sample"})
    EXPECT_TRUE(is_export_name(name)) << name;
  for (const char* name : {".1.in", ".1.out", "batch.txt", "notes", "in", ".in",
                           "input.txt", "input", "a.in", "1.in~", "1.inx",
                           "problem.yaml", "input00.in", "secrets", ""})
    EXPECT_FALSE(is_export_name(name)) << name;
}

TEST(CaseNames, KnowsItsOwnTemporaryNames) {
  for (const char* name : {".7.in.0123abcd.tmp", ".12.out.00000000.tmp",
                           ".2147483647.out.ffffffff.tmp"})
    EXPECT_TRUE(is_temp_name(name)) << name;
  // No version writes .N.in.tmp: a setter's backup of .1.in, say, which a
  // run must not take for its own.
  for (const char* name :
       {".1.in", ".1.in.tmp", ".12.out.tmp", ".0.in.tmp", ".01.in.tmp",
        ".01.in.0123abcd.tmp", ".12345678901.in.0123abcd.tmp",
        ".1.in.0123ABCD.tmp", ".1.in.0123abc.tmp", ".1.in.0123abcde.tmp",
        ".1.err.tmp", "1.in.tmp", ".1.in.0123abcd.tmpx", ".x.in.tmp",
        ".1.in..tmp", ""})
    EXPECT_FALSE(is_temp_name(name)) << name;
}

TEST(CaseNames, TemporaryNamesFitAndAreRecognised) {
  char temp[kTempNameSize];
  for (unsigned bits : {0u, 0xabcdefu, 0xFFFFFFFFu}) {
    temp_name(".2147483647.out", bits, temp);
    EXPECT_EQ(std::string(temp).size(), kTempNameSize - 1);
    EXPECT_TRUE(is_temp_name(temp)) << temp;
  }
  temp_name(".3.in", 0xabcdefu, temp);
  EXPECT_STREQ(temp, ".3.in.00abcdef.tmp");
}

}  // namespace
