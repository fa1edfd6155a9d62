#include "solver.h"

#include <cstdint>
#include <cstring>

namespace {

// Every table here is a fixed-size, zero-initialised static array, so the
// system hands out only the pages a run touches: a search visits a few
// dozen values, and a run pays for the tables only as far as its largest n.

// The odd primes up to the square root of kMaxN (316), and for every odd
// value its least prime factor as 1 + an index into them; 0 when the value
// is a prime. Built as far as `factored`, extended as cases need.
constexpr int kOddPrimes = 64;
int odd_prime[kOddPrimes];
uint8_t least[kTableSize];
int factored = 0;

// Fewest moves from x to 1 with nothing blocked, built as far as
// `estimated`. Blocking only removes moves, so this never exceeds the true
// distance, and it falls by at most one along a move: the search below uses
// it to aim at 1. No value is more than five moves from 1 (three steps down
// reach a value 2 * odd, which goes to 2 and then to 1), so a byte holds it.
uint8_t h[kTableSize];
int estimated = 0;

// Search state, kept between cases. A value's g counts only when its seen
// mark equals the case's stamp, so no case clears it.
struct Node {
  uint32_t seen;
  uint32_t done;
  int g;
};
Node node[kTableSize];
uint32_t stamp = 0;

// Open values by their estimate g + h, one stack per estimate, kept as
// linked entries of one pool. g + h is below kTableSize + 6, and a search
// pushes a value only when it finds it more cheaply, at most once per move;
// there are 568628 moves among 1..kMaxN.
int head[kTableSize + 8];
constexpr int kMaxMoves = 600000;
struct Entry {
  int value;
  int next;
};
Entry pool[kMaxMoves];
bool heads_ready = false;

void extend_factors(int n) {
  if (odd_prime[0] == 0) {
    int count = 0;
    for (int p = 3; p * p <= kMaxN; p += 2) {
      bool prime = true;
      for (int k = 0; k < count && odd_prime[k] * odd_prime[k] <= p; k++)
        if (p % odd_prime[k] == 0) prime = false;
      if (prime) odd_prime[count++] = p;
    }
  }
  // Each odd multiple of p in (factored, n] that has no smaller factor.
  for (int k = 0; k < kOddPrimes && odd_prime[k] != 0; k++) {
    int p = odd_prime[k];
    long long first = (factored / p + 1) * static_cast<long long>(p);
    if (first % 2 == 0) first += p;
    if (first == p) first += 2 * p;  // p itself is a prime: 0
    for (long long x = first; x <= n; x += 2 * p)
      if (least[x] == 0) least[x] = static_cast<uint8_t>(k + 1);
  }
  factored = n;
}

// Values in increasing order: when x comes up, every move into it from a
// smaller value (x - 1, and x / d) has been offered, so h[x] is final, and
// it is offered in turn to x + 1 and to x * d for each odd d >= 3. Extending
// from `estimated` to n offers only into the new values, so extensions up
// to n cost, all told, about one build up to n.
void extend_estimates(int n) {
  const int old = estimated;
  for (int y = old + 1; y <= n; y++) h[y] = y <= 2 ? y - 1 : 255;
  for (int x = 2; x <= n; x++) {
    if (x >= old && x < n && h[x] + 1 < h[x + 1])
      h[x + 1] = static_cast<uint8_t>(h[x] + 1);
    if (3LL * x > n) {
      if (x < old - 1) x = old - 1;  // below old, only x + 1 is left to do
      continue;
    }
    // The first odd multiple d * x (d >= 3) above old.
    long long d = old / x + 1;
    if (d < 3) d = 3;
    if (d % 2 == 0) d++;
    for (long long y = d * x; y <= n; y += 2LL * x)
      if (h[x] + 1 < h[y]) h[y] = static_cast<uint8_t>(h[x] + 1);
  }
  estimated = n;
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
    int p = least[odd] != 0 ? odd_prime[least[odd] - 1] : odd;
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

void new_stamp() {
  if (++stamp == 0) {  // wrapped: old marks could match again
    std::memset(node, 0, sizeof node);
    stamp = 1;
  }
}

}  // namespace

void solver_prepare(int max_n) {
  if (!heads_ready) {
    for (int& e : head) e = -1;
    heads_ready = true;
  }
  if (max_n > factored) extend_factors(max_n);
  if (max_n > estimated) extend_estimates(max_n);
}

void solver_reset() {
  factored = 0;
  estimated = 0;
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
  if (n == 2) return 1;              // 1 counts as reached even when blocked
  if (blocked_has(b, 2)) return -1;  // every path to 1 passes 2
  solver_prepare(n);

  new_stamp();
  int top = 0;
  const int low = h[n];
  int high = low;
  auto open = [&](int y, int gy) {
    if (blocked_has(b, y)) return;
    Node& v = node[y];
    if (v.seen == stamp && v.g <= gy) return;
    v.seen = stamp;
    v.g = gy;
    int fy = gy + h[y];
    pool[top] = {y, head[fy]};
    head[fy] = top++;
    if (fy > high) high = fy;
  };

  open(n, 0);
  int answer = -1;
  for (int f = low; f <= high && answer < 0; f++) {
    while (head[f] >= 0) {
      int x = pool[head[f]].value;
      head[f] = pool[head[f]].next;
      Node& v = node[x];
      if (v.done == stamp) continue;  // reached again, more cheaply
      v.done = stamp;
      if (x == 2) {
        answer = v.g + 1;
        break;
      }
      int gy = v.g + 1;
      if (x - 1 >= 2) open(x - 1, gy);
      for_each_quotient(x, [&](int q) { open(q, gy); });
    }
  }
  for (int f = low; f <= high; f++) head[f] = -1;
  return answer;
}
