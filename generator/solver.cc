#include "solver.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The moves of the puzzle come from each value's odd divisors, found by
// factoring with the smallest prime factor of every value, sieved once per
// run. That costs a little per visited value and no table of moves.
int prepared = 0;  // the tables cover 1..prepared
std::vector<int> least_prime;

// Fewest moves from x to 1 with nothing blocked. Blocking only removes
// moves, so this never exceeds the true distance, and it falls by at most
// one along a move: the search below uses it to aim at 1.
std::vector<int> h;

// Search state, kept between cases. A value's g counts only when its seen
// mark equals the case's stamp, so no case clears these tables.
std::vector<int> g;
std::vector<uint32_t> seen;
std::vector<uint32_t> done;
uint32_t stamp = 0;

// Open values by their estimate g + h, one stack per estimate, kept as
// linked entries of one pool. The pool is large enough for every move of
// every value, but only what a search uses is ever touched.
std::vector<int> head;
std::unique_ptr<int[]> pool_value;
std::unique_ptr<int[]> pool_next;

void sieve(int n) {
  least_prime.assign(n + 1, 0);
  for (int p = 2; p <= n; p++) {
    if (least_prime[p] != 0) continue;
    for (int x = p; x <= n; x += p)
      if (least_prime[x] == 0) least_prime[x] = p;
  }
}

// Calls visit(x / d) for every odd divisor d >= 3 of x with x / d >= 2.
template <class Visit>
void for_each_quotient(int x, Visit visit) {
  int odd = x;
  while (odd % 2 == 0) odd /= 2;
  int divisors[kMaxDivisors];
  int count = 1;
  divisors[0] = 1;
  while (odd > 1) {
    int p = least_prime[odd];
    int before = count;
    for (int power = 1; odd % p == 0;) {
      odd /= p;
      power *= p;
      for (int k = 0; k < before; k++) divisors[count++] = divisors[k] * power;
    }
  }
  for (int k = 1; k < count; k++)  // divisors[0] is 1
    if (divisors[k] != x) visit(x / divisors[k]);
}

// Values in increasing order: when x comes up, every move into it from a
// smaller value (x - 1, and x / d) has been offered, so h[x] is final, and
// it is offered in turn to x + 1 and to x * d for each odd d >= 3.
void build_estimates(int n) {
  h.assign(n + 1, 0);
  for (int x = 2; x <= n; x++) h[x] = x - 1;
  for (int x = 2; x <= n; x++) {
    if (x < n && h[x] + 1 < h[x + 1]) h[x + 1] = h[x] + 1;
    for (long long y = 3LL * x; y <= n; y += 2LL * x)
      if (h[x] + 1 < h[y]) h[y] = h[x] + 1;
  }
}

void new_stamp() {
  if (++stamp == 0) {  // wrapped: old marks could match again
    std::fill(seen.begin(), seen.end(), 0);
    std::fill(done.begin(), done.end(), 0);
    stamp = 1;
  }
}

}  // namespace

void solver_prepare(int max_n) {
  if (max_n <= prepared) return;
  sieve(max_n);
  build_estimates(max_n);
  g.assign(max_n + 1, 0);
  seen.assign(max_n + 1, 0);
  done.assign(max_n + 1, 0);
  stamp = 0;
  // An estimate is at most (n - 1) + max h; every move of every value
  // pushes at most one entry.
  head.assign(2 * static_cast<size_t>(max_n) + 2, -1);
  size_t moves = max_n;  // the moves x - 1, then the divisions
  for (int d = 3; 2 * d <= max_n; d += 2) moves += max_n / d - 1;
  pool_value.reset(new int[moves + 1]);
  pool_next.reset(new int[moves + 1]);
  prepared = max_n;
}

// A* search from n towards 2, the only value with a move to 1, guided by
// the unblocked distance h. h is consistent, so the first time a value is
// taken from the lowest stack its g is final, and when 2 comes off, g + 1
// is the answer. Each stack is last-in first-out, which follows one path
// deep while the estimate holds: with few blocked values the search walks
// nearly straight to 1. An unreachable case ends when no value is open,
// having visited only what n can reach.
int solve(int n, const BlockedSet& b) {
  // Growing at least twofold keeps the rebuilds of a run with ever larger
  // cases to a few, costing at most twice one build for the largest n.
  if (n > prepared) solver_prepare(std::max(n, std::min(kMaxN, 2 * prepared)));
  if (blocked_has(b, n)) return -1;
  if (n == 1) return 0;
  if (n == 2) return 1;              // 1 counts as reached even when blocked
  if (blocked_has(b, 2)) return -1;  // every path to 1 passes 2

  new_stamp();
  int top = 0;
  const int low = h[n];
  int high = low;
  auto open = [&](int y, int gy) {
    if (blocked_has(b, y)) return;
    if (seen[y] == stamp && g[y] <= gy) return;
    seen[y] = stamp;
    g[y] = gy;
    int fy = gy + h[y];
    pool_value[top] = y;
    pool_next[top] = head[fy];
    head[fy] = top++;
    high = std::max(high, fy);
  };

  open(n, 0);
  int answer = -1;
  for (int f = low; f <= high && answer < 0; f++) {
    while (head[f] >= 0) {
      int x = pool_value[head[f]];
      head[f] = pool_next[head[f]];
      if (done[x] == stamp) continue;  // reached again, more cheaply
      done[x] = stamp;
      if (x == 2) {
        answer = g[x] + 1;
        break;
      }
      int gy = g[x] + 1;
      if (x - 1 >= 2) open(x - 1, gy);
      for_each_quotient(x, [&](int q) { open(q, gy); });
    }
  }
  for (int f = low; f <= high; f++) head[f] = -1;
  return answer;
}
