#include "quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Quote, ShowsTextAsItStands) {
  EXPECT_EQ(::quoted("12 3\r\n"), "\"12 3\\r\\n\"");
  EXPECT_EQ(::quoted("a\"b\\\t"), "\"a\\x22b\\x5C\\x09\"");
  EXPECT_EQ(::quoted(std::string(30, '7')),
            "\"" + std::string(24, '7') + "\"...");
}

// A name is shown whole; text in any script stands, and every byte that
// could end the line, steer the terminal or is not UTF-8 shows as \xNN.
TEST(Quote, NamesWholeAndHarmless) {
  std::pair<std::string, std::string> rows[] = {
      {"own.in", "\"own.in\""},
#ifdef _WIN32
      {"C:\\data\\set", "\"C:\\data\\set\""},  // the path's own parts
#else
      {"a\\b", "\"a\\x5Cb\""},
#endif
      {std::string(40, 'a'), "\"" + std::string(40, 'a') + "\""},
      {"x\n2 cases checked", "\"x\\n2 cases checked\""},
      {"a\rb", "\"a\\rb\""},
      {"\033]0;t\007\033[2J", "\"\\x1B]0;t\\x07\\x1B[2J\""},
      {"\x7F\t", "\"\\x7F\\x09\""},
      {"\xC2\x9B"
       "2J",
       "\"\\xC2\\x9B2J\""},                                 // C1 CSI, in UTF-8
      {"\xE2\x80\xAEni.txt", "\"\\xE2\\x80\\xAEni.txt\""},  // override
      {"a\xE2\x80\xA8"
       "b",
       "\"a\\xE2\\x80\\xA8b\""},  // line separator
      {"\xFF\xFE", "\"\\xFF\\xFE\""},
      {"\xC3", "\"\\xC3\""},                             // cut short
      {"\xC0\xAF", "\"\\xC0\\xAF\""},                    // overlong "/"
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},           // a surrogate
      {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},  // past U+10FFFF
      {"\xC3\xA9\x80", "\"\xC3\xA9\\x80\""},             // a stray continuation
      {"наборы 日本 \xF0\x9F\x98\x80", "\"наборы 日本 \xF0\x9F\x98\x80\""},
#ifndef _WIN32
      {"\"\\", "\"\\x22\\x5C\""},
#endif
  };
  for (const auto& [name, want] : rows) EXPECT_EQ(quoted_name(name), want);
}

// A number too long for 32 bits is shown as written, not as far as it was
// read: twenty 9s are not "9999999999999".
TEST(Quote, NumbersAsWritten) {
  EXPECT_EQ(as_written("100100"), "100100");
  EXPECT_EQ(as_written("-2147483648"), "-2147483648");
  EXPECT_EQ(as_written("99999999999999999999"), "\"99999999999999999999\"");
  EXPECT_EQ(as_written(std::string(40, '9')),
            "\"" + std::string(24, '9') + "\"...");
}

TEST(Quote, Ordinals) {
  std::pair<long long, const char*> rows[] = {
      {1, "1st"},      {2, "2nd"},     {3, "3rd"},     {4, "4th"},
      {11, "11th"},    {12, "12th"},   {13, "13th"},   {21, "21st"},
      {22, "22nd"},    {101, "101st"}, {111, "111th"}, {112, "112th"},
      {1000, "1000th"}};
  for (const auto& [k, want] : rows) EXPECT_EQ(ordinal(k), want);
}

}  // namespace
