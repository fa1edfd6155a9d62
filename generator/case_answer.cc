#include "case_answer.h"

#include "case_grammar.h"
#include "quote.h"

bool check_case_answer(std::string_view s, int answer, std::string& problem) {
  std::string want = std::to_string(answer);
  if (answer < 0) {
    if (s == "-1\n" || s == "-1\r\n") return true;
  } else if (s == want) {
    return true;
  }
  size_t pos = 0;
  long long said;
  bool is_number = read_number(s, pos, said);
  const std::string_view number = s.substr(0, pos);
  if (is_number) read_line_end(s, pos);
  if (is_number && pos == s.size() && said != answer) {
    problem = "says " + as_written(number) + ", the answer is " + want;
  } else {
    problem = "is " + quoted(s) + ", must be " +
              (answer < 0 ? "\"-1\" and a line end"
                          : "\"" + want + "\" with no line end");
  }
  return false;
}
