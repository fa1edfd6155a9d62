#include "seed_search.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <thread>

#include "platform.h"
#include "rng.h"

namespace {

constexpr int kDrawRange = kRandMax + 1;

// The inverse of an odd a modulo 2^32, by Newton's iteration: a is its own
// inverse to 3 bits, and each step doubles the bits that are right.
uint32_t inverse_of(uint32_t a) {
  uint32_t x = a;
  for (int k = 0; k < 4; k++) x *= 2 - a * x;  // 6, 12, 24, 48 bits
  return x;
}

// What a draw says about the state it was drawn from: the value less one
// is the draw modulo n, and a draw is less than kDrawRange, so that an n
// above that is as good as kDrawRange.
int said_modulus(const Draw& d) { return std::min(d.n, kDrawRange); }

// One draw to test a state at the pivot against: the state at the draw is
// map applied to it. table, where there is one, says for each draw whether
// it gives the value.
struct Test {
  StateMap map;
  int n;
  int want;  // value - 1
  const uint8_t* table;
};

inline bool passes(const Test& t, uint32_t pivot_state) {
  const int x = rng_draw(t.map.mul * pivot_state + t.map.add);
  return t.table != nullptr ? t.table[x] != 0 : x % t.n == t.want;
}

// The tests that the most states meet first get a table each: the rest
// see few states.
constexpr size_t kTables = 3;

struct Search {
  std::vector<uint32_t> highs;  // bits 16..30 of the pivot's state to try
  StateMap to_seed;             // the pivot's state to the seed
  std::vector<Test> tests;      // the first has a table
  std::vector<std::vector<uint8_t>> tables;
  size_t most;
  uint32_t class_mask;  // the seed's bits 0 to reach
};

// What one thread found: how many classes, and the lowest seed of each of
// the lowest of them.
struct Found {
  uint64_t classes = 0;
  std::vector<uint32_t> lowest;  // up to 2 * most, unsorted
  uint32_t above = UINT32_MAX;   // a seed above this is not kept
  bool out_of_memory = false;    // this thread's search stopped for it

  void keep(const Search& s, uint32_t seed) {
    if (s.most == 0 || seed > above) return;
    lowest.push_back(seed);
    if (s.most < SIZE_MAX / 2 && lowest.size() >= 2 * s.most + 2) trim(s);
  }
  void trim(const Search& s) {
    if (lowest.size() <= s.most) return;
    std::nth_element(lowest.begin(), lowest.begin() + s.most, lowest.end());
    lowest.resize(s.most);
    above = *std::max_element(lowest.begin(), lowest.end());
  }
};

// A state at the pivot that gives every draw: its class's lowest seed is
// the seed it steps back to, without the bits above reach.
inline void note(const Search& s, uint32_t state, Found& f) {
  const uint32_t seed = s.to_seed.mul * state + s.to_seed.add;
  f.classes++;
  f.keep(s, seed & s.class_mask);
}

// The 2^16 states at the pivot with the draw high. The tests with
// tables are made without a branch, each keeping those of the states
// left that pass it, as a fraction 1/n of them pass and a branch would
// be mispredicted often; the few left meet the rest.
void search_high(const Search& s, uint32_t high, Found& f,
                 std::vector<uint16_t>& passed) {
  const uint32_t base = high << 16;
  if (s.tests.empty()) {
    for (uint32_t low = 0; low < 0x10000; low++) note(s, base | low, f);
    return;
  }
  const Test& first = s.tests[0];
  size_t k = 0;
  for (uint32_t low = 0; low < 0x10000; low++) {
    const uint32_t x = rng_draw(first.map.mul * (base | low) + first.map.add);
    passed[k] = static_cast<uint16_t>(low);
    k += first.table[x];
  }
  const size_t tabled = s.tables.size();
  for (size_t t = 1; t < tabled && k > 0; t++) {
    const Test& test = s.tests[t];
    size_t kept = 0;
    for (size_t j = 0; j < k; j++) {
      const uint16_t low = passed[j];
      const uint32_t x = rng_draw(test.map.mul * (base | low) + test.map.add);
      passed[kept] = low;
      kept += test.table[x];
    }
    k = kept;
  }
  for (size_t j = 0; j < k; j++) {
    const uint32_t state = base | passed[j];
    bool all = true;
    for (size_t t = tabled; all && t < s.tests.size(); t++)
      all = passes(s.tests[t], state);
    if (all) note(s, state, f);
  }
}

// Never throws: on a thread of its own a bad_alloc would end the process.
// Memory short stops every thread's search (next taken past the end), and
// the caller throws it once they are joined.
void search_some(const Search& s, std::atomic<size_t>& next, Found& f) {
  try {
    std::vector<uint16_t> passed(0x10000);
    for (size_t k; (k = next.fetch_add(1)) < s.highs.size();)
      search_high(s, s.highs[k], f, passed);
    f.trim(s);
  } catch (const std::bad_alloc&) {
    f.out_of_memory = true;
    next.store(s.highs.size());
  }
}

}  // namespace

StateMap state_map(int64_t delta) {
  const uint64_t steps = delta >= 0 ? static_cast<uint64_t>(delta)
                                    : 0 - static_cast<uint64_t>(delta);
  // The map is affine: where 0 goes is its constant, and where 1 goes
  // less that is its multiplier.
  Rng zero{0}, one{1};
  rng_skip(zero, steps);
  rng_skip(one, steps);
  StateMap forward{one.state - zero.state, zero.state};
  if (delta >= 0) return forward;
  const uint32_t inverse = inverse_of(forward.mul);
  return StateMap{inverse, 0 - inverse * forward.add};
}

uint32_t steps_between(uint32_t from, uint32_t to) {
  // The state's low b bits repeat every 2^b steps and no sooner, so that
  // once t is right modulo 2^b, one of t and t + 2^b is right modulo
  // 2^(b + 1).
  uint32_t t = 0;
  for (int b = 0; b < 32; b++) {
    Rng rng{from};
    rng_skip(rng, t);
    const uint32_t low = static_cast<uint32_t>((uint64_t{2} << b) - 1);
    if ((rng.state & low) != (to & low)) t += uint32_t{1} << b;
  }
  return t;
}

void keep_most_telling(std::vector<Draw>& draws, size_t count) {
  if (draws.size() <= count) return;
  std::stable_sort(draws.begin(), draws.end(),
                   [](const Draw& a, const Draw& b) {
                     const int ra = draw_reach(a.n), rb = draw_reach(b.n);
                     if (ra != rb) return ra > rb;
                     return said_modulus(a) > said_modulus(b);
                   });
  draws.resize(count);
}

int draw_reach(int n) {
  // 2^k: bits 16 to 15 + k of the state. Any other n, or one that the
  // draws' range takes whole, draws on all of bits 16 to 30.
  if (n >= 2 && n < kDrawRange && (n & (n - 1)) == 0) {
    int k = 0;
    while ((1 << k) < n) k++;
    return 15 + k;
  }
  return n >= 2 ? 30 : -1;
}

std::vector<uint32_t> lowest_of_classes(const std::vector<uint32_t>& lows,
                                        int reach, size_t most) {
  std::vector<uint32_t> seeds;
  const uint64_t size = class_size(reach);
  for (uint64_t j = 0; j < size && seeds.size() < most; j++)
    for (size_t k = 0; k < lows.size() && seeds.size() < most; k++)
      seeds.push_back(static_cast<uint32_t>(lows[k] + (j << (reach + 1))));
  return seeds;
}

Seeds find_seeds(const std::vector<Draw>& draws, size_t most,
                 unsigned threads) {
  Seeds seeds;
  std::vector<Draw> told;  // the draws that say something, most first
  for (const Draw& d : draws) {
    if (d.n < 1 || d.value < 1 || d.value > d.n) return seeds;
    if (d.n > 1) told.push_back(d);
  }
  if (told.empty()) {
    seeds.count = kEverySeed;
    seeds.reach = -1;
    seeds.classes.push_back(0);
    seeds.lowest = lowest_of_classes(seeds.classes, -1, most);
    return seeds;
  }
  std::stable_sort(told.begin(), told.end(), [](const Draw& a, const Draw& b) {
    return said_modulus(a) > said_modulus(b);
  });
  const Draw& pivot = told[0];
  Search s;
  s.most = most;
  seeds.reach = 0;
  for (const Draw& d : told)
    seeds.reach = std::max(seeds.reach, draw_reach(d.n));
  // Every n a power of two: the pivot's is the largest, and its draw says
  // the state's bits 16 up to reach, where the bits above may be 0.
  s.class_mask = static_cast<uint32_t>((uint64_t{2} << seeds.reach) - 1);
  const int top = seeds.reach == 30 ? kDrawRange : pivot.n;
  for (int x = pivot.value - 1; x < top; x += pivot.n)
    s.highs.push_back(static_cast<uint32_t>(x));
  const StateMap at_pivot = state_map(static_cast<int64_t>(pivot.step));
  const uint32_t back = inverse_of(at_pivot.mul);
  s.to_seed = StateMap{back, 0 - back * at_pivot.add};
  s.tables.reserve(kTables);
  for (size_t k = 1; k < told.size(); k++) {
    const Draw& d = told[k];
    Test t{state_map(static_cast<int64_t>(d.step - pivot.step)), d.n,
           d.value - 1, nullptr};
    if (s.tables.size() < kTables) {
      // x % d.n == t.want, for each draw x: every d.n-th from t.want.
      std::vector<uint8_t> table(kDrawRange);
      for (int x = t.want; x < kDrawRange; x += d.n) table[x] = 1;
      s.tables.push_back(std::move(table));
      t.table = s.tables.back().data();
    }
    s.tests.push_back(t);
  }

  if (threads == 0) threads = std::max(processor_count(), 1u);
  threads = static_cast<unsigned>(
      std::min<size_t>(threads, std::max<size_t>(s.highs.size() / 4, 1)));
  std::vector<Found> found(threads);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned k = 1; k < threads; k++) {
    try {
      workers.emplace_back(search_some, std::cref(s), std::ref(next),
                           std::ref(found[k]));
    } catch (const std::exception&) {  // no thread, or no memory for one
      break;                           // this thread does the rest
    }
  }
  search_some(s, next, found[0]);
  for (std::thread& w : workers) w.join();
  uint64_t classes = 0;
  for (const Found& f : found)
    if (f.out_of_memory) throw std::bad_alloc();
  for (const Found& f : found) {
    classes += f.classes;
    seeds.classes.insert(seeds.classes.end(), f.lowest.begin(), f.lowest.end());
  }
  std::sort(seeds.classes.begin(), seeds.classes.end());
  if (seeds.classes.size() > most) seeds.classes.resize(most);
  seeds.count = classes * class_size(seeds.reach);
  seeds.lowest = lowest_of_classes(seeds.classes, seeds.reach, most);
  return seeds;
}
