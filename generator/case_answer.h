#ifndef GENERATOR_CASE_ANSWER_H_
#define GENERATOR_CASE_ANSWER_H_

#include <string>
#include <string_view>

#include "line_ends.h"

// The bytes of a case answer file: the answer with no line end, or "-1"
// and the line end e when 1 cannot be reached.
std::string case_answer_text(int answer, LineEnd e = LineEnd::kLf);

// Whether text, the bytes of a case answer file, is the answer (-1 for
// none) as case_answer_text gives it, its line end LF or CR LF. Otherwise sets
// problem to one line saying what the file says instead.
bool check_case_answer(std::string_view text, int answer, std::string& problem);

#endif  // GENERATOR_CASE_ANSWER_H_
