#include "layouts.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// The layouts as the judges name them, in the order the docs list them.
const char* const kJudgesNames[] = {"kattis", "polygon", "hackerrank", "cms",
                                    "plain"};

TEST(Layouts, AreNamedAsTheJudgesAre) {
  std::vector<std::string> names;
  for (const char* name : kJudgesNames) {
    Layout layout;
    ASSERT_TRUE(parse_layout(name, layout)) << name;
    EXPECT_EQ(layout_row(layout).name, std::string(name));
    names.push_back(name);
  }
  for (const char* other : {"", "Kattis", "kattis ", "plain2", "cm", "zip"}) {
    Layout layout;
    EXPECT_FALSE(parse_layout(other, layout)) << '"' << other << '"';
  }
  EXPECT_EQ(layout_names(false), "kattis, polygon, hackerrank, cms or plain");
  EXPECT_EQ(layout_names(true), "kattis");
}

TEST(Layouts, DirectoriesComeParentsFirst) {
  using Dirs = std::vector<std::string>;
  EXPECT_EQ(layout_directories(Layout::kKattis, false),
            (Dirs{"data", "data/secret"}));
  EXPECT_EQ(layout_directories(Layout::kKattis, true),
            (Dirs{"data", "data/secret", "data/sample"}));
  EXPECT_EQ(layout_directories(Layout::kPolygon, false), (Dirs{"tests"}));
  for (Layout layout : {Layout::kHackerrank, Layout::kCms, Layout::kPlain})
    EXPECT_EQ(layout_directories(layout, false), Dirs{});
}

TEST(Layouts, FilesAsTheHelpShowsThem) {
  const char* const want[] = {
      "data/secret/N.in, N.ans", "tests/N, N.a, from 01",
      "inputN.txt, outputN.txt, from 00", "input.N, output.N", "N.in, N.out"};
  for (size_t k = 0; k < std::size(kJudgesNames); k++) {
    Layout layout;
    ASSERT_TRUE(parse_layout(kJudgesNames[k], layout));
    EXPECT_EQ(layout_files(layout_row(layout)), want[k]);
  }
}

}  // namespace
