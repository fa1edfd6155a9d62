#include "input.h"

#include <gtest/gtest.h>

TEST(ParseBatch, ReadsPairsAndIgnoresWhatFollows) {
  std::vector<Case> cases;
  std::string error;
  ASSERT_TRUE(
      parse_batch(" 3\n12 3\r\n+1\t-0 100099 -2147483648 junk", cases, error))
      << error;
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases[0].n, 12);
  EXPECT_EQ(cases[0].m, 3);
  EXPECT_EQ(cases[1].n, 1);
  EXPECT_EQ(cases[1].m, 0);
  EXPECT_EQ(cases[2].n, 100099);
  EXPECT_EQ(cases[2].m, -2147483648LL);
}

TEST(ParseBatch, NoCasesForZeroOrNegativeCount) {
  for (const char* text : {"0", "-5 garbage", "-2147483648"}) {
    std::vector<Case> cases{{1, 1}};
    std::string error;
    EXPECT_TRUE(parse_batch(text, cases, error)) << text << ": " << error;
    EXPECT_TRUE(cases.empty());
  }
}

// Rows with an empty message are accepted.
TEST(ParseBatch, RejectsWithAMessageNamingTheField) {
  struct Row {
    const char* text;
    const char* error;
  } rows[] = {
      {"", "expected the test count, found end of input"},
      {"  \n", "expected the test count, found end of input"},
      {"x", "expected the test count, found \"x\""},
      {"2147483648",
       "the test count is 2147483648, must be "
       "-2147483648..2147483647"},
      {"1 100100 0", "case 1: n is 100100, must be 1..100099"},
      {"2 1 0 0 5", "case 2: n is 0, must be 1..100099"},
      {"1 -3 0", "case 1: n is -3, must be 1..100099"},
      {"1 99999999999999999999 0",
       "case 1: n is 99999999999999999999, must be 1..100099"},
      {"1 1 -00000000000000000000000000001", ""},  // leading zeros: -1
      {"1 1 -99999999999999999999999999999",
       "case 1: m is -99999999999999999999999..., must be "
       "-2147483648..2147483647"},
      {"3 1 1 2 abc", "case 2: expected m, found \"abc\""},
      {"1 12abc 3", "case 1: expected n, found \"12abc\""},
      {"1 1 2147483648",
       "case 1: m is 2147483648, must be "
       "-2147483648..2147483647"},
      {"1 1 -2147483649",
       "case 1: m is -2147483649, must be "
       "-2147483648..2147483647"},
      {"1 + 1", "case 1: expected n, found \"+\""},
      {"1 1 --1", "case 1: expected m, found \"--1\""},
      {"1 1 1.5", "case 1: expected m, found \"1.5\""},
      {"1 1 0x10", "case 1: expected m, found \"0x10\""},
      {"1 1 \x01\xff", "case 1: expected m, found \"\\x01\\xFF\""},
      {"1 1 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "case 1: expected m, found \"aaaaaaaaaaaaaaaaaaaaaaaa\"..."},
      {"10 1 1 2 2 3 3 4 4", "input ends after 4 of 10 cases"},
      {"1", "input ends after 0 of 1 cases"},
      {"2 5 1 7", "case 2: input ends before m"},
  };
  for (const Row& r : rows) {
    std::vector<Case> cases;
    std::string error;
    EXPECT_EQ(parse_batch(r.text, cases, error), r.error[0] == '\0') << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}
