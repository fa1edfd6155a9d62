#ifndef GENERATOR_CASE_ANSWER_H_
#define GENERATOR_CASE_ANSWER_H_

#include <string>
#include <string_view>

// The bytes of a case answer file: the answer with no line end, or "-1"
// and a line end when 1 cannot be reached. Written in text mode on
// Windows, whose runtime turns that "\n" into CR LF.
std::string case_answer_text(int answer);

// Whether text, the bytes of a case answer file, is the answer (-1 for
// none) as case_answer_text gives it, its line end LF or CR LF. Otherwise sets
// problem to one line saying what the file says instead.
bool check_case_answer(std::string_view text, int answer, std::string& problem);

#endif  // GENERATOR_CASE_ANSWER_H_
