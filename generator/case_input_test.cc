#include "case_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "case_text_kernel.h"
#include "case_values.h"
#include "kernels.h"
#include "plain_reading.h"
#include "rng.h"

namespace {

BlockedSet whole_marks;
BlockedSet block_marks;

long failing_read(void*, char*, size_t) {
  errno = EIO;
  return -1;
}

// count values in 1..n, each with its space.
std::string values_text(int n, int count) {
  std::string s;
  for (int k = 0; k < count; k++) s += std::to_string(1 + k * 7919 % n) + " ";
  return s;
}

// A case input file of n and count values, well-formed.
std::string case_file(int n, int count, const char* line_end = "\n") {
  return std::to_string(n) + " " + std::to_string(count) + line_end +
         values_text(n, count);
}

// Values enough to fill the reader's buffer more than once, so that the
// header's bytes are long gone from it when the count is worded.
const std::string kMoreThanABlock = values_text(100000, 20000);

class CheckCaseInput : public EveryKernel {};
INSTANTIATE_FOR_EVERY_KERNEL(CheckCaseInput);

// Read in blocks of any size and in reads of any size, by each kernel, a
// file gets the answer it gets when read whole value by value by the
// portable one: the same n, the same values, the same words for what is
// wrong, wherever the fault falls against a block's end.
TEST_P(CheckCaseInput, BlocksAndReadsDoNotChangeTheVerdict) {
  std::vector<std::string> texts;
  std::string good = case_file(100099, 3000);
  texts.push_back(good);
  texts.push_back(case_file(12, 0, "\r\n"));
  texts.push_back(case_file(7, 40));
  for (size_t at = 1; at < 400; at += 13) {
    std::string pos = good.substr(0, good.size() - at);
    texts.push_back(pos);                                  // cut short
    texts.push_back(pos + "x" + good.substr(pos.size()));  // a stray byte
    texts.push_back(pos + std::string(90, '9') + " ");     // a long number
    texts.push_back(good.substr(0, 40 + at) + "  " + good.substr(40 + at));
  }
  // Values of three digits in 100..500, four bytes each with the space,
  // so that every 16th, from the header's end on, starts one of the AVX2
  // kernel's 64-byte blocks; 1000 of them, so that it takes whole groups
  // of 16 blocks. Each fault replaces the value it is placed at.
  auto aligned = [](const std::vector<std::pair<int, std::string>>& faults) {
    std::string text = "500 1000\n";
    for (int k = 0; k < 1000; k++) {
      std::string value = std::to_string(100 + k * 37 % 401) + " ";
      for (const auto& [at, instead] : faults)
        if (at == k) value = instead;
      text += value;
    }
    return text;
  };
  texts.push_back(aligned({}));
  for (int block : {1, 2, 15}) {
    // At a block's start, right after the space that ends the block
    // before: a leading zero, an empty value, and n + 1.
    texts.push_back(aligned({{16 * block, "0123 "}}));
    texts.push_back(aligned({{16 * block, " 123 "}}));
    texts.push_back(aligned({{16 * block, "501 "}}));
  }
  // n + 1 at each place of the four values converted at once, and in the
  // last pair of a group that a doubt ends after six values.
  for (int k = 0; k < 4; k++) texts.push_back(aligned({{20 + k, "501 "}}));
  for (int k : {4, 5}) texts.push_back(aligned({{k, "501 "}, {6, "x "}}));
  // The faults of a hand-made file, at the end of a large one, where the
  // file's end may fall in a later block than the fault's start.
  for (const char* tail : {"\n", "\r\n", "7\n", "7\r\n", "   ", "  7 "})
    texts.push_back(good + tail);
  texts.push_back(good + std::string(40, ' ') + "7 ");
  texts.push_back("12 3\n3 4 6 7 ");
  texts.push_back("100000 -12000\n" + kMoreThanABlock);
  texts.push_back(std::string(100, '1') + " 3\n3 4 6 ");
  texts.push_back("12 3");
  for (const std::string& text : texts) {
    std::string want;
    use_kernel(Kernel::kPortable);
    int n = check_case_input(text, whole_marks, want);
    use_kernel(GetParam());
    for (size_t block : {kMinCheckBlock, size_t{65}, size_t{100}, size_t{4096}})
      for (size_t read : {size_t{1}, size_t{7}, size_t{1} << 20}) {
        MemoryFile p{text, 0, read};
        std::string problem;
        ASSERT_EQ(
            check_case_input(memory_source(p), block, block_marks, problem), n)
            << "block " << block << " read " << read << ": " << want;
        ASSERT_EQ(problem, want) << "block " << block << " read " << read;
        for (int v = 1; v <= n; v++)
          ASSERT_EQ(blocked_has(block_marks, v), blocked_has(whole_marks, v));
      }
  }
}

// A kernel takes long runs of well-formed values at once and leaves
// anything in doubt to the value-by-value code. Over generated files of
// values of every length, each with one fault placed anywhere, the checker
// accepts exactly what a plain reading accepts and marks the same values.
TEST_P(CheckCaseInput, AgreesWithAPlainReading) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const std::string bytes = " 0123456789x\n-/:";
  for (int round = 0; round < 3000; round++) {
    // Some files of one-digit values, the most a stride can hold, and some
    // long enough to span many of the fast path's groups of strides.
    int n = round % 5 == 0   ? kMaxN
            : round % 7 == 0 ? 1 + static_cast<int>(next(12))
                             : 1 + static_cast<int>(next(kMaxN));
    int count = static_cast<int>(next(round % 10 == 0 ? 3000 : 200));
    std::string text = std::to_string(n) + " " + std::to_string(count) + "\n";
    for (int k = 0; k < count; k++) {
      // Values of 1 to 6 digits alike, where uniform ones would nearly all
      // have 5 or 6.
      int digits = 1 + static_cast<int>(next(6));
      int most =
          std::min(n, digits == 6 ? kMaxN : int(std::pow(10, digits)) - 1);
      text += std::to_string(
                  1 + static_cast<int>(next(static_cast<uint32_t>(most)))) +
              " ";
    }
    if (round % 4 != 0 && text.size() > 8) {
      size_t at = next(static_cast<uint32_t>(text.size()));
      char b = bytes[next(static_cast<uint32_t>(bytes.size()))];
      switch (round % 4) {
        case 1:
          text[at] = b;
          break;
        case 2:
          text.insert(text.begin() + static_cast<long>(at), b);
          break;
        case 3:
          text.erase(at, 1);
          break;
      }
    }
    std::vector<int> values;
    int want = plain_reading(text, values);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::string problem;
    int n_read = check_case_input(text, whole_marks, problem);
    ASSERT_EQ(n_read > 0 ? n_read : 0, want) << text << "\n" << problem;
    if (want > 0) {
      for (int v : values) ASSERT_TRUE(blocked_has(whole_marks, v)) << v;
      int marked = 0;
      for (int v = 1; v <= want; v++) marked += blocked_has(whole_marks, v);
      ASSERT_EQ(marked, static_cast<int>(values.size()));
    }
  }
}

// A value of seven digits is above any n, however it lies against the
// AVX2 kernel's 64-byte strides: alone, in pairs, or whole strides of
// them, where a kernel that read each value by its length cut to six
// digits would see other values, and the file's count would then hold.
// Each file is refused as a plain reading refuses it, after as many good
// values, in the words the portable reader has for it.
TEST_P(CheckCaseInput, RefusesSevenDigitValuesInAnyStride) {
  for (int before = 0; before < 24; before++)
    for (int seven : {1, 2, 3, 8, 9, 16, 40})
      for (int after : {0, 30}) {
        const int n = kMaxN;
        std::string text = std::to_string(n) + " " +
                           std::to_string(before + seven + after) + "\n" +
                           values_text(n, before);
        for (int k = 0; k < seven; k++)
          text += std::to_string(1000000 + k * 1234577 % 9000000) + " ";
        text += values_text(n, after);
        std::vector<int> values;
        ASSERT_EQ(plain_reading(text, values), 0) << text;
        std::string want;
        use_kernel(Kernel::kPortable);
        ASSERT_EQ(check_case_input(text, whole_marks, want), 0) << text;
        use_kernel(GetParam());
        MemoryFile file{text};
        std::string problem;
        long long good = -1;
        ASSERT_EQ(check_case_input(memory_source(file), kCheckBlock,
                                   block_marks, problem, &good),
                  0)
            << text;
        EXPECT_EQ(good, static_cast<long long>(values.size())) << text;
        EXPECT_EQ(problem, want) << text;
      }
}

// Each fault that a hand-made file has is named as it is, by every kernel.
TEST_P(CheckCaseInput, NamesEachFaultAsItIs) {
  use_kernel(GetParam());
  const std::pair<std::string, const char*> rows[] = {
      {"12 -2\n3 4 ", "2 values, the header says -2, which asks for none"},
      {"100000 -12000\n" + kMoreThanABlock,
       "20000 values, the header says -12000, which asks for none"},
      {"100000 -2147483648\r\n" + kMoreThanABlock,
       "20000 values, the header says -2147483648, which asks for none"},
      {"100000 12000\n" + kMoreThanABlock,
       "20000 values, the header says 12000"},
      {"12 03\n3 4 6 ",
       "m is 03, with a leading zero, which \"%d\" never "
       "writes"},
      {"012 3\n3 4 6 ",
       "n is 012, with a leading zero, which \"%d\" never "
       "writes"},
      {"12 -0\n", "m is -0, which \"%d\" never writes"},
      {"",
       "the file is empty, must start with the header \"n m\" and a "
       "line end"},
      {"12 0", "the file is cut short: the header has no line end"},
      {"12  3\n3 4 6 ",
       "the header has 2 spaces between n and m, must be "
       "one"},
      {"12 3 \n3 4 6 ",
       "header is \"12 3 \\n\", must be \"n m\" and a line "
       "end"},
      {"12 3\n3  4 6 ", "the 1st value is followed by 2 spaces, must be one"},
      {"12 3\n3 4    6 ", "the 2nd value is followed by 4 spaces, must be one"},
      {"12 3\n3 4 6    ", "the 3rd value is followed by 4 spaces, must be one"},
      {"12 3\n3 4 6                              ",
       "the 3rd value is followed by more than 24 spaces, must be one"},
      {"12 3\n 3 4 6 ",
       "a space comes before the 1st value, which must start "
       "its line"},
      // What an editor saves, each with the bytes wanted and a command
      // that makes them.
      {"12 3\n3 4 6\n",
       "ends with a line end after its last value, 6; the "
       "generator ends the values with a space and no line "
       "end: the file must end \"6 \", which truncate -s -1 \".3.in\" && "
       "printf ' ' >> \".3.in\" makes"},
      {"12 3\r\n3 4 6\r\n",
       "ends with a line end after its last value, 6; "
       "the generator ends the values with a space and "
       "no line end: the file must end \"6 \", which truncate -s -2 \".3.in\" "
       "&& printf ' ' >> \".3.in\" makes"},
      {"12 3\n3 4 6 \n",
       "ends with a line end after its last value; the "
       "generator ends the values with a space and no line "
       "end: truncate -s -1 \".3.in\" removes it"},
      {"12 3\n3 4 6 \r\n",
       "ends with a line end after its last value; the "
       "generator ends the values with a space and no line "
       "end: truncate -s -2 \".3.in\" removes it"},
      {"12 3\n3 4 6",
       "the last value, 6, has no space after it; the generator ends every "
       "value with one: printf ' ' >> \".3.in\" adds it"},
      // Short of the header's count, it has lost its end.
      {"12 4\n3 4 6",
       "the file is cut short: the 3rd value, 6, has no space "
       "after it"},
      {"12 0\n\n",
       "ends with a line end after the header's; the generator "
       "writes none there"},
      {"12 3\n3 4 6\n7 ",
       "the 3rd value, 6, is followed by \"\\n7 \", must be "
       "one space"},
  };
  for (const auto& [text, said] : rows) {
    std::string problem;
    EXPECT_EQ(check_case_input(text, whole_marks, problem), 0)
        << text.substr(0, 40);
    // A command that mends the file names it, as a shell word.
    EXPECT_EQ(named_in(problem, ".3.in"), said) << text.substr(0, 40);
  }
}

TEST_P(CheckCaseInput, AReadErrorIsNotAVerdict) {
  std::string problem;
  EXPECT_EQ(check_case_input(Source{failing_read, nullptr}, kCheckBlock,
                             block_marks, problem),
            -1);
  EXPECT_EQ(problem, std::strerror(EIO));
}

// The AVX2 count of the draws' text is the count made draw by draw, with
// each digit boundary of x + 1 drawn at every place of a round of the fast
// count and of the draws after the rounds.
TEST(DrawsLengthAvx2, CountsWhatTheDrawsWrite) {
#if !defined(GENERATOR_HAS_AVX2)
  GTEST_SKIP() << "this build has no AVX2 kernel";
#else
  if (!kernel_runs(Kernel::kAvx2))
    GTEST_SKIP() << "this processor cannot run the avx2 kernel";
  for (uint32_t x :
       {0u, 8u, 9u, 10u, 98u, 99u, 998u, 999u, 9998u, 9999u, 10000u, 32767u})
    for (long long place = 0; place < 70; place++) {
      // The state from which draw number place gives x: the generator's
      // step is a map of period 2^32, so 2^32 - k steps undo k.
      Rng start{x << 16 | 12345u};
      rng_skip(start, (uint64_t{1} << 32) - static_cast<uint64_t>(place + 1));
      for (long long draws : {place + 1, place + 2, 64LL, 70LL, 101LL}) {
        Rng rng = start;
        long long want = 0;
        for (long long k = 0; k < draws; k++)
          want += static_cast<long long>(
                      std::to_string(draw_value(rng_next(rng), kMaxN)).size()) +
                  1;
        ASSERT_EQ(draws_length_avx2(start.state, draws), want)
            << "x " << x << " at " << place << " of " << draws;
      }
    }
#endif
}

}  // namespace
