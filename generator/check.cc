#include "check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ahead.h"
#include "blocked.h"
#include "out.h"
#include "platform.h"
#include "quote.h"
#include "solver.h"
#include "table.h"

namespace {

// Past the value being looked at, this many bytes are in the buffer unless
// the file ends sooner: enough to tell a well-formed value and to word a bad
// one exactly as if the whole file were there.
constexpr size_t kLookahead = 32;
// A valid header is at most 20 bytes; it is looked for in the first 64.
constexpr size_t kHeaderWindow = 64;

// Reads a decimal integer at pos as the generator's "%d" writes it: an
// optional minus, then digits with no leading zero (and no "-0"). Saturates
// far outside 32 bits. Returns false, pos unchanged, when there is none.
bool number(std::string_view s, size_t& pos, long long& value) {
  size_t i = pos;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) i++;
  size_t start = i;
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (v < (1LL << 40)) v = v * 10 + (s[i] - '0');
    i++;
  }
  size_t digits = i - start;
  if (digits == 0 || (digits > 1 && s[start] == '0') || (negative && v == 0))
    return false;
  value = negative ? -v : v;
  pos = i;
  return true;
}

// A line end at pos, LF or CR LF.
bool line_end(std::string_view s, size_t& pos) {
  if (s.substr(pos, 1) == "\n") {
    pos += 1;
    return true;
  }
  if (s.substr(pos, 2) == "\r\n") {
    pos += 2;
    return true;
  }
  return false;
}

// The common case of a value, digits with no leading zero and then one
// space, is read at a few instructions a byte; anything else returns 0 and
// goes to bad_value to be worded. Both advance p past the space.

// Byte by byte. The text ends in a NUL (std::string keeps one), which
// stops the digit loop.
int well_formed_value(const char*& p) {
  const char* q = p;
  unsigned v = static_cast<unsigned>(*q - '0');
  if (v - 1 >= 9) return 0;
  for (unsigned d; (d = static_cast<unsigned>(*++q - '0')) < 10 && v <= kMaxN;)
    v = v * 10 + d;
  if (*q != ' ' || v > kMaxN) return 0;
  p = q + 1;
  return static_cast<int>(v);
}

// Eight bytes at once, for up to six digits; needs 8 bytes at p. Byte k of
// t is the k-th character minus '0'. A byte is no digit when it lies outside
// 0..9 there, which sets its high bit in t | (t + 0x76...); a borrow or carry
// between bytes only reaches bytes after the first non-digit, which are not
// looked at. The digits, shifted up behind zero bytes, are then combined in
// pairs, fours and eights by the multiplications.
int well_formed_value8(const char*& p) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t x;
  std::memcpy(&x, p, 8);
  const uint64_t t = x - 0x3030303030303030ULL;
  const uint64_t other =
      (t | (t + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
  if (other == 0) return 0;
  const int len = __builtin_ctzll(other) / 8;
  if (len == 0 || len > 6 || p[0] == '0' || p[len] != ' ') return 0;
  uint64_t d = t << (8 * (8 - len));
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFULL;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFULL;
  d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFULL;
  p += len + 1;
  return static_cast<int>(d);
#else
  (void)p;
  return 0;
#endif
}

#if defined(__GNUC__) && defined(__x86_64__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define CHECK_FAST_PATH 1

// The fast path takes the well-formed values at p, a value's start, 64
// bytes at a time, and returns where they stop: at the first value that is
// not well-formed or not in 1..n, or where fewer than 80 bytes are left
// before end, for the value-by-value code to go on from.
//
// The spaces, digits and zeros of a block are found at once as bit masks,
// with SSE2 or, where the processor has it, AVX2. From them comes whatever
// rules out the fast path: a byte that is neither, an empty value, a
// leading zero, a run of 7 digits (which also keeps the lengths within the
// shuffle table). The values ending before the first of those are taken two
// at a time: the 16 bytes from the first are shuffled by the two lengths
// into the two halves of a register, and the digits combined in pairs, fours
// and eights by multiply-adds (SSSE3). A block with a value above n is left
// whole to the value-by-value code.

struct Masks {
  uint64_t spaces, digits, zeros;
};

__attribute__((target("ssse3"))) inline Masks classify_sse(const char* p) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i zero = _mm_set1_epi8('0');
  // '0'..'9' plus 0x50 are the only bytes below -118 as signed bytes.
  const __m128i shift = _mm_set1_epi8(0x50);
  const __m128i below = _mm_set1_epi8(-118);
  Masks m{0, 0, 0};
  for (int k = 0; k < 4; k++) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i s = _mm_cmpeq_epi8(v, space);
    __m128i d = _mm_cmplt_epi8(_mm_add_epi8(v, shift), below);
    __m128i z = _mm_cmpeq_epi8(v, zero);
    m.spaces |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(s))} << 16 * k;
    m.digits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(d))} << 16 * k;
    m.zeros |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(z))} << 16 * k;
  }
  return m;
}

__attribute__((target("avx2"))) inline Masks classify_avx2(const char* p) {
  const __m256i space = _mm256_set1_epi8(' ');
  const __m256i zero = _mm256_set1_epi8('0');
  const __m256i shift = _mm256_set1_epi8(0x50);
  const __m256i below = _mm256_set1_epi8(-118);
  Masks m{0, 0, 0};
  for (int k = 0; k < 2; k++) {
    __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    __m256i s = _mm256_cmpeq_epi8(v, space);
    __m256i d = _mm256_cmpgt_epi8(below, _mm256_add_epi8(v, shift));
    __m256i z = _mm256_cmpeq_epi8(v, zero);
    m.spaces |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(s))}
                << 32 * k;
    m.digits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(d))}
                << 32 * k;
    m.zeros |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(z))}
               << 32 * k;
  }
  return m;
}

// shuffles[a * 8 + b] moves two values of a and b digits, the first at
// byte 0 and the second after its space, to the ends of the two halves of
// a register, with zeros before them: byte j of a half takes the digit
// 8 - j places from the value's end, or 0x80, which clears it.
struct Shuffles {
  alignas(16) uint8_t at[64][16];
  constexpr Shuffles() : at() {
    for (int a = 0; a < 8; a++)
      for (int b = 0; b < 8; b++)
        for (int j = 0; j < 8; j++) {
          at[a * 8 + b][j] =
              static_cast<uint8_t>(j >= 8 - a ? a - 8 + j : 0x80);
          at[a * 8 + b][8 + j] =
              static_cast<uint8_t>(j >= 8 - b ? a + 1 + b - 8 + j : 0x80);
        }
  }
};
constexpr Shuffles shuffles;

// Takes the values of the block at p that m allows. Returns how far they
// reach, or 0 when the block is left to the value-by-value code; sets more
// when the fast path may go on with the next block.
__attribute__((target("ssse3"), always_inline)) inline size_t take_block(
    const char* p, Masks m, int n, uint64_t* bits, long long& count,
    bool& more) {
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i by10 = _mm_set1_epi16(0x010A);         // 10, 1, ... (bytes)
  const __m128i by100 = _mm_set1_epi32(0x00010064);    // 100, 1, ...
  const __m128i by10000 = _mm_set1_epi32(0x00012710);  // 10000, 1, ...
  const __m128i most = _mm_set1_epi32(n);
  const auto* table = reinterpret_cast<const __m128i*>(shuffles.at);
  uint64_t starts = (m.spaces << 1) | 1;
  uint64_t long_run = m.digits & (m.digits >> 1);  // bit i: i, i + 1 digits
  long_run &= long_run >> 2;                       // i to i + 3
  long_run &= long_run >> 3;                       // i to i + 6
  uint64_t doubt =
      ~(m.spaces | m.digits) | (starts & (m.spaces | m.zeros)) | long_run;
  uint64_t spaces = m.spaces & ((doubt & (0 - doubt)) - 1);
  size_t start = 0;  // where the next value starts
  long long taken = 0;
  __m128i above = _mm_setzero_si128();
  while ((spaces & (spaces - 1)) != 0) {
    const size_t e0 = static_cast<unsigned>(__builtin_ctzll(spaces));
    spaces &= spaces - 1;
    const size_t e1 = static_cast<unsigned>(__builtin_ctzll(spaces));
    spaces &= spaces - 1;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start));
    a = _mm_shuffle_epi8(_mm_sub_epi8(a, zero),
                         table[(e0 - start) * 8 + (e1 - e0 - 1)]);
    __m128i fours = _mm_madd_epi16(_mm_maddubs_epi16(a, by10), by100);
    __m128i values = _mm_madd_epi16(_mm_packs_epi32(fours, fours), by10000);
    // A value above n is marked as 0, which is no value, and the block is
    // given up below: the file is rejected, whatever else it marked.
    __m128i high = _mm_cmpgt_epi32(values, most);
    above = _mm_or_si128(above, high);
    values = _mm_andnot_si128(high, values);
    auto v0 = static_cast<uint32_t>(_mm_cvtsi128_si32(values));
    auto v1 =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(values, 1)));
    bits[v0 >> 6] |= uint64_t{1} << (v0 & 63);
    bits[v1 >> 6] |= uint64_t{1} << (v1 & 63);
    taken += 2;
    start = e1 + 1;
  }
  if (_mm_movemask_epi8(above) != 0) {
    more = false;
    return 0;
  }
  count += taken;
  // One value or none is left. Before a doubt the value-by-value code
  // takes it; otherwise the next block starts with it.
  more = doubt == 0 && start != 0;
  return start;
}

__attribute__((target("ssse3"))) const char* well_formed_run_sse(
    const char* p, const char* end, int n, uint64_t* bits, long long& count) {
  bool more = true;
  while (more && end - p >= 80)
    p += take_block(p, classify_sse(p), n, bits, count, more);
  return p;
}

__attribute__((target("avx2,bmi,bmi2"))) const char* well_formed_run_avx2(
    const char* p, const char* end, int n, uint64_t* bits, long long& count) {
  bool more = true;
  while (more && end - p >= 80)
    p += take_block(p, classify_avx2(p), n, bits, count, more);
  return p;
}

using Run = const char* (*)(const char*, const char*, int, uint64_t*,
                            long long&);

// Whether this processor has what a fast path needs.
bool processor_has(FastPath path) {
  static const bool avx2 = __builtin_cpu_supports("avx2") &&
                           __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("bmi2");
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  switch (path) {
    case FastPath::kAvx2:
      return avx2;
    case FastPath::kSsse3:
      return ssse3;
    case FastPath::kNone:
      break;
  }
  return true;
}

FastPath fastest = FastPath::kAvx2;  // the fastest allowed

// The fast path to take, or none: the fastest allowed that this processor
// has.
Run fast_path() {
  if (fastest == FastPath::kAvx2 && processor_has(FastPath::kAvx2))
    return well_formed_run_avx2;
  if (fastest != FastPath::kNone && processor_has(FastPath::kSsse3))
    return well_formed_run_sse;
  return nullptr;
}
#endif

// Words what is wrong with the value at pos, the one after count good ones.
int bad_value(std::string_view s, size_t pos, long long count, long long n,
              std::string& problem) {
  size_t start = pos;
  long long v;
  std::string_view rest = s.substr(start);
  if (rest == "\n" || rest == "\r\n") {
    problem =
        "ends with a line end; the values end with a space and no "
        "line end";
  } else if (!number(s, pos, v)) {
    problem = "value " + std::to_string(count + 1) + " is " + quoted(rest) +
              ", must be a number and one space";
  } else if (v < 1 || v > n) {
    problem =
        "value " + std::to_string(v) + " is outside 1.." + std::to_string(n);
  } else {
    problem = "value " + std::to_string(v) +
              (pos == s.size() ? " ends the file without its space"
                               : " is followed by " + quoted(s.substr(pos)) +
                                     ", must be one space");
  }
  return 0;
}

}  // namespace

bool limit_fast_path(FastPath path) {
#if defined(CHECK_FAST_PATH)
  fastest = path;
  return processor_has(path);
#else
  return path == FastPath::kNone;
#endif
}

// The file is read into a buffer of block bytes plus what was left
// unread of the previous one. Values are taken while at least kLookahead
// bytes follow them or the file has ended; the rest moves to the front and
// the buffer is filled again. The buffer ends in a NUL, which stops the
// byte-by-byte digit loop.
int check_case_input(Source src, size_t block, BlockedSet& blocked,
                     std::string& problem) {
  thread_local std::vector<char> buffer;
  if (block < kMinCheckBlock) block = kMinCheckBlock;
  const size_t cap = block + 2 * kLookahead;
  if (buffer.size() < cap + 1) buffer.resize(cap + 1);
  char* buf = buffer.data();
  size_t len = 0;
  bool eof = false;
  auto fill = [&]() {
    while (!eof && len < cap) {
      long got = src.read(src.ctx, buf + len, cap - len);
      if (got < 0) {
        problem = std::strerror(errno);
        return false;
      }
      if (got == 0) eof = true;
      len += static_cast<size_t>(got);
    }
    buf[len] = '\0';
    return true;
  };
  if (!fill()) return -1;

  std::string_view s(buf, len);
  std::string_view window = s.substr(0, kHeaderWindow);
  size_t pos = 0;
  long long n, m;
  size_t header_end = window.find('\n');
  std::string_view header =
      window.substr(0, header_end == s.npos ? s.npos : header_end + 1);
  if (!number(window, pos, n) || window.substr(pos, 1) != " " ||
      !number(window, ++pos, m) || !line_end(window, pos)) {
    problem =
        "header is " + quoted(header) + ", must be \"n m\" and a line end";
    return 0;
  }
  if (n < 1 || n > kMaxN) {
    problem =
        "n is " + std::to_string(n) + ", must be 1.." + std::to_string(kMaxN);
    return 0;
  }
  if (m < INT_MIN || m > INT_MAX) {
    problem = "m is " + std::to_string(m) + ", must be " +
              std::to_string(INT_MIN) + ".." + std::to_string(INT_MAX);
    return 0;
  }
  blocked_clear(blocked);
#if defined(CHECK_FAST_PATH)
  const Run fast = fast_path();
#endif
  long long count = 0;
  const char* p = buf + pos;
  for (;;) {
    const char* end = buf + len;
    const char* limit = eof ? end : end - kLookahead;
    while (p < limit) {
#if defined(CHECK_FAST_PATH)
      if (fast) {
        p = fast(p, end, static_cast<int>(n), blocked.bits, count);
        if (p >= limit) break;
      }
#endif
      const char* start = p;
      int v = end - p >= 8 ? well_formed_value8(p) : 0;
      if (v == 0) v = well_formed_value(p);
      if (v == 0 || v > n)
        return bad_value(std::string_view(buf, len), start - buf, count, n,
                         problem);
      count++;
      blocked_add(blocked, v);
    }
    if (eof) break;
    len = static_cast<size_t>(end - p);
    std::memmove(buf, p, len);
    p = buf;
    if (!fill()) return -1;
  }
  long long want = m > 0 ? m : 0;
  if (count != want) {
    problem = std::to_string(count) + (count == 1 ? " value" : " values") +
              ", the header says " + std::to_string(want);
    return 0;
  }
  return static_cast<int>(n);
}

namespace {

struct Memory {
  std::string_view text;
  size_t pos;
};

long read_memory(void* ctx, char* buf, size_t size) {
  Memory& mem = *static_cast<Memory*>(ctx);
  size_t n = std::min(size, mem.text.size() - mem.pos);
  std::memcpy(buf, mem.text.data() + mem.pos, n);
  mem.pos += n;
  return static_cast<long>(n);
}

// A file being read, and how many bytes it has given so far.
struct Counted {
  int fd;
  size_t bytes;
};

long read_counted(void* ctx, char* buf, size_t size) {
  Counted& c = *static_cast<Counted*>(ctx);
  long got = read_some(c.fd, buf, size);
  if (got > 0) c.bytes += static_cast<size_t>(got);
  return got;
}

}  // namespace

int check_case_input(std::string_view text, BlockedSet& blocked,
                     std::string& problem) {
  Memory mem{text, 0};
  return check_case_input(Source{read_memory, &mem}, kCheckBlock, blocked,
                          problem);
}

bool check_case_answer(std::string_view s, int answer, std::string& problem) {
  std::string want = std::to_string(answer);
  if (answer < 0) {
    if (s == "-1\n" || s == "-1\r\n") return true;
  } else if (s == want) {
    return true;
  }
  size_t pos = 0;
  long long said;
  bool is_number = number(s, pos, said);
  if (is_number) line_end(s, pos);
  if (is_number && pos == s.size() && said != answer) {
    problem = "says " + std::to_string(said) + ", the answer is " + want;
  } else {
    problem = "is " + quoted(s) + ", must be " +
              (answer < 0 ? "\"-1\" and a line end"
                          : "\"" + want + "\" with no line end");
  }
  return false;
}

namespace {

// What the directory holds of a data set.
struct Listing {
  std::vector<int> cases;  // numbers with an .in or .out file, sorted
  std::vector<int> ins;    // numbers with an .in file, sorted
  std::vector<std::string> leftovers;
};

bool list_cases(Listing& l, std::string& reason) {
  std::vector<std::string> names;
  if (!list_directory(names, reason)) return false;
  for (const std::string& name : names) {
    if (int i = case_number(name, ".in")) {
      l.ins.push_back(i);
      l.cases.push_back(i);
    } else if (int j = case_number(name, ".out")) {
      l.cases.push_back(j);
    } else if (is_temp_name(name)) {
      l.leftovers.push_back(name);
    }
  }
  std::sort(l.ins.begin(), l.ins.end());
  std::sort(l.cases.begin(), l.cases.end());
  l.cases.erase(std::unique(l.cases.begin(), l.cases.end()), l.cases.end());
  std::sort(l.leftovers.begin(), l.leftovers.end());
  return true;
}

// Reads at most size bytes of an answer file: a valid one has a few, and a
// longer one is wrong whatever follows.
long read_head(int fd, char* buf, size_t size) {
  size_t len = 0;
  while (len < size) {
    long got = read_some(fd, buf + len, size - len);
    if (got < 0) return -1;
    if (got == 0) break;
    len += static_cast<size_t>(got);
  }
  return static_cast<long>(len);
}

// An input file this large takes long enough to parse, a quarter of a
// millisecond or more, that reading ahead on other threads pays.
constexpr size_t kLargeInput = 256 * 1024;

// What reading a case's two files found, before its answer is solved.
struct Reading {
  bool ok;
  bool out_of_memory = false;
  std::string bad;      // when not ok, the file that failed
  std::string problem;  // and why
  int n;
  size_t bytes = 0;  // read of the input file
  BlockedSet marks;
  char head[64];  // the first bytes of the answer file
  size_t head_size;
};

// Reads case i, whose input file exists, into r: the input file checked
// and its values marked, then the head of the answer file.
void read_case(int i, Reading& r) {
  char infile[32];
  char outfile[32];
  std::snprintf(infile, sizeof infile, ".%d.in", i);
  std::snprintf(outfile, sizeof outfile, ".%d.out", i);
  r.ok = false;
  r.bytes = 0;
  r.bad = infile;
  int fd;
  if (open_regular(infile, fd, r.problem) != Open::kOk) return;
  Counted in{fd, 0};
  r.n = check_case_input(Source{read_counted, &in}, kCheckBlock, r.marks,
                         r.problem);
  r.bytes = in.bytes;
  close_fd(fd);
  if (r.n <= 0) return;
  r.bad = outfile;
  if (open_regular(outfile, fd, r.problem) != Open::kOk) return;
  long got = read_head(fd, r.head, sizeof r.head);
  int saved = errno;
  close_fd(fd);
  if (got < 0) {
    r.problem = std::strerror(saved);
    return;
  }
  r.head_size = static_cast<size_t>(got);
  r.ok = true;
}

// Whether the case read into r holds: its answer file says the answer
// solved afresh. Otherwise r.bad and r.problem say what fails.
bool judge(Reading& r) {
  if (r.out_of_memory) throw std::bad_alloc();
  if (!r.ok) return false;
  return check_case_answer(std::string_view(r.head, r.head_size),
                           solve(r.n, r.marks), r.problem);
}

}  // namespace

int run_check(FILE* out, FILE* err, bool verbose) {
  std::string reason;
  switch (lock_directory(false, reason)) {
    case Lock::kTaken:
      break;
    case Lock::kBusy:
      std::fputs("generator: another run is writing case files here\n", err);
      return 1;
    case Lock::kFailed:
      std::fprintf(err, "generator: cannot lock the current directory: %s\n",
                   reason.c_str());
      return 1;
  }
  Listing l;
  if (!list_cases(l, reason)) {
    std::fprintf(err, "generator: cannot list the current directory: %s\n",
                 reason.c_str());
    return 1;
  }
  // Reading and parsing the input files is nearly all the work, and the
  // cases are independent: once a large one turns up, worker threads read
  // ahead of the loop below, which solves and reports each case in order.
  // Small files are read in the loop itself, since handing one to another
  // thread costs about as much as reading it.
  unsigned threads = reader_threads(l.ins.size());
  std::vector<Reading> slots(std::max(1u, 2 * threads));
  Ahead ahead(l.ins.size(), slots.size(), [&](size_t k, size_t slot) {
    Reading& r = slots[slot];
    r.out_of_memory = false;
    try {
      read_case(l.ins[k], r);
    } catch (const std::bad_alloc&) {
      r.ok = false;
      r.out_of_memory = true;  // thrown again where it is judged
    }
  });
  if (!l.ins.empty()) {
    // The first input file's size, from the directory, can start them at
    // once.
    std::error_code ec;
    std::string first = "." + std::to_string(l.ins[0]) + ".in";
    if (std::filesystem::file_size(first, ec) >= kLargeInput && !ec)
      ahead.start(threads);
  }
  size_t taken = 0;  // the input files judged so far
  long long failed = 0;
  long long next = 1;  // the first case number not yet looked at
  for (int i : l.cases) {
    if (i > next) {
      // A gap: one line, however many cases it spans.
      if (i - 1 == next)
        std::fprintf(err, "generator: .%lld.in: missing\n", next);
      else
        std::fprintf(err,
                     "generator: .%lld.in to .%d.in: missing, %lld cases\n",
                     next, i - 1, i - next);
      failed += i - next;
    }
    next = static_cast<long long>(i) + 1;
    if (!std::binary_search(l.ins.begin(), l.ins.end(), i)) {
      std::fprintf(err, "generator: .%d.in: missing, but .%d.out is here\n", i,
                   i);
      failed++;
    } else {
      Reading& r = slots[ahead.wait(taken)];
      if (!judge(r)) {
        std::fprintf(err, "generator: %s: %s\n", r.bad.c_str(),
                     r.problem.c_str());
        failed++;
      } else if (verbose) {
        std::fprintf(err, "generator: case %d holds\n", i);
      }
      bool large = r.bytes >= kLargeInput;
      ahead.release(taken++);
      if (large) ahead.start(threads);
    }
  }
  for (const std::string& name : l.leftovers)
    std::fprintf(err, "generator: %s: left over from an interrupted run\n",
                 name.c_str());
  long long checked = next - 1;
  long long leftovers = static_cast<long long>(l.leftovers.size());
  if (checked == 0) {
    std::fputs("generator: no case files here\n", err);
    return 1;
  }
  std::fprintf(out, "%lld %s checked", checked,
               checked == 1 ? "case" : "cases");
  if (failed == 0 && leftovers == 0) {
    std::fputs(", all hold\n", out);
    return 0;
  }
  std::fprintf(out, ", %lld %s", failed, failed == 1 ? "fails" : "fail");
  if (leftovers > 0)
    std::fprintf(out, ", %lld temporary %s left over", leftovers,
                 leftovers == 1 ? "file" : "files");
  std::fputs("\n", out);
  return 1;
}
