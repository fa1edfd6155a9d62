#include "line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr LineEnd L = LineEnd::kLf;
constexpr LineEnd R = LineEnd::kCrLf;

TEST(LineEnds, ParsesOnlyTheTwoNames) {
  LineEnd e = L;
  EXPECT_TRUE(parse_line_end("crlf", e));
  EXPECT_EQ(e, R);
  EXPECT_TRUE(parse_line_end("lf", e));
  EXPECT_EQ(e, L);
  for (const char* bad : {"", "LF", "CRLF", "cr", "crlf ", "lf\n", "native"})
    EXPECT_FALSE(parse_line_end(bad, e)) << bad;
}

// The first line's end, wherever the read that brought it ends.
TEST(LineEnds, FindsTheFirstLineEnd) {
  struct Row {
    const char* text;
    bool has;
    LineEnd e;
  } rows[] = {
      {"12 3\n3 4 6 ", true, L},
      {"12 3\r\n3 4 6 ", true, R},
      {"-1\n", true, L},
      {"-1\r\n", true, R},
      {"4", false, L},
      {"", false, L},
      {"\n", true, L},
      {"\r\n", true, R},
      {"12 3\n\r\n", true, L},
      {"12\r 3\n", true, L},
      {"100099 -2147483648\r\n", true, R},
  };
  for (const Row& r : rows) {
    LineEnd e = r.e == L ? R : L;
    EXPECT_EQ(first_line_end(r.text, e), r.has) << r.text;
    if (r.has) {
      EXPECT_EQ(e, r.e) << r.text;
    }
  }
}

// Each case as its input's line end, then its answer's: '-' for none.
std::string runs_of(const std::vector<const char*>& cases, bool& mixed,
                    int first = 1) {
  LineEndRuns runs;
  int i = first;
  for (const char* c : cases) {
    CaseLineEnds ends;
    ends.input = c[0] == 'R' ? R : L;
    ends.answer_has = c[1] != '-';
    ends.answer = c[1] == 'R' ? R : L;
    runs.add(i++, ends);
  }
  mixed = runs.mixed();
  return runs.said();
}

TEST(LineEnds, NamesTheRunsOfASetThatMixesThem) {
  struct Row {
    std::vector<const char*> cases;
    bool mixed;
    const char* said;
  } rows[] = {
      {{}, false, ""},
      {{"L-", "LL", "L-"}, false, "cases 1 to 3 end their lines with LF"},
      {{"R-", "RR"}, false, "cases 1 and 2 end their lines with CR LF"},
      {{"L-", "L-", "R-", "RR"},
       true,
       "cases 1 and 2 end their lines with LF, cases 3 and 4 with CR LF"},
      {{"R-", "L-"}, true, "case 1 ends its lines with CR LF, case 2 with LF"},
      // An answer without a line end is alike with either kind.
      {{"L-", "R-", "R-", "L-"},
       true,
       "case 1 ends its lines with LF, cases 2 and 3 with CR LF, case 4 with "
       "LF"},
      // A case whose two files differ mixes them alone.
      {{"LR"},
       true,
       "case 1 ends its lines with LF in its input file and CR LF in its "
       "answer file"},
      {{"RL", "RL", "R-"},
       true,
       "cases 1 and 2 end their lines with CR LF in their input files and LF "
       "in their answer files, case 3 with CR LF"},
      {{"L-", "LR", "L-"},
       true,
       "case 1 ends its lines with LF, case 2 with LF in its input file and "
       "CR LF in its answer file, case 3 with LF"},
      // The first runs are named, the rest counted, up to the last case.
      {{"L-", "R-", "L-", "R-", "L-"},
       true,
       "case 1 ends its lines with LF, case 2 with CR LF, case 3 with LF, "
       "case 4 with CR LF, and 1 more run of cases alike up to case 5"},
      {{"L-", "R-", "L-", "R-", "R-", "L-", "L-", "R-"},
       true,
       "case 1 ends its lines with LF, case 2 with CR LF, case 3 with LF, "
       "cases 4 and 5 with CR LF, and 2 more runs of cases alike up to case "
       "8"},
  };
  for (const Row& r : rows) {
    bool mixed = !r.mixed;
    EXPECT_EQ(runs_of(r.cases, mixed), r.said);
    EXPECT_EQ(mixed, r.mixed) << r.said;
  }
}

// The numbers are the cases', which need not follow on: a failing case
// between two runs carries no kind.
TEST(LineEnds, NamesTheCasesGiven) {
  LineEndRuns runs;
  CaseLineEnds lf, crlf;
  crlf.input = R;
  runs.add(2, lf);
  runs.add(5, lf);
  runs.add(9, crlf);
  runs.add(10, crlf);
  runs.add(30, crlf);
  EXPECT_TRUE(runs.mixed());
  EXPECT_EQ(runs.said(),
            "cases 2 and 5 end their lines with LF, cases 9 to 30 with CR LF");
}

}  // namespace
