// Both solvers on the same cases. After the usual table, prints how many
// times faster the fast solver is on each set of cases.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "blocked.h"
#include "case_values.h"
#include "memo.h"
#include "solver.h"

namespace {

struct BenchCase {
  int n;
  std::vector<int> blocked;
};

BlockedSet blocked;

// Cases as the generator makes them: n and m drawn by the given rule, the
// blocked list from the runtime's generator.
template <class Draw>
std::vector<BenchCase> generated(int count, uint32_t seed, Draw draw) {
  std::mt19937 pick(seed);
  Rng rng;
  rng_seed(rng, seed);
  std::vector<BenchCase> cases;
  for (int k = 0; k < count; k++) {
    auto [n, m] = draw(pick);
    BenchCase c{n, {}};
    case_values_each({n, m}, rng, [&](int v) { c.blocked.push_back(v); });
    cases.push_back(c);
  }
  return cases;
}

using Pick = std::mt19937;
int uniform(Pick& p, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(p);
}

const std::map<std::string, std::vector<BenchCase>>& sets() {
  static const auto* all = new std::map<std::string, std::vector<BenchCase>>{
      // n near the top of the table, few blocked values.
      {"large",
       generated(
           30, 1,
           [](Pick& p) {
             return std::pair{uniform(p, 100000, kMaxN), uniform(p, 0, 5)};
           })},
      // Any n, m from negative to n.
      {"mixed", generated(60, 2,
                          [](Pick& p) {
                            int n = uniform(p, 1, kMaxN);
                            return std::pair{n, uniform(p, -10, n)};
                          })},
      // Most small values blocked, 2 left open.
      {"dense",
       [] {
         std::mt19937 pick(3);
         std::vector<BenchCase> cases;
         for (int k = 0; k < 20; k++) {
           BenchCase c{uniform(pick, 90000, kMaxN), {}};
           for (int v = 3; v < c.n; v++)
             if (uniform(pick, 0, 99) < 60 && v < 32769) c.blocked.push_back(v);
           cases.push_back(c);
         }
         return cases;
       }()},
      // Every value from 3 up to the largest random value blocked, as a
      // huge m can leave them, but 2 open: the only ways down are the
      // moves from 2d to 2 for odd d above 16384.
      {"walled",
       [] {
         std::vector<BenchCase> cases;
         for (int n = kMaxN; n > kMaxN - 10; n--) {
           BenchCase c{n, {}};
           for (int v = 3; v <= kRandMax + 1; v++) c.blocked.push_back(v);
           cases.push_back(c);
         }
         return cases;
       }()},
  };
  return *all;
}

template <int (*Solve)(int, const BlockedSet&)>
void BM_Solve(benchmark::State& state, const std::string& set) {
  const auto& cases = sets().at(set);
  for (auto _ : state) {
    for (const BenchCase& c : cases) {
      blocked_clear(blocked);
      for (int v : c.blocked) blocked_add(blocked, v);
      benchmark::DoNotOptimize(Solve(c.n, blocked));
    }
  }
  state.counters["cases"] = static_cast<double>(cases.size());
  state.SetItemsProcessed(state.iterations() * cases.size());
}

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [name, cases] : sets()) {
    benchmark::RegisterBenchmark(("memo/" + name).c_str(),
                                 BM_Solve<memo_answer>, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("fast/" + name).c_str(), BM_Solve<solve>,
                                 name)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [name, cases] : sets()) {
    auto memo = reporter.seconds.find("memo/" + name);
    auto fast = reporter.seconds.find("fast/" + name);
    if (memo != reporter.seconds.end() && fast != reporter.seconds.end())
      std::printf(
          "%-6s fast solver is %.0f times faster than the memoised one\n",
          name.c_str(), memo->second / fast->second);
  }
  benchmark::Shutdown();
  return 0;
}
