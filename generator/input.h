#ifndef GENERATOR_INPUT_H_
#define GENERATOR_INPUT_H_

#include <string>
#include <string_view>
#include <vector>

struct Case {
  int n;
  int m;
};

// Reads a batch: the test count T, then T pairs "n m", all whitespace-
// separated decimal integers with an optional sign. n must lie in 1..kMaxN,
// T and m anywhere in the signed 32-bit range; T <= 0 means no cases. Text
// after the T-th pair is ignored. On a bad or short input, returns false and
// sets error to a one-line description naming the field and what was allowed.
bool parse_batch(std::string_view text, std::vector<Case>& cases,
                 std::string& error);

// Parses a whole decimal integer, optional sign then digits, into a 64-bit
// value, saturating far outside the 32-bit range so that range checks still
// see it as too large. Returns false when text is not of that form.
bool parse_integer(std::string_view text, long long& value);

#endif  // GENERATOR_INPUT_H_
