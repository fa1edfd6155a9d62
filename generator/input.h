#ifndef GENERATOR_INPUT_H_
#define GENERATOR_INPUT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct Case {
  int n;
  int m;
};

// The longest token a batch may hold; any valid number is far shorter.
constexpr size_t kMaxToken = 64;

// Reads a batch as a stream: the test count T, then T pairs "n m", all
// whitespace-separated decimal integers with an optional sign. n must lie in
// 1..kMaxN, T and m anywhere in the signed 32-bit range; T <= 0 means no
// cases. The reader is fed the input in chunks of any size, keeps only the
// token in hand, and is done as soon as the T-th pair's last token ends, so
// nothing after it needs to be read. A UTF-8 byte-order mark at the start is
// skipped; UTF-16 is rejected. On a bad or short input it fails with error
// set to a one-line description naming the field and what was allowed.
struct BatchReader {
  enum State { kReading, kDone, kFailed };
  State state = kReading;
  std::string error;
  bool bad_token = false;  // failed on a token: not a number, or out of range
  std::vector<Case>* cases = nullptr;

  // internal
  long long offset = 0;   // bytes seen so far
  unsigned char mark[2];  // the first bytes, while they may be a mark
  int marked = 0;
  char token[kMaxToken];
  size_t len = 0;
  int field = 0;  // 0: the test count, 1: n, 2: m
  int t = 0;
  long long case_no = 0;
  Case current{};
};

// Starts reading a batch into cases, which it clears.
void batch_start(BatchReader& r, std::vector<Case>& cases);

// Feeds the next size bytes of input. Returns how many it used: all of them
// unless the batch is done or has failed before their end.
size_t batch_feed(BatchReader& r, const char* data, size_t size);

// Tells the reader that the input has ended.
void batch_end(BatchReader& r);

// How far read_batch reads past the T-th pair.
enum class BatchRead {
  // A run's: no further than the batch, as head -n reads. What one read
  // brought past the T-th pair is handed back where fd can seek, so that
  // its offset is right after the pair and the rest of its line; on a pipe
  // it is gone. goes_on tells whether any of it is more than white space,
  // which on a pipe depends on what had arrived.
  kUpToTheBatch,
  // For whatever checks a set against its batch (the gate, an export, a
  // recipe): on to the end of the input, or to the first byte past the
  // T-th pair that is more than white space, so that goes_on tells whether
  // the batch goes on however the text arrives. At a terminal, as a run
  // reads: the setter sees what was typed, and goes on once the T-th pair
  // is in.
  kWholeInput,
};

// Reads a batch from the file descriptor fd (standard input: 0), as how
// says. At a terminal, a line with a bad token is said on standard error
// and dropped, to be typed again; from a file or a pipe it ends the read.
// Returns false with error set on a bad or short batch, a failed read or too
// little memory, and as soon as a read ends with a stop asked for (see
// catch_interrupts), however much text is waiting.
bool read_batch(int fd, std::vector<Case>& cases, std::string& error,
                bool& goes_on, BatchRead how = BatchRead::kUpToTheBatch);

// Whether fd is a regular file whose text from its offset on is exactly one
// batch: a test count of 1 or more, its pairs, then nothing but white
// space. The file is read without moving its offset, so that it is left as
// it was for whatever reads it next; anything but a regular file (a pipe, a
// terminal) is not read at all: false.
bool file_holds_batch(int fd);

// What is said of a batch that goes on past its count cases, which were
// done ("written", "checked"): a setter may have added cases and not
// raised T. One line, with its line end.
std::string batch_goes_on(size_t count, const char* done);

// Reads a batch from text, as if it were the whole input.
bool parse_batch(std::string_view text, std::vector<Case>& cases,
                 std::string& error);

// Parses a whole decimal integer, optional sign then digits, into a 64-bit
// value, saturating far outside the 32-bit range so that range checks still
// see it as too large. Returns false when text is not of that form.
bool parse_integer(std::string_view text, long long& value);

#endif  // GENERATOR_INPUT_H_
