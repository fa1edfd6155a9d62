// hold_lock: for the integrity tests, takes a directory's lock as a run
// ("run") or a check ("check") takes it, through the tool's own code, says
// what came of it on standard output, and holds what it took until its
// standard input ends; "try" takes it as a run and lets go at once, to see
// whether someone else holds it.
//
//   hold_lock run|check|try DIR
//
// Says "taken", "busy" (a run holds it), "checking" (checks hold it) or
// "failed: REASON".

#include <cstdio>
#include <string>
#include <vector>

#include "platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = command_line(argc, argv);
  if (args.size() != 3 ||
      (args[1] != "run" && args[1] != "check" && args[1] != "try")) {
    std::fputs("usage: hold_lock run|check|try DIR\n", stderr);
    return 2;
  }
  std::string reason;
  if (!change_directory(args[2].c_str(), reason)) {
    put_text(stderr, "hold_lock: " + args[2] + ": " + reason + "\n");
    return 1;
  }
  Lock lock = lock_directory(args[1] != "check", reason);
  const char* said = lock == Lock::kTaken      ? "taken"
                     : lock == Lock::kBusy     ? "busy"
                     : lock == Lock::kChecking ? "checking"
                                               : "failed: ";
  std::printf("%s%s\n", said, lock == Lock::kFailed ? reason.c_str() : "");
  std::fflush(stdout);
  if (lock == Lock::kTaken && args[1] != "try") {
    char buf[256];
    while (read_some(0, buf, sizeof buf) > 0) {
    }
  }
  return 0;
}
