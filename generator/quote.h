#ifndef GENERATOR_QUOTE_H_
#define GENERATOR_QUOTE_H_

#include <string>
#include <string_view>

// Text as it goes into a message: in double quotes, the first 24 bytes,
// line ends as \n and \r and other bytes that would not print as \xNN,
// then "..." when there was more.
std::string quoted(std::string_view s);

#endif  // GENERATOR_QUOTE_H_
