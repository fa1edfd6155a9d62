// generator: writes the test cases of the move-count puzzle. Reads the test
// count and one pair "n m" per case from standard input and writes each
// case's input file .i.in and answer file .i.out into the current directory.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "batch.h"
#include "input.h"

namespace {

const char kUsage[] =
    "usage: generator [--seed N] < batch\n";

const char kHelp[] =
    "usage: generator [--seed N] < batch\n"
    "\n"
    "Reads the test count T and then T pairs \"n m\" from standard input and\n"
    "writes, for case i, the case input file .i.in (n, m and m blocked\n"
    "values) and the case answer file .i.out (the fewest moves from n to 1,\n"
    "or -1) into the current directory, replacing files of those names.\n"
    "n must lie in 1..100099.\n"
    "\n"
    "  --seed N   seed the random values with N (0..4294967295) instead of\n"
    "             the clock, so that a run can be repeated exactly\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 on success, 1 for bad input or a failed write, 2 for a\n"
    "bad command line.\n";

int usage_error(const std::string& what) {
  std::fprintf(stderr, "generator: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// Parses a seed: a decimal integer in 0..4294967295, nothing else.
bool parse_seed(const char* text, uint32_t& seed) {
  long long v;
  if (text[0] == '+' || text[0] == '-' || !parse_integer(text, v) ||
      v > 0xFFFFFFFFLL)
    return false;
  seed = static_cast<uint32_t>(v);
  return true;
}

bool read_all(FILE* fp, std::string& text) {
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  return !std::ferror(fp);
}

}  // namespace

int main(int argc, char** argv) {
  bool seeded = false;
  uint32_t seed = 0;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::puts("generator " GENERATOR_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (std::strcmp(arg, "--seed") == 0 ||
               std::strncmp(arg, "--seed=", 7) == 0) {
      const char* value = arg[6] == '=' ? arg + 7 : (++i < argc ? argv[i] : nullptr);
      if (value == nullptr) return usage_error("--seed needs a value");
      if (seeded) return usage_error("--seed given twice");
      if (!parse_seed(value, seed))
        return usage_error(std::string("--seed is \"") + value +
                           "\", must be an integer 0..4294967295");
      seeded = true;
    } else {
      return usage_error(std::string("unknown argument \"") + arg + "\"");
    }
  }

  std::string text;
  if (!read_all(stdin, text)) {
    std::fprintf(stderr, "generator: standard input: %s\n", std::strerror(errno));
    return 1;
  }
  std::vector<Case> cases;
  std::string error;
  if (!parse_batch(text, cases, error)) {
    std::fprintf(stderr, "generator: %s\n", error.c_str());
    return 1;
  }
  if (!seeded) seed = static_cast<uint32_t>(std::time(nullptr));
  if (!run_batch(cases, seed, error)) {
    std::fprintf(stderr, "generator: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
