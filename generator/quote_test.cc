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
