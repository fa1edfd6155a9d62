#include "input_validator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

const std::string_view kCarried(kInputValidator, kInputValidatorSize);

// The program carries the file's bytes exactly: a build that embedded
// them wrongly, or an old copy, would give the judges another validator
// than the one the tests run.
TEST(InputValidator, CarriesTheFileExactly) {
  std::ifstream file(GENERATOR_INPUT_VALIDATOR_PY, std::ios::binary);
  ASSERT_TRUE(file) << GENERATOR_INPUT_VALIDATOR_PY;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(bytes.str(), kCarried);
  EXPECT_EQ(kInputValidator[kInputValidatorSize], '\0');
}

// The judges' tools tell a Python 3 validator by its first line, and a
// CR there (a checkout that turned its line ends into CR LF) would make
// the system look for "python3\r".
TEST(InputValidator, IsPython3WithLfLineEnds) {
  EXPECT_EQ(kCarried.substr(0, 23), "#!/usr/bin/env python3\n");
  EXPECT_EQ(kCarried.find('\r'), std::string_view::npos);
  EXPECT_EQ(kCarried.back(), '\n');
}

}  // namespace
