// generator: writes the test cases of the move-count puzzle. Reads the test
// count and one pair "n m" per case from standard input and writes each
// case's input file .i.in and answer file .i.out into the current directory.
// With --check, checks such a data set instead.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "batch.h"
#include "check.h"
#include "input.h"
#include "out.h"
#include "platform.h"

namespace {

const char kUsage[] =
    "usage: generator [--seed N] < batch\n"
    "       generator --check\n";

const char kHelp[] =
    "usage: generator [--seed N] < batch\n"
    "       generator --check\n"
    "\n"
    "Reads the test count T and then T pairs \"n m\" from standard input and\n"
    "writes, for case i, the case input file .i.in (n, m and m blocked\n"
    "values) and the case answer file .i.out (the fewest moves from n to 1,\n"
    "or -1) into the current directory, replacing each case's pair of files\n"
    "as a pair. n must lie in 1..100099. One run at a time per directory.\n"
    "\n"
    "  --seed N   seed the random values with N (0..4294967295) instead of\n"
    "             the clock, so that a run can be repeated exactly\n"
    "  --check    check the case files in the current directory instead:\n"
    "             every file well-formed, every answer right, no gaps and\n"
    "             no leftovers of an interrupted run; reports each failing\n"
    "             case and changes nothing\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 on success (with --check: every case holds), 1 for bad\n"
    "input, a failed write, a failing case or another run writing here, 2\n"
    "for a bad command line, 130 or 143 when interrupted by SIGINT or\n"
    "SIGTERM, after finishing or dropping the case in hand.\n";

struct Options {
  enum { kGenerate, kCheck, kHelp, kVersion } action = kGenerate;
  bool seeded = false;
  uint32_t seed = 0;
};

// Parses a seed: a decimal integer in 0..4294967295, nothing else.
bool parse_seed(const char* text, uint32_t& seed) {
  long long v;
  if (text[0] == '+' || text[0] == '-' || !parse_integer(text, v) ||
      v > 0xFFFFFFFFLL)
    return false;
  seed = static_cast<uint32_t>(v);
  return true;
}

// Returns false with error set on a bad command line. The whole line is
// checked before any of it is acted on, so "--help --bogus" is refused too.
bool parse_args(int argc, char** argv, Options& o, std::string& error) {
  bool check = false, help = false, version = false;
  auto once = [&](bool& flag, const std::string& arg) {
    if (flag) error = arg + " given twice";
    flag = true;
    return error.empty();
  };
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help") {
      if (!once(help, arg)) return false;
    } else if (arg == "--version") {
      if (!once(version, arg)) return false;
    } else if (arg == "--check") {
      if (!once(check, arg)) return false;
    } else if (arg == "--seed" || arg.rfind("--seed=", 0) == 0) {
      const char* value = arg.size() > 6 ? argv[i] + 7
                          : i + 1 < argc ? argv[++i]
                                         : nullptr;
      if (value == nullptr) return error = "--seed needs a value", false;
      if (o.seeded) return error = "--seed given twice", false;
      if (!parse_seed(value, o.seed)) {
        error = std::string("--seed is \"") + value +
                "\", must be an integer 0..4294967295";
        return false;
      }
      o.seeded = true;
    } else {
      error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (check && o.seeded) return error = "--check takes no --seed", false;
  o.action = help      ? Options::kHelp
             : version ? Options::kVersion
             : check   ? Options::kCheck
                       : Options::kGenerate;
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "generator: %s\n", message.c_str());
  return 1;
}

// Takes the directory's lock first, so that a second run fails at once,
// then reads and checks the whole batch before it touches any file.
int generate(const Options& o) {
  std::string error;
  switch (lock_directory(true, error)) {
    case Lock::kTaken:
      break;
    case Lock::kBusy:
      return fail("another run is writing case files here");
    case Lock::kFailed:
      return fail("cannot lock the current directory: " + error);
  }
  std::vector<Case> cases;
  if (!read_batch(0, cases, error)) return fail(error);
  uint32_t seed = o.seeded ? o.seed : static_cast<uint32_t>(std::time(nullptr));
  catch_interrupts();
  if (!remove_leftovers(error)) return fail(error);
  int status = run_batch(cases, seed, error);
  if (status != 0) std::fprintf(stderr, "generator: %s\n", error.c_str());
  return status;
}

// Output to a terminal or pipe that cannot be written is a failure too.
int finish_stdout() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

int run(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse_args(argc, argv, o, error)) {
    std::fprintf(stderr, "generator: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  switch (o.action) {
    case Options::kHelp:
      std::fputs(kHelp, stdout);
      return finish_stdout();
    case Options::kVersion:
      std::puts("generator " GENERATOR_VERSION);
      return finish_stdout();
    case Options::kCheck: {
      int status = run_check(stdout, stderr);
      return finish_stdout() != 0 ? 1 : status;
    }
    case Options::kGenerate:
      break;
  }
  return generate(o);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
