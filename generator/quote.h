#ifndef GENERATOR_QUOTE_H_
#define GENERATOR_QUOTE_H_

#include <string>
#include <string_view>

// Text as it goes into a message: in double quotes, the first 24 bytes,
// line ends as \n and \r and other bytes that would not print as \xNN,
// then "..." when there was more.
std::string quoted(std::string_view s);

// A name as it goes into a message, one found in a directory or given on
// the command line: in double quotes and whole, so that it names the one
// file. Characters in valid UTF-8 stand as they are, so that a name in any
// script shows as written; a control byte, a byte of invalid UTF-8, a C1
// control, a line or paragraph separator and a mark that reorders text
// show as \xNN, so that no name can forge a line, move the cursor or
// reach the terminal as anything but text.
std::string quoted_name(std::string_view name);

// A name as a POSIX shell word, for a command that a message gives: as
// quoted_name shows it where that is the same word to a shell (the tool's
// own case names, ".3.in"), else in single quotes, its own as '\''; a
// relative name that starts with "-" after "./", which a command would
// take for an option. Empty where quoted_name shows a byte of it as \xNN:
// no word both names such a file and keeps the message one line.
std::string shell_word(std::string_view name);

// A number's text as it goes into a message: as it stands, or quoted (and
// cut) when it is too long for any 32-bit integer, so that a message never
// shows a value other than the one written.
std::string as_written(std::string_view number);

// "1 case", "2 cases", "0 cases": n and the word for one or for many.
std::string counted(long long n, const char* one, const char* many);

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st", ...
std::string ordinal(long long k);

#endif  // GENERATOR_QUOTE_H_
