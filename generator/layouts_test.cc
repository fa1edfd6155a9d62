/*
 * Two suites check the layout table from both sides. The first calls the functions of layouts.h
 * with fixed answers; the second reads the README, the manual page and the Windows readme from
 * paths set by macros, and looks in them for what the table says. The documents are taken apart by
 * plain text search, so their headings, markers and some phrases must keep the exact form the
 * tests look for. File names shown in the README and the manual page are compared by shape,
 * through names_file, against what layout_name returns for a sample case.
 */
#include "layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The layouts as the judges name them, in the order the docs list them.
const char* const kJudgesNames[] = {"kattis", "polygon", "hackerrank", "cms",
                                    "plain"};

// The names are spelled out in kJudgesNames instead of being read from the table, so renaming or
// reordering a row fails here.
TEST(Layouts, AreNamedAsTheJudgesAre) {
  std::vector<std::string> names;
  for (const char* name : kJudgesNames) {
    Layout layout;
    ASSERT_TRUE(parse_layout(name, layout)) << name;
    EXPECT_EQ(layout_row(layout).name, std::string(name));
    names.push_back(name);
  }
  // Near misses: a capital, a trailing space, a name with something added and one cut short must
  // all be refused.
  for (const char* other : {"", "Kattis", "kattis ", "plain2", "cm", "zip"}) {
    Layout layout;
    EXPECT_FALSE(parse_layout(other, layout)) << '"' << other << '"';
  }
  EXPECT_EQ(layout_names(false), "kattis, polygon, hackerrank, cms or plain");
  EXPECT_EQ(layout_names(true), "kattis");
}

// The rows cover a number missing, a number with other characters in it, and a wrong prefix or
// suffix. "input." against "input.N" fits prefix and suffix but leaves no digits, so it is not a
// numbered name.
TEST(Layouts, NumberedNamesAreThePatternsWithDigits) {
  struct Row {
    const char* pattern;
    const char* name;
    bool numbered;
  } rows[] = {
      {"inputN.txt", "input007.txt", true},
      {"inputN.txt", "input0.txt", true},
      {"inputN.txt", "input.txt", false},
      {"inputN.txt", "inputx.txt", false},
      {"inputN.txt", "output07.txt", false},
      {"inputN.txt", "input07.tx", false},
      {"input.N", "input.12", true},
      {"input.N", "input.", false},
      {"N", "100", true},
      {"N", "", false},
      {"N", "1a", false},
      {"N.a", "01.a", true},
      {"N.a", "01", false},
      {"N.a", "0x1.a", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(is_numbered_name(r.pattern, r.name), r.numbered)
        << r.pattern << " " << r.name;
}

TEST(Layouts, DirectoriesComeParentsFirst) {
  using Dirs = std::vector<std::string>;
  EXPECT_EQ(layout_directories(Layout::kKattis, false),
            (Dirs{"data", "data/secret"}));
  EXPECT_EQ(layout_directories(Layout::kKattis, true),
            (Dirs{"data", "data/secret", "data/sample"}));
  EXPECT_EQ(layout_directories(Layout::kPolygon, false), (Dirs{"tests"}));
  // These layouts put their files at the top itself, so there is no directory to create.
  for (Layout layout : {Layout::kHackerrank, Layout::kCms, Layout::kPlain})
    EXPECT_EQ(layout_directories(layout, false), Dirs{});
}

TEST(Layouts, FilesAsTheHelpShowsThem) {
  // Entry k belongs to kJudgesNames[k], so both lists must keep the same order. "from" appears
  // only where the least width is above 1, and shows 00 for the layout that counts from 0.
  const char* const want[] = {
      "data/secret/N.in, N.ans", "tests/N, N.a, from 01",
      "inputN.txt, outputN.txt, from 00", "input.N, output.N", "N.in, N.out"};
  for (size_t k = 0; k < std::size(kJudgesNames); k++) {
    Layout layout;
    ASSERT_TRUE(parse_layout(kJudgesNames[k], layout));
    EXPECT_EQ(layout_files(layout_row(layout)), want[k]);
  }
}

// The docs are held to the table: each lists its layouts, in its order,
// with names of the files that the layout gives, and says which take
// samples and where they go.

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that did not open has its fail bit set without end of file, so it is caught here.
  // EXPECT is used because ASSERT cannot appear in a function that returns a value.
  EXPECT_TRUE(in.good() || in.eof()) << path;
  EXPECT_FALSE(text.str().empty()) << path;
  // As a checkout with CR LF line ends has it, too.
  std::string lines = text.str();
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  return lines;
}

// text with every run of white space made one space, so that a phrase is
// found however the lines are wrapped.
std::string one_line(const std::string& text) {
  // White space at the very start becomes one space too, as the test for an empty line lets it in.
  std::string line;
  for (char c : text) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (!space)
      line += c;
    else if (line.empty() || line.back() != ' ')
      line += ' ';
  }
  return line;
}

std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (const LayoutRow& row : kLayoutTable) names.push_back(row.name);
  return names;
}

// Whether name is pattern, a file's name as the docs write it with a run
// of N for the number ("data/secret/NNN.in"), with digits for each run:
// as many as the number has, whatever the docs show.
bool matches(const std::string& pattern, const std::string& name) {
  // at walks name while k walks pattern. For "data/secret/NNN.in" and "data/secret/007.in" the
  // letters match one by one, the three Ns count as one run that takes "007", and ".in" must then
  // use up the rest.
  size_t at = 0;
  for (size_t k = 0; k < pattern.size(); k++) {
    if (pattern[k] != 'N') {
      if (at == name.size() || name[at++] != pattern[k]) return false;
      continue;
    }
    while (k + 1 < pattern.size() && pattern[k + 1] == 'N') k++;
    const size_t start = at;
    while (at < name.size() &&
           std::isdigit(static_cast<unsigned char>(name[at])))
      at++;
    // A run of N must take at least one digit, so "N.in" does not match ".in".
    if (at == start) return false;
  }
  return at == name.size();
}

// Whether pattern names the file the layout gives case 7 of 120.
bool names_file(const std::string& pattern, Layout layout, CaseFile kind) {
  // With 120 cases the number is three wide where the width grows, and two where it is fixed:
  // "data/secret/007.in" for kattis, "tests/07" for polygon, "input006.txt" for hackerrank, which
  // counts from 0.
  return matches(pattern, layout_name(layout, 7, 120, kind, false));
}

// The backquoted words of a README table's cell.
std::vector<std::string> quoted_words(const std::string& cell) {
  std::vector<std::string> words;
  // Backquotes are taken in pairs, the search resuming after each closing one; an opening one
  // without a partner ends the list.
  for (size_t open = cell.find('`'); open != std::string::npos;) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    words.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return words;
}

TEST(LayoutDocs, TheReadmesTableIsTheTables) {
  const std::string readme = read_file(GENERATOR_README_MD);
  // The newline in the search ties the heading to the start of a line, and at + 1 below steps over
  // it.
  const size_t at = readme.find("\n| LAYOUT |");
  ASSERT_NE(at, std::string::npos);
  std::istringstream rows(readme.substr(at + 1));
  std::string line;
  std::getline(rows, line);  // the heading
  std::getline(rows, line);  // |---|
  std::vector<std::string> names;
  // rfind with position 0 tests only the line's start. The first line that does not open with a
  // backquoted name ends the table.
  while (std::getline(rows, line) && line.rfind("| `", 0) == 0) {
    // | `name` | judges | case input | case answer |
    std::vector<std::string> cells;
    // Dropping the leading bar makes cells[0] the name, so the input and answer columns are cells
    // 2 and 3.
    std::istringstream parts(line.substr(1));
    for (std::string cell; std::getline(parts, cell, '|');)
      cells.push_back(cell);
    ASSERT_GE(cells.size(), 4u) << line;
    const std::vector<std::string> name = quoted_words(cells[0]);
    ASSERT_EQ(name.size(), 1u) << line;
    names.push_back(name[0]);
    Layout layout;
    if (!parse_layout(name[0].c_str(), layout)) continue;  // said below
    for (int column : {2, 3}) {
      const CaseFile kind = column == 2 ? CaseFile::kIn : CaseFile::kOut;
      const std::vector<std::string> words = quoted_words(cells[column]);
      ASSERT_FALSE(words.empty()) << line;
      EXPECT_TRUE(names_file(words[0], layout, kind))
          << words[0] << " for " << layout_name(layout, 7, 120, kind, false);
    }
  }
  // Comparing whole lists catches a layout that is missing, unknown, repeated or out of order.
  EXPECT_EQ(names, table_names());
  const std::string text = one_line(readme);
  for (const LayoutRow& row : kLayoutTable)
    if (row.sample_directory != nullptr) {
      // one_line has removed the README's wrapping, so the phrase is sought with single spaces.
      // For kattis it ends in "put the cases LIST in `data/sample/`".
      EXPECT_NE(text.find("`--samples LIST`: with `--export " +
                          std::string(row.name) + "`, put the cases LIST in `" +
                          row.sample_directory + "/`"),
                std::string::npos)
          << row.name;
    }
}

TEST(LayoutDocs, TheManualPagesListIsTheTables) {
  const std::string page = read_file(GENERATOR_MAN_PAGE);
  const size_t from = page.find("\n.It Fl Fl export Ar layout dest\n");
  ASSERT_NE(from, std::string::npos);
  // The search starts at from, so it finds the first list end after the option. The section is
  // assumed to hold no nested list before its own end.
  const size_t to = page.find("\n.El\n", from);
  ASSERT_NE(to, std::string::npos);
  std::istringstream lines(page.substr(from, to - from));
  std::vector<std::string> names;
  std::vector<std::string> files;  // the current layout's .Pa names
  // Checks the layout whose lines have just been gathered, so it runs when the next item starts
  // and once more after the loop. It returns at once when no item has been seen yet, and leaves an
  // unknown name to the comparison of names below. A failed ASSERT in it leaves only the lambda.
  auto held = [&] {
    Layout layout;
    if (names.empty() || !parse_layout(names.back().c_str(), layout)) return;
    ASSERT_GE(files.size(), 2u) << names.back();
    EXPECT_TRUE(names_file(files[0], layout, CaseFile::kIn)) << files[0];
    EXPECT_TRUE(names_file(files[1], layout, CaseFile::kOut)) << files[1];
  };
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string macro, word;
    words >> macro >> word;
    // In ".It Cm kattis" the first two words mark a layout's item and the third is its name. The
    // .Pa names that follow belong to it until the next such item, with the input file expected
    // first and the answer second.
    if (macro == ".It" && word == "Cm") {
      held();
      words >> word;
      names.push_back(word);
      files.clear();
    } else if (macro == ".Pa") {
      files.push_back(word);
    }
  }
  // The last layout has no item after it to set off its check.
  held();
  EXPECT_EQ(names, table_names());
  for (const LayoutRow& row : kLayoutTable)
    if (row.sample_directory != nullptr) {
      // The page's macros stay in the joined text, so the phrase includes them: for kattis it ends
      // in ".Pa data/sample ".
      EXPECT_NE(one_line(page).find(".It Fl Fl samples Ar list With .Fl Fl "
                                    "export Cm " +
                                    std::string(row.name) +
                                    " , put the cases in .Ar list in .Pa " +
                                    row.sample_directory + " "),
                std::string::npos)
          << row.name;
    }
}

TEST(LayoutDocs, TheWindowsReadmeNamesTheTables) {
  const std::string text = one_line(read_file(GENERATOR_WINDOWS_README));
  // The comma at the end keeps a longer list from passing, since the names must stop where the
  // table's do.
  EXPECT_NE(text.find("for a judge: " + layout_names(false) + ","),
            std::string::npos)
      << layout_names(false);
  for (const LayoutRow& row : kLayoutTable)
    if (row.sample_directory != nullptr) {
      // In the Windows user's words: a backslash between folders.
      std::string folder = row.sample_directory;
      // "data/sample" is looked for as "data\sample", and the space after it in the phrase keeps a
      // longer folder name from matching.
      for (char& c : folder)
        if (c == '/') c = '\\';
      EXPECT_NE(
          text.find("with --export " + std::string(row.name) +
                    ", put the cases LIST (1,2 or 1-3) in " + folder + " "),
          std::string::npos)
          << row.name;
    }
}

}  // namespace
