#ifndef GENERATOR_TEST_DIR_H_
#define GENERATOR_TEST_DIR_H_

// For the unit tests: a fresh directory of a test's own, which no other
// test, nor another run of the same tests at the same time, can be given.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform.h"

// Creates a new directory under the system's temporary directory, its name
// starting with prefix. On POSIX mkdtemp creates it; Windows has no mkdtemp,
// so names of unique bits are tried until one can be created, which
// create_directory refuses for a name that exists.
inline std::filesystem::path make_test_dir(const std::string& prefix) {
  namespace fs = std::filesystem;
#ifndef _WIN32
  std::string pattern =
      (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
#else
  for (;;) {
    fs::path dir = fs::temp_directory_path() /
                   (prefix + std::to_string(unique_bits() & 0xFFFFFFFFu));
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir;
    if (ec) std::abort();
  }
#endif
}

#endif  // GENERATOR_TEST_DIR_H_
