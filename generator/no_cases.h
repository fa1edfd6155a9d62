#ifndef GENERATOR_NO_CASES_H_
#define GENERATOR_NO_CASES_H_

#include <string>

// What --check and --recipe say of a directory that holds no case files,
// one line with its line end: the directory named, and where it holds the
// visible names an export writes ("01.in", "tests", "input00.txt"), that a
// set's own files are the hidden ".1.in" and ".1.out", for a setter who
// points the check at an export instead of the set.
std::string no_case_files_said();

#endif  // GENERATOR_NO_CASES_H_
