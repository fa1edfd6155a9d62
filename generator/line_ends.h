#ifndef GENERATOR_LINE_ENDS_H_
#define GENERATOR_LINE_ENDS_H_

// The line ends of case files: the kind a run writes, and the kinds a set
// has. A case file has at most two: its input file's header, and an answer
// file of "-1".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class LineEnd { kLf, kCrLf };

// Each platform's own, as a run writes without --line-ends: a Windows
// console program's text files end their lines with CR LF.
#ifdef _WIN32
constexpr LineEnd kNativeLineEnd = LineEnd::kCrLf;
#else
constexpr LineEnd kNativeLineEnd = LineEnd::kLf;
#endif

// "\n" or "\r\n".
std::string_view line_end_text(LineEnd e);

// Reads --line-ends's value: "lf" or "crlf", nothing else.
bool parse_line_end(std::string_view text, LineEnd& e);

// The line end of the first line of text, and whether it has one: CR LF
// where its first LF follows a CR.
bool first_line_end(std::string_view text, LineEnd& e);

// The line ends of one case that holds: its header's, and its answer's
// where the answer has one.
struct CaseLineEnds {
  LineEnd input = LineEnd::kLf;
  bool answer_has = false;
  LineEnd answer = LineEnd::kLf;
};

// The cases' line ends, given in case order, kept as runs of cases whose
// line ends are alike, to name a set that mixes them. Only the first few
// runs are kept: a set whose line ends change at every case is named by
// those and a count.
class LineEndRuns {
 public:
  void add(int i, const CaseLineEnds& ends);
  // Whether the cases have more than one kind of line end between them,
  // in one case or across them.
  bool mixed() const;
  // The runs, such as "cases 1 to 12 end their lines with LF, cases 13 to
  // 30 with CR LF".
  std::string said() const;

  static constexpr size_t kRunsNamed = 4;

 private:
  // What a case's lines end with: one kind, or its input file's and its
  // answer file's differing.
  enum Kind { kLf, kCrLf, kLfThenCrLf, kCrLfThenLf };
  struct Run {
    int first, last;
    int cases;  // of the numbers first..last, those that hold
    Kind kind;
  };
  std::vector<Run> runs_;  // the first kRunsNamed + 1 at most
  long long count_ = 0;    // of all the runs
  int last_case_ = 0;
  Kind last_kind_ = kLf;
};

#endif  // GENERATOR_LINE_ENDS_H_
