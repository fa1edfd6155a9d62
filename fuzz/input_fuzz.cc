// libFuzzer target for the batch reader: any bytes either parse into cases
// within the table's bounds or are rejected with a one-line message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Case> cases;
  std::string error;
  if (parse_batch(text, cases, error)) {
    if (!error.empty()) std::abort();
    for (const Case& c : cases)
      if (c.n < 1 || c.n > kMaxN) std::abort();
  } else {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
