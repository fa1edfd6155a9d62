#include "package.h"

#include <gtest/gtest.h>

namespace {

// Which entries of a package's folder a new export replaces: the files it
// writes there, by any count (so any width of number); every other entry
// is the setter's and is kept.
TEST(PackageEntries, AreTheExportsFilesAlone) {
  struct Row {
    Layout layout;
    const char* relative;  // inside data/ or tests/
    bool exports;
  } rows[] = {
      {Layout::kKattis, "secret/01.in", true},
      {Layout::kKattis, "secret/1.ans", true},
      {Layout::kKattis, "secret/00123.ans", true},
      {Layout::kKattis, "sample/2.in", true},
      {Layout::kKattis, "sample/02.ans", true},
      {Layout::kKattis, "secret/01.out", false},
      {Layout::kKattis, "secret/x1.in", false},
      {Layout::kKattis, "secret/.in", false},
      {Layout::kKattis, "secret/01.in.bak", false},
      {Layout::kKattis, "secret/sub/01.in", false},
      {Layout::kKattis, "secret/testdata.yaml", false},
      {Layout::kKattis, "01.in", false},
      {Layout::kKattis, "other/01.in", false},
      {Layout::kKattis, "secret", false},
      {Layout::kPolygon, "01", true},
      {Layout::kPolygon, "100", true},
      {Layout::kPolygon, "01.a", true},
      {Layout::kPolygon, "7.a", true},
      {Layout::kPolygon, ".a", false},
      {Layout::kPolygon, "01.in", false},
      {Layout::kPolygon, "01.ans", false},
      {Layout::kPolygon, "1a", false},
      {Layout::kPolygon, "sub/01", false},
      {Layout::kPolygon, "01.desc", false},
      {Layout::kPolygon, "", false},
      // The others have no package, and so nothing in one to replace.
      {Layout::kHackerrank, "input00.txt", false},
      {Layout::kCms, "input.1", false},
      {Layout::kPlain, "1.in", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(is_export_entry(r.layout, r.relative), r.exports)
        << static_cast<int>(r.layout) << " " << r.relative;
}

}  // namespace
