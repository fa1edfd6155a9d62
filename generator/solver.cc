#include "solver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The moves of the puzzle, once per run. For x, quot[qstart[x] ..
// qstart[x + 1]) are the values x / d for the odd divisors d >= 3 of x with
// x / d >= 2; the other move, x - 1, needs no table.
int prepared = 0;  // the tables cover 1..prepared
std::vector<int> qstart;
std::vector<int> quot;

// Fewest moves from x to 1 with nothing blocked. Blocking only removes
// moves, so this never exceeds the true distance, and it changes by at most
// one along a move: the search below uses it to aim at 1.
std::vector<int> h;

// Search state, kept between cases. A value's g counts only when its seen
// mark equals the case's stamp, so no case clears these tables.
std::vector<int> g;
std::vector<uint32_t> seen;
std::vector<uint32_t> done;
uint32_t stamp = 0;

// Open values by their estimate g + h, one stack per estimate, kept as
// linked entries of one pool.
std::vector<int> head;
std::vector<int> pool_value;
std::vector<int> pool_next;

void build_moves(int n) {
  qstart.assign(n + 2, 0);
  for (int d = 3; 2 * d <= n; d += 2)
    for (int x = 2 * d; x <= n; x += d) qstart[x + 1]++;
  for (int x = 1; x <= n; x++) qstart[x + 1] += qstart[x];
  quot.resize(qstart[n + 1]);
  std::vector<int> fill(qstart.begin(), qstart.end() - 1);
  for (int d = 3; 2 * d <= n; d += 2)
    for (int x = 2 * d, q = 2; x <= n; x += d, q++) quot[fill[x]++] = q;
}

void build_estimates(int n) {
  h.assign(n + 1, 0);
  for (int x = 2; x <= n; x++) {
    int best = h[x - 1];
    for (int k = qstart[x]; k < qstart[x + 1]; k++)
      best = std::min(best, h[quot[k]]);
    h[x] = best + 1;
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
  build_moves(max_n);
  build_estimates(max_n);
  g.assign(max_n + 1, 0);
  seen.assign(max_n + 1, 0);
  done.assign(max_n + 1, 0);
  stamp = 0;
  // An estimate is at most (n - 1) + max h; every move of every value
  // pushes at most one entry.
  head.assign(2 * static_cast<size_t>(max_n) + 2, -1);
  pool_value.resize(quot.size() + max_n + 1);
  pool_next.resize(pool_value.size());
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
  if (blocked_has(b, n)) return -1;
  if (n == 1) return 0;
  if (n == 2) return 1;  // 1 counts as reached even when blocked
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
      for (int k = qstart[x]; k < qstart[x + 1]; k++) open(quot[k], gy);
    }
  }
  for (int f = low; f <= high; f++) head[f] = -1;
  return answer;
}
