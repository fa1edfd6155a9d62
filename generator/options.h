#ifndef GENERATOR_OPTIONS_H_
#define GENERATOR_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "layouts.h"
#include "line_ends.h"

// What the command line asks for.
struct Options {
  enum Action { kGenerate, kCheck, kSolve, kRecipe, kHelp, kVersion };
  Action action = kGenerate;
  bool seeded = false;
  uint32_t seed = 0;
  const char* directory = nullptr;  // -C DIR
  bool verbose = false;
  bool prune = false;
  bool sync = false;             // make the set durable before exiting 0
  bool line_ends_given = false;  // --line-ends
  LineEnd line_ends = kNativeLineEnd;
  std::vector<std::string> files;       // --solve's
  const char* export_layout = nullptr;  // --export LAYOUT DEST
  Layout layout = Layout::kPlain;       // LAYOUT, where given
  const char* export_dest = nullptr;
  bool samples_given = false;     // --samples LIST
  std::vector<CaseSpan> samples;  // LIST
  bool keep_bytes = false;        // --keep-bytes
};

extern const char kUsage[];
// What --help shows: the usage, then each option.
std::string help_text();
extern const char kBatchPrompt[];

// Parses the whole command line before any of it is acted on, so that
// "--help --bogus" is refused too. Returns false with error set on a bad
// command line.
bool parse_args(int argc, char** argv, Options& o, std::string& error);

#endif  // GENERATOR_OPTIONS_H_
