#include "quote.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Each mark that reorders the text around it, isolates, embeddings and
// overrides alike, shows as its bytes: on a terminal that applies them,
// "\u2067exe.\u2069txt" would read as "txt.exe". The characters beside
// them in the table print as they are.
TEST(Quote, NamesKeepTheirOrder) {
  auto utf8 = [](char32_t cp) {
    return std::string{static_cast<char>(0xE0 | cp >> 12),
                       static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
  };
  for (char32_t cp : {0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E,
                      0x2066, 0x2067, 0x2068, 0x2069}) {
    std::string want = "\"a";
    for (char c : utf8(cp)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      want += hex;
    }
    EXPECT_EQ(quoted_name("a" + utf8(cp) + "b"), want + "b\"")
        << std::hex << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x2010, 0x202F, 0x2065, 0x206A, 0x2070})
    EXPECT_EQ(quoted_name("a" + utf8(cp) + "b"), "\"a" + utf8(cp) + "b\"")
        << std::hex << static_cast<unsigned>(cp);
  // U+061C, the Arabic letter mark, is two bytes.
  EXPECT_EQ(quoted_name("\xD8\x9C"), "\"\\xD8\\x9C\"");
}

// A name in a command that a message gives: the word a POSIX shell takes
// for that name (./ before a leading "-", for the command's sake), read
// back by sh itself where there is one; none for a name that would not
// show on one line.
TEST(Quote, ShellWords) {
  std::pair<std::string, std::string> rows[] = {
      {".3.in", "\".3.in\""},
      {"my case.in", "\"my case.in\""},
      {"it's.in", "\"it's.in\""},
      {"-x.in", "\"./-x.in\""},
      {"set/-x.in", "\"set/-x.in\""},
      {"a$b`c`", "'a$b`c`'"},
      {"a'$b", "'a'\\''$b'"},
      {"a\"b", "'a\"b'"},
      {"a\\b!", "'a\\b!'"},
      {"наборы.in", "\"наборы.in\""},
      {"", ""},
      {"x\ny", ""},
      {"x\x1f", ""},
      {"\xE2\x80\xAEni.txt", ""},
      {"\xFF", ""},
  };
  for (const auto& [name, want] : rows) {
    EXPECT_EQ(shell_word(name), want) << name;
#ifndef _WIN32
    if (want.empty()) continue;
    FILE* sh = popen(("printf '%s' " + want).c_str(), "r");
    ASSERT_NE(sh, nullptr);
    std::string got;
    for (int c; (c = std::fgetc(sh)) != EOF;) got += static_cast<char>(c);
    EXPECT_EQ(pclose(sh), 0) << want;
    EXPECT_EQ(got, name[0] == '-' ? "./" + name : name) << want;
#endif
  }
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

TEST(Quote, Counted) {
  struct Row {
    long long n;
    const char* want;
  } rows[] = {{0, "0 cases"},
              {1, "1 case"},
              {2, "2 cases"},
              {-1, "-1 cases"},
              {11, "11 cases"},
              {21, "21 cases"},
              {4294967297LL, "4294967297 cases"}};
  for (const Row& r : rows) EXPECT_EQ(counted(r.n, "case", "cases"), r.want);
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
