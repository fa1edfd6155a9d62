// libFuzzer target for the batch reader: any bytes either parse into cases
// within the table's bounds or are rejected with a one-line message, and fed
// in chunks of any size, as a terminal or a pipe hands them over, they give
// exactly what they give fed whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bounds.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Case> cases;
  std::string error;
  bool ok = parse_batch(text, cases, error);
  if (ok) {
    if (!error.empty()) std::abort();
    for (const Case& c : cases)
      if (c.n < 1 || c.n > kMaxN) std::abort();
  } else {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
  }

  // Chunks whose sizes come from the bytes themselves, 1 to 8.
  static BatchReader r;
  std::vector<Case> fed;
  batch_start(r, fed);
  size_t pos = 0;
  while (pos < size && r.state == BatchReader::kReading) {
    size_t chunk = std::min<size_t>(1 + data[pos] % 8, size - pos);
    size_t used = batch_feed(r, text.data() + pos, chunk);
    if (used < chunk && r.state == BatchReader::kReading) std::abort();
    pos += chunk;
  }
  if (r.state == BatchReader::kReading) batch_end(r);
  if ((r.state == BatchReader::kDone) != ok || r.error != error ||
      fed.size() != cases.size())
    std::abort();
  for (size_t k = 0; k < cases.size(); k++)
    if (fed[k].n != cases[k].n || fed[k].m != cases[k].m) std::abort();
  return 0;
}
