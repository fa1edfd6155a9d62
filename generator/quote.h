#ifndef GENERATOR_QUOTE_H_
#define GENERATOR_QUOTE_H_

#include <string>
#include <string_view>

// Text as it goes into a message: in double quotes, the first 24 bytes,
// line ends as \n and \r and other bytes that would not print as \xNN,
// then "..." when there was more.
std::string quoted(std::string_view s);

// A number's text as it goes into a message: as it stands, or quoted (and
// cut) when it is too long for any 32-bit integer, so that a message never
// shows a value other than the one written.
std::string as_written(std::string_view number);

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st", ...
std::string ordinal(long long k);

#endif  // GENERATOR_QUOTE_H_
