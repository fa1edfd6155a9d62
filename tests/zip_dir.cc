// zip_dir: for the zip tests, writes an archive of files in a directory
// through the tool's own zip writer, so that readers the project did not
// write can read it back.
//
//   zip_dir TOP OUT THREADS [MAX32 MAX16] < NAMES
//
// NAMES, one a line, are the entries, relative to TOP; OUT must not exist.
// MAX32 and MAX16 lower where zip64 fields start. Says the writer's error
// and exits with status 1 where it fails.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"
#include "zip_writer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = command_line(argc, argv);
  if (args.size() != 4 && args.size() != 6) {
    std::fputs("usage: zip_dir TOP OUT THREADS [MAX32 MAX16] < NAMES\n",
               stderr);
    return 2;
  }
  ZipLimits limits;
  if (args.size() == 6) {
    limits.max32 = std::strtoull(args[4].c_str(), nullptr, 10);
    limits.max16 = std::strtoull(args[5].c_str(), nullptr, 10);
  }
  std::vector<std::string> names;
  std::string text, line;
  char buf[65536];
  for (long n; (n = read_some(0, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  for (char c : text) {
    if (c == '\n') {
      names.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) names.push_back(line);
  const int out = create_new_binary(args[2].c_str());
  if (out < 0) {
    put_text(stderr,
             "zip_dir: " + args[2] + ": " + failure_reason(errno) + "\n");
    return 1;
  }
  std::string error;
  const bool ok = write_zip(args[1], names, out,
                            static_cast<unsigned>(std::atoi(args[3].c_str())),
                            error, limits);
  if (!close_written(out) && ok) {
    put_text(stderr,
             "zip_dir: " + args[2] + ": " + failure_reason(errno) + "\n");
    return 1;
  }
  if (!ok) {
    put_text(stderr, "zip_dir: " + error + "\n");
    return 1;
  }
  return 0;
}
