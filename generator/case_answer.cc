/*
 * Builds an answer file's text and checks a file by comparing it with that text under both line
 * ends; the file is parsed just to word the message when neither matches.
 */
#include "case_answer.h"

#include "case_grammar.h"
#include "quote.h"

std::string case_answer_text(int answer, LineEnd e) {
  return answer < 0 ? "-1" + std::string(line_end_text(e))
                    : std::to_string(answer);
}

bool check_case_answer(std::string_view s, int answer, std::string& problem) {
  if (s == case_answer_text(answer, LineEnd::kLf) ||
      s == case_answer_text(answer, LineEnd::kCrLf))
    return true;
  const std::string want = std::to_string(answer);
  size_t pos = 0;
  long long said;
  bool is_number = read_number(s, pos, said);
  // Taken before the line end is read, so the message shows the number alone.
  const std::string_view number = s.substr(0, pos);
  if (is_number) read_line_end(s, pos);
  // "4\n" for answer 4 has the right value, so its form is reported instead.
  if (is_number && pos == s.size() && said != answer) {
    problem = "says " + as_written(number) + ", the answer is " + want;
  } else {
    problem = "is " + quoted(s) + ", must be " +
              (answer < 0 ? "\"-1\" and a line end"
                          : "\"" + want + "\" with no line end");
  }
  return false;
}
