/*
 * Scans the directory once and keeps the first exported name it meets as the example; once that is
 * set, later names are not tested, and without one the hint is left out.
 */
#include "no_cases.h"

#include "case_names.h"
#include "platform.h"
#include "quote.h"

std::string no_case_files_said() {
  std::string example;
  std::string reason;
  list_directory(
      [&](const char* name) {
        if (example.empty() && is_export_name(name)) example = name;
      },
      reason);
  std::string said = "generator: no case files in " + directory_said();
  if (!example.empty())
    said += "; it holds " + quoted_name(example) +
            ", an exported name: a set's case files are the hidden .1.in "
            "and .1.out, in the folder the export was made from";
  return said + "\n";
}
