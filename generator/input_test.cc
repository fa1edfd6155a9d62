/*
 * Checks the batch reader on text held in memory, down to the exact wording of its errors. The
 * parse_batch tests give it a whole text at once. The BatchReader tests make the calls beneath it
 * themselves, to cut the text into chunks or to stop early: batch_start first, batch_feed while
 * the state is kReading, and batch_end only if it still is.
 */
#include "input.h"

#include <gtest/gtest.h>

#include <algorithm>

// The text mixes white space and signs, and its last pair holds the largest n and the smallest m
// allowed. The space after that m completes the batch, so the junk is not looked at.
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

// A count of zero or less finishes the reader at once, before the garbage. The list starts with a
// pair in it to show that it is cleared.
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
  // A number too long for 64 bits stops growing once past 2^40, so it is reported as out of range
  // rather than wrapping into it. Messages show at most 24 characters of a token: the minus sign
  // and 23 nines in the long m. Leading zeros add nothing to the value, so the long -1 passes. In
  // the row with 10 cases the end of input completes the fourth pair and the reader moves on to
  // case 5, hence "after 4 of 10".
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

TEST(ParseBatch, ByteOrderMarksAndLongTokens) {
  // With "12" after them the zeros make 64 characters, exactly kMaxToken, and the number is 12.
  // With "012" the 65th byte arrives while the token is full; the 64 kept would read as 1, which
  // is in range, so it is the length alone that refuses it.
  std::string zeros(62, '0');
  // A mark counts only at the very start: after a space its bytes are part of the token. Bytes
  // held back as a possible mark return to the token when the mark is not completed, which is why
  // the message shows them before the 1. UTF-16 is refused at its second byte.
  struct Row {
    // The literals are split after a mark because a hex escape takes in every hex digit that
    // follows, so the 1 would become part of it.
    std::string text;
    const char* error;
  } rows[] = {
      {"\xEF\xBB\xBF"
       "1 12 3",
       ""},
      {"\xEF\xBB\xBF", "expected the test count, found end of input"},
      {"\xEF\xBB"
       "1 12 3",
       "expected the test count, found \"\\xEF\\xBB1\""},
      {" \xEF\xBB\xBF"
       "1 12 3",
       "expected the test count, found \"\\xEF\\xBB\\xBF1\""},
      {"\xFF\xFE"
       "1\0 \0"
       "1\0",
       "standard input is UTF-16 (it starts with FF FE); save the batch as "
       "ASCII or UTF-8"},
      {"\xFE\xFF"
       "\0"
       "1",
       "standard input is UTF-16 (it starts with FE FF); save the batch as "
       "ASCII or UTF-8"},
      {"\xFF", "expected the test count, found \"\\xFF\""},
      {"1 " + zeros + "12 3", ""},  // 64 characters: still a number
      {"1 " + zeros + "012 3",
       "case 1: n is 000000000000000000000000... (over 64 characters), must "
       "be 1..100099"},
      {"1 5 " + std::string(100, 'x'),
       "case 1: expected m, found \"xxxxxxxxxxxxxxxxxxxxxxxx\"..."},
  };
  for (const Row& r : rows) {
    std::vector<Case> cases;
    std::string error;
    EXPECT_EQ(parse_batch(r.text, cases, error), r.error[0] == '\0') << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}

// The reader must say the same whichever way the input is split, as reads
// from a terminal or a pipe split it.
TEST(BatchReader, SameResultWhateverTheChunks) {
  // The texts end in different ways: done before the end, done by the end of input, cut short, and
  // failed at a mark, a bad token, an overlong one or a value out of range.
  const std::string texts[] = {
      " 3\n12 3\r\n+1\t-0 100099 -2147483648 junk",
      "\xEF\xBB\xBF"
      "2 5 1 7 7",
      "\xFF\xFE",
      "2 5 1 7",
      "1 12abc 3",
      "1 " + std::string(200, '7') + " 3",
      "4 1 1 2 2 3 3 99999999999999999999 4",
  };
  for (const std::string& text : texts) {
    std::vector<Case> whole;
    std::string whole_error;
    // The text fed in one piece is the reference for the chunks below.
    bool ok = parse_batch(text, whole, whole_error);
    // Chunks of 1 and 2 cut the three-byte mark apart; 3 keeps it whole, and 7 puts the cuts
    // elsewhere in the numbers.
    for (size_t chunk : {1, 2, 3, 7}) {
      BatchReader r;
      std::vector<Case> cases;
      batch_start(r, cases);
      // The count batch_feed returns can be ignored: it falls short only when the state has left
      // kReading, and that ends the loop.
      for (size_t i = 0; i < text.size() && r.state == BatchReader::kReading;
           i += chunk)
        batch_feed(r, text.data() + i, std::min(chunk, text.size() - i));
      if (r.state == BatchReader::kReading) batch_end(r);
      EXPECT_EQ(r.state == BatchReader::kDone, ok) << text << " " << chunk;
      EXPECT_EQ(r.error, whole_error) << text << " " << chunk;
      // Compared after a failure too: the last text must leave its three good pairs however it was
      // cut. The loop below indexes both lists, so their sizes must agree first.
      ASSERT_EQ(cases.size(), whole.size());
      for (size_t k = 0; k < cases.size(); k++) {
        EXPECT_EQ(cases[k].n, whole[k].n);
        EXPECT_EQ(cases[k].m, whole[k].m);
      }
    }
  }
}

// Done at the white space that ends the last pair: a terminal or a pipe
// that stays open is not read any further.
TEST(BatchReader, StopsAtTheEndOfTheLastPair) {
  const std::string text = "2\n12 3\n7 1\nand then a great deal more";
  BatchReader r;
  std::vector<Case> cases;
  batch_start(r, cases);
  size_t used = batch_feed(r, text.data(), text.size());
  EXPECT_EQ(r.state, BatchReader::kDone);
  // The line end after "7 1" is used up, as it is what ends the number: 2 + 5 + 4 bytes make 11,
  // where "and" begins.
  EXPECT_EQ(used, text.find("and"));
  EXPECT_EQ(cases.size(), 2u);

  // The same reader serves again, since batch_start resets its state and empties the list.
  batch_start(r, cases);
  batch_feed(r, "1\n12 3", 6);
  EXPECT_EQ(r.state, BatchReader::kReading);  // "3" may go on: "35"
  batch_end(r);
  EXPECT_EQ(r.state, BatchReader::kDone);
}
