#include "case_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An answer file holds the number with no line end, or "-1" and a line end
// (LF, or CR LF from the Windows build); anything else is named.
TEST(CaseAnswer, TakesExactlyWhatTheGeneratorWrites) {
  struct Row {
    const char* text;
    int answer;
    const char* problem;  // empty when the file holds
  } rows[] = {
      {"4", 4, ""},
      {"0", 0, ""},
      {"-1\n", -1, ""},
      {"-1\r\n", -1, ""},
      {"5", 4, "says 5, the answer is 4"},
      {"-1\n", 4, "says -1, the answer is 4"},
      {"4", -1, "says 4, the answer is -1"},
      {"4\n", 4, "is \"4\\n\", must be \"4\" with no line end"},
      {"-1", -1, "is \"-1\", must be \"-1\" and a line end"},
      {"04", 4, "is \"04\", must be \"4\" with no line end"},
      {"", 4, "is \"\", must be \"4\" with no line end"},
      {"4 ", 4, "is \"4 \", must be \"4\" with no line end"},
      {"-0\n", -1, "is \"-0\\n\", must be \"-1\" and a line end"},
  };
  for (const Row& r : rows) {
    std::string problem;
    EXPECT_EQ(check_case_answer(r.text, r.answer, problem), *r.problem == '\0')
        << r.text;
    EXPECT_EQ(problem, r.problem) << r.text;
  }
}

// What a run writes, the check takes, for every answer a case can have
// and either line end.
TEST(CaseAnswer, TakesWhatARunWrites) {
  for (LineEnd e : {LineEnd::kLf, LineEnd::kCrLf}) {
    for (int answer = -1; answer <= 40; answer++) {
      std::string problem;
      EXPECT_TRUE(
          check_case_answer(case_answer_text(answer, e), answer, problem))
          << answer << ": " << problem;
    }
  }
  EXPECT_EQ(case_answer_text(-1, LineEnd::kCrLf), "-1\r\n");
  EXPECT_EQ(case_answer_text(7, LineEnd::kCrLf), "7");
}

}  // namespace
