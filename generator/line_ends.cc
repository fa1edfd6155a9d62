/*
 * Converts line ends to and from text, detects the kind a text's first line has, and words a
 * summary of the kinds across a set of cases. LineEndRuns takes cases one at a time through add,
 * which folds neighbours of the same kind into one run; mixed and said report on what was added so
 * far.
 */
#include "line_ends.h"

#include "quote.h"

std::string_view line_end_text(LineEnd e) {
  return e == LineEnd::kCrLf ? "\r\n" : "\n";
}

bool parse_line_end(std::string_view text, LineEnd& e) {
  if (text == "lf") {
    e = LineEnd::kLf;
  } else if (text == "crlf") {
    e = LineEnd::kCrLf;
  } else {
    return false;
  }
  return true;
}

bool first_line_end(std::string_view text, LineEnd& e) {
  const size_t lf = text.find('\n');
  if (lf == text.npos) return false;
  e = lf > 0 && text[lf - 1] == '\r' ? LineEnd::kCrLf : LineEnd::kLf;
  return true;
}

void LineEndRuns::add(int i, const CaseLineEnds& ends) {
  const bool crlf = ends.input == LineEnd::kCrLf;
  Kind kind = crlf ? kCrLf : kLf;
  // An answer without a line end cannot differ, so such a case keeps its input's kind.
  if (ends.answer_has && ends.answer != ends.input)
    kind = crlf ? kCrLfThenLf : kLfThenCrLf;
  if (count_ > 0 && kind == last_kind_) {
    // Equality means the current run is the last one stored. Once more than kRunsNamed have begun,
    // back() is an older run that must not be stretched.
    if (runs_.size() == static_cast<size_t>(count_)) {
      runs_.back().last = i;
      runs_.back().cases++;
    }
  } else {
    count_++;
    if (runs_.size() < kRunsNamed) runs_.push_back({i, i, 1, kind});
  }
  last_case_ = i;
  last_kind_ = kind;
}

bool LineEndRuns::mixed() const {
  return count_ > 1 || (count_ == 1 && (last_kind_ == kLfThenCrLf ||
                                        last_kind_ == kCrLfThenLf));
}

std::string LineEndRuns::said() const {
  std::string s;
  for (const Run& r : runs_) {
    const bool one = r.first == r.last;
    if (!s.empty()) s += ", ";
    // Cases 2 and 5 alone give "cases 2 and 5"; 9, 10 and 30 give "cases 9 to 30".
    s += one ? "case " + std::to_string(r.first)
             : "cases " + std::to_string(r.first) +
                   (r.cases == 2 ? " and " : " to ") + std::to_string(r.last);
    if (&r == &runs_.front()) s += one ? " ends its lines" : " end their lines";
    s += " with ";
    const char* its = one ? "its" : "their";
    const char* file = one ? " file" : " files";
    switch (r.kind) {
      case kLf:
        s += "LF";
        break;
      case kCrLf:
        s += "CR LF";
        break;
      case kLfThenCrLf:
      case kCrLfThenLf: {
        const bool lf_first = r.kind == kLfThenCrLf;
        s += std::string(lf_first ? "LF" : "CR LF") + " in " + its + " input" +
             file + " and " + (lf_first ? "CR LF" : "LF") + " in " + its +
             " answer" + file;
        break;
      }
    }
  }
  // Five runs with four stored leave 1 to mention.
  const long long more = count_ - static_cast<long long>(runs_.size());
  if (more > 0)
    s += ", and " + counted(more, "more run", "more runs") +
         " of cases alike up to case " + std::to_string(last_case_);
  return s;
}
