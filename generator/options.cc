/*
 * Turns the command line into an Options or one error message, and builds the help text around the
 * table of export layouts. parse_args goes through the words once, left to right: an option lands
 * in a field of o or in a local flag, and a value it takes moves the index along. Whether the
 * options go together is tested after the last word, so those rules do not depend on their order;
 * the files of --solve, which must follow it, do. The action is chosen at the end, when at most
 * one of --check, --solve and --recipe can still be set.
 */
#include "options.h"

#include <algorithm>
#include <cstring>

#include "input.h"
#include "layouts.h"
#include "platform.h"
#include "quote.h"

// A macro, so that the help can begin with it as one literal.
#define USAGE                                                                 \
  "usage: generator [-v] [--prune] [--sync] [--line-ends lf|crlf] [-C DIR]\n" \
  "                 [--seed N] < batch\n"                                     \
  "       generator [-v] [-C DIR] --check [--seed N < batch]\n"               \
  "       generator [-v] [-C DIR] --export LAYOUT DEST [--samples LIST]\n"    \
  "                 [--keep-bytes] [--seed N < batch]\n"                      \
  "       generator [-v] [-C DIR] --solve FILE...\n"                          \
  "       generator [-v] [-C DIR] --recipe > batch\n"                         \
  "       generator -h | --help | --version\n"

const char kUsage[] = USAGE;

namespace {

// The help up to the layouts --export writes, which the table gives.
const char kHelpHead[] = USAGE
    "\n"
    "Reads the test count T and then T pairs \"n m\" from standard input and\n"
    "writes, for case i, the case input file .i.in (n, m and m blocked\n"
    "values) and the case answer file .i.out (the fewest moves from n to 1,\n"
#ifdef _WIN32
    "or -1) into the folder it is started in, replacing each case's pair of\n"
    "files as a pair. n must lie in 1..100099. One run at a time per\n"
    "folder. The names start with a dot.\n"
#else
    "or -1) into the current directory, replacing each case's pair of files\n"
    "as a pair. n must lie in 1..100099. One run at a time per directory.\n"
    "The names start with a dot: ls -A shows them.\n"
#endif
    "\n"
    "  --seed N         seed the random values with N (0..4294967295)\n"
    "                   instead of the clock, so that the run can be\n"
    "                   repeated exactly\n"
    "  -C DIR, --directory=DIR\n"
#ifdef _WIN32
    "                   work in the folder DIR instead\n"
#else
    "                   work in DIR instead of the current directory\n"
#endif
    "  --prune          after the run, remove the case files numbered\n"
    "                   above T that an earlier, larger batch left\n"
    "  --sync           before exiting 0, make the files durable against a\n"
    "                   power loss\n"
#ifdef _WIN32
    "  --line-ends lf|crlf\n"
    "                   end the files' lines with LF or with CR LF (the\n"
    "                   default here); Kattis, DOMjudge, BAPCtools and\n"
    "                   problemtools want LF\n"
#else
    "  --line-ends lf|crlf\n"
    "                   end the files' lines with LF (the default here) or\n"
    "                   with CR LF, as the Windows build does\n"
#endif
    "  -v, --verbose    say the seed and what was written (with --check:\n"
    "                   each case that holds, and a path of fewest moves\n"
    "                   for its answer) on standard error\n"
    "  --check          check the case files instead: every file well-\n"
    "                   formed, every answer right, no gaps and no\n"
    "                   leftovers of an interrupted run; changes nothing\n"
    "  --check --seed N < batch\n"
    "                   check that the case files are exactly what this\n"
    "                   batch and seed write, and nothing more: the way\n"
    "                   to check a set before shipping it\n"
    "  --recipe         read the batch and the seed back from the case\n"
    "                   files: the batch on standard output, the seed on\n"
    "                   standard error, then the set checked against\n"
    "                   both as --check --seed does\n"
    "  --export LAYOUT DEST\n"
    "                   check the set as --check does (with --seed N <\n"
    "                   batch, as the gate does) and copy it, as read,\n"
    "                   into the new directory DEST named for a judge,\n"
    "                   as the judges' tools want text: LF line ends,\n"
    "                   each file ended by one; DEST must not exist or be\n"
    "                   an empty directory, and nothing is left there\n"
    "                   unless every case holds. LAYOUT is one of these,\n"
    "                   N padded with zeros:\n";

// The help after --samples.
const char kHelpTail[] =
    "  --keep-bytes     with --export, copy each file's bytes exactly as\n"
    "                   the set has them\n"
    "  --solve FILE...  check each hand-made case input file as --check\n"
    "                   does and print its answer as the answer file\n"
    "                   holds it: generator --solve 31.in > 31.out\n"
#ifdef _WIN32
    "  -h, --help, /?   show this help\n"
#else
    "  -h, --help       show this help\n"
#endif
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 on success (with --check: every case holds), 1 for bad\n"
    "input, a failed write, a failing case or another run writing here, 2\n"
#ifdef _WIN32
    "for a bad command line, 130 when interrupted by Ctrl-C or Ctrl-Break\n"
    "and 143 when the console is closed, after finishing or dropping the\n"
    "case in hand.\n"
    "See README.txt beside generator.exe.\n";
#else
    "for a bad command line, 130, 143 or 129 when interrupted by SIGINT,\n"
    "SIGTERM or SIGHUP, after finishing or dropping the case in hand.\n"
    "See generator(1).\n";
#endif
#undef USAGE

}  // namespace

// Goes over the layout table twice: the longest name must be known before the first row can be
// padded. With names of 5 and 8 letters the width is 8, so they get 5 and 2 spaces and the file
// lists start in one column.
std::string help_text() {
  size_t width = 0;
  for (const LayoutRow& row : kLayoutTable)
    width = std::max(width, std::strlen(row.name));
  std::string text = kHelpHead;
  std::string places;
  for (const LayoutRow& row : kLayoutTable) {
    text += "                     " + std::string(row.name) +
            std::string(width + 2 - std::strlen(row.name), ' ') +
            layout_files(row) + "\n";
    // A row with a null sample_directory has no place for samples and adds nothing here; the
    // directories of the others are joined with " or " for the --samples text below.
    if (row.sample_directory != nullptr)
      places +=
          (places.empty() ? "" : " or ") + std::string(row.sample_directory);
  }
  // Built here and not kept in kHelpTail, because the layouts and directories it names come from
  // the table.
  text += "  --samples LIST   with --export " + layout_names(true) +
          ", put the cases LIST (such as\n"
          "                   1,2 or 1-3) in " +
          places + " instead\n";
  return text + kHelpTail;
}

// What a run waiting for a batch typed at a terminal says first.
const char kBatchPrompt[] =
    "generator: type the test count T, then T lines \"n m\"; it goes on "
    "once the T-th is in (Ctrl-C stops it, writing nothing)\n";

namespace {

// Parses a seed: a decimal integer in 0..4294967295, nothing else.
bool parse_seed(const char* text, uint32_t& seed) {
  // Wider than the seed, so that 4294967296 is seen to be too large and refused; cast to 32 bits
  // first, it would pass as 0. The signs are tested apart, which refuses "-0" and "+5" though
  // their values are in range. seed is left as it was on failure.
  long long v;
  if (text[0] == '+' || text[0] == '-' || !parse_integer(text, v) ||
      v > 0xFFFFFFFFLL)
    return false;
  seed = static_cast<uint32_t>(v);
  return true;
}

// Whether arg is the option name, as "NAME VALUE" or "NAME=VALUE"
// (long_form only); sets value, taking the next word in the first form.
bool valued(const char* name, bool long_form, int argc, char** argv, int& i,
            const char*& value) {
  // True with value null means that the option was the last word and has no value: each caller
  // must test for that before it uses value. "--seed=" is different, as it gives an empty string.
  const char* arg = argv[i];
  size_t len = std::strlen(name);
  // Only a prefix is compared, so the character after it decides: "--seeds" passes here for
  // "--seed", but its 's' is neither the end nor '=', and it is refused below.
  if (std::strncmp(arg, name, len) != 0) return false;
  if (arg[len] == '\0') {
    // The next word is taken whatever it looks like: in "--seed --check" the value is "--check",
    // which parse_seed then refuses. Moving i keeps the caller's loop from reading the value as an
    // option.
    value = i + 1 < argc ? argv[++i] : nullptr;
    return true;
  }
  if (long_form && arg[len] == '=') {
    value = arg + len + 1;
    return true;
  }
  return false;
}

}  // namespace

// Expects a fresh o and an empty error. Repeats are recognised by what o already holds, and once
// returns whether error is empty, so an old message would make the first flag fail. On failure o
// may be partly filled.
bool parse_args(int argc, char** argv, Options& o, std::string& error) {
  bool check = false, help = false, version = false, solve = false,
       recipe = false;
  // Spellings that share a flag count as the same option: "-h --help" is refused, with the message
  // naming the second spelling.
  auto once = [&](bool& flag, const std::string& arg) {
    if (flag) error = arg + " given twice";
    flag = true;
    return error.empty();
  };
  auto set_directory = [&](const char* value) {
    // The comma operator stores the message and then yields false, the form used for the errors
    // below as well.
    if (value == nullptr || *value == '\0')
      return error = "-C needs a directory", false;
    // -C and --directory both end here, so one of each is also a repeat. An empty value was
    // refused above, and so a non-null pointer is enough to show that a directory was given.
    if (o.directory != nullptr) return error = "-C given twice", false;
    o.directory = value;
    return true;
  };
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    const char* value = nullptr;
#ifdef _WIN32
    const bool help_word = arg == "--help" || arg == "-h" || arg == "/?";
#else
    const bool help_word = arg == "--help" || arg == "-h";
#endif
    if (help_word) {
      if (!once(help, arg)) return false;
    } else if (arg == "--version") {
      if (!once(version, arg)) return false;
    } else if (arg == "--check") {
      if (!once(check, arg)) return false;
    } else if (arg == "--solve") {
      if (!once(solve, arg)) return false;
    } else if (arg == "--recipe") {
      if (!once(recipe, arg)) return false;
    } else if (solve && !arg.empty() && arg[0] != '-') {
      // Files are taken only once --solve has been seen: in "31.in --solve" the first word is an
      // unknown argument. Options may stand between the files, and a file whose name starts with
      // '-' has to be written as "./-name".
      o.files.push_back(arg);  // after --solve, its files
    } else if (arg == "--export") {
      if (o.export_layout != nullptr)
        return error = "--export given twice", false;
      // Both words must be there before either is taken: "generator --export LAYOUT" has argc 3
      // and i 1, and 3 >= 3 refuses it. They are not looked at as options, so DEST may begin with
      // '-'.
      if (i + 2 >= argc) return error = "--export needs LAYOUT and DEST", false;
      o.export_layout = argv[++i];
      o.export_dest = argv[++i];
      if (!parse_layout(o.export_layout, o.layout))
        return error = "--export's layout is " + quoted_name(o.export_layout) +
                       ", must be " + layout_names(false),
               false;
      if (*o.export_dest == '\0')
        return error = "--export's DEST is empty", false;
    } else if (valued("--samples", true, argc, argv, i, value)) {
      if (value == nullptr) return error = "--samples needs a list", false;
      if (o.samples_given) return error = "--samples given twice", false;
      if (!parse_samples(value, o.samples, error)) return false;
      o.samples_given = true;
    } else if (arg == "--keep-bytes") {
      if (!once(o.keep_bytes, arg)) return false;
    } else if (arg == "--prune") {
      if (!once(o.prune, arg)) return false;
    } else if (arg == "--sync") {
      if (!once(o.sync, arg)) return false;
    } else if (arg == "-v" || arg == "--verbose") {
      if (!once(o.verbose, "-v")) return false;
    } else if (valued("--seed", true, argc, argv, i, value)) {
      if (value == nullptr) return error = "--seed needs a value", false;
      if (o.seeded) return error = "--seed given twice", false;
      if (!parse_seed(value, o.seed)) {
        error = "--seed is " + quoted_name(value) +
                ", must be an integer 0..4294967295";
        return false;
      }
      // A flag of its own, since 0 is both the default of o.seed and a seed that can be asked for.
      o.seeded = true;
    } else if (valued("--line-ends", true, argc, argv, i, value)) {
      if (value == nullptr) return error = "--line-ends needs a value", false;
      // Remembered apart from the value, so that the tests after the loop can refuse the option
      // even where it names the default line end.
      if (!once(o.line_ends_given, "--line-ends")) return false;
      if (!parse_line_end(value, o.line_ends))
        return error = "--line-ends is " + quoted_name(value) +
                       ", must be lf or crlf",
               false;
    } else if (valued("-C", false, argc, argv, i, value) ||
               valued("--directory", true, argc, argv, i, value)) {
      // "-C=DIR" does not match above, as the short form takes no '='. It goes on to the grouped
      // options below, where the directory becomes "=DIR".
      if (!set_directory(value)) return false;
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-') {
      // Short options together, as getopt takes them: -vC DIR, -vCDIR.
      for (size_t k = 1; k < arg.size(); k++) {
        // In "-vCDIR" the v is at k = 1 and the C at k = 2, so the directory starts at argv[i] +
        // 3. In "-vC DIR" nothing follows the C, and the next word is taken.
        const char c = arg[k];
        if (c == 'v') {
          if (!once(o.verbose, "-v")) return false;
        } else if (c == 'h') {
          if (!once(help, "-h")) return false;
        } else if (c == 'C') {
          // Points into argv and not into arg: o.directory keeps the pointer, while arg is a copy
          // that ends with this turn of the loop.
          value = k + 1 < arg.size() ? argv[i] + k + 1
                  : i + 1 < argc     ? argv[++i]
                                     : nullptr;
          if (!set_directory(value)) return false;
          // The rest of the word, if any, was the directory; going on would read its letters as
          // options.
          break;
        } else {
          // The letter as the quoted argument shows it, without quotes.
          const std::string letter = quoted_name(std::string(1, c));
          error = "unknown option -" + letter.substr(1, letter.size() - 2) +
                  " in " + quoted_name(arg);
          return false;
        }
      }
    } else {
      error = "unknown argument " + quoted_name(arg);
      // A batch file named as an argument, as many tools take their input;
      // or the folder to write in, as a tool that writes into one takes it.
      bool exists = false, empty_dir;
      std::string reason;
      // The hint is added only where something of that name exists, so a mistyped option normally
      // gets the plain message. The name is looked up from the current directory, as a -C seen
      // earlier has only been stored.
      if (look_at_entry(argv[i], exists, empty_dir, reason) && exists)
        error += is_directory(argv[i])
                     ? "; the folder to work in is given with -C: -C " +
                           quoted_name(arg)
                     : "; the batch is read from standard input: < " +
                           quoted_name(arg);
      return false;
    }
  }
  if (o.export_layout != nullptr) {
    // Its line ends are the judges' LF, or with --keep-bytes the set's:
    // never chosen.
    const char* other = solve               ? "--solve"
                        : recipe            ? "--recipe"
                        : o.prune           ? "--prune"
                        : o.sync            ? "--sync"
                        : o.line_ends_given ? "--line-ends"
                                            : nullptr;
    // Tested before check is set, so that the message names --export, which was typed, and not
    // --check. With several such options the first in the list above is named.
    if (other != nullptr)
      return error = std::string("--export takes no ") + other, false;
    check = true;  // an export is a check that also writes
  }
  // The null test comes first because o.layout has a default: without --export, the row looked up
  // would be that of a layout nobody chose.
  if (o.samples_given && (o.export_layout == nullptr ||
                          layout_row(o.layout).sample_directory == nullptr))
    return error = o.export_layout == nullptr
                       ? "--samples goes with --export " + layout_names(true)
                       : std::string("--samples: the ") + o.export_layout +
                             " layout has no place for samples; only " +
                             layout_names(true) + " has",
           false;
  if (o.keep_bytes && o.export_layout == nullptr)
    return error = "--keep-bytes goes with --export", false;
  if (check && o.prune) return error = "--check takes no --prune", false;
  // --recipe is missing here because its own test below refuses --sync; --line-ends is refused for
  // all three modes in the next test.
  if ((check || solve) && o.sync)
    return error = std::string(check ? "--check" : "--solve") +
                   " writes nothing: it takes no --sync",
           false;
  if ((check || solve || recipe) && o.line_ends_given)
    return error = std::string(check   ? "--check"
                               : solve ? "--solve"
                                       : "--recipe") +
                   " writes no case files: it takes no --line-ends",
           false;
  // The last arm needs no test: when the four before it are false, only o.seeded can have let the
  // condition through.
  if (recipe && (check || solve || o.prune || o.sync || o.seeded))
    return error = std::string("--recipe takes no ") +
                   (check     ? "--check"
                    : solve   ? "--solve"
                    : o.prune ? "--prune"
                    : o.sync  ? "--sync"
                              : "--seed: it finds the seed"),
           false;
  if (solve) {
    if (check || o.prune || o.seeded)
      return error = std::string("--solve takes no ") + (check     ? "--check"
                                                         : o.prune ? "--prune"
                                                                   : "--seed"),
             false;
    // --solve without files is let through beside --help or --version, since those win below and
    // no file would be read.
    if (o.files.empty() && !help && !version)
      return error = "--solve needs a case input file", false;
  }
  // Help wins over version, and both over the modes, but only on a command line that passed the
  // tests above. The order among check, solve and recipe does not matter, as any two of them were
  // refused. With none of these set, the run generates.
  o.action = help      ? Options::kHelp
             : version ? Options::kVersion
             : check   ? Options::kCheck
             : solve   ? Options::kSolve
             : recipe  ? Options::kRecipe
                       : Options::kGenerate;
  return true;
}
