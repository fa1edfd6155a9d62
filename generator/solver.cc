#include "solver.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "moves.h"
#include "platform.h"

namespace {

bool twice_odd(int x) { return x % 4 == 2; }

// Search state in fixed-size tables of pages the system zeroes as they are
// touched, so that only the pages a search touches are ever faulted in;
// made when the first case needs them, so that a process that solves
// nothing (--version, a small address-space limit) does not need their
// 6 MB. Being one, it allows one search at a time: solve is not for
// several threads at once. A value's g counts only when its seen mark
// equals the case's stamp, so no case clears it.
struct Node {
  uint32_t seen;
  uint32_t done;
  int g;
};
uint32_t stamp = 0;

// The moves among 1..kMaxN: x -> x - 1 for every x from 2, and x -> x / d
// for every odd d >= 3 and every multiple x = q * d with q >= 2.
constexpr int count_moves() {
  int moves = kMaxN - 1;
  for (int d = 3; 2 * d <= kMaxN; d += 2) moves += kMaxN / d - 1;
  return moves;
}

// Open values by their estimate g + h, one stack per estimate, kept as
// linked entries of one pool; an entry's index is stored plus one, so that
// the zeroed table means every stack empty. g + h is below kTableSize + 4,
// and a search pushes n, then a value only when it finds it more cheaply,
// at most once per move.
constexpr int kMaxMoves = 600000;
static_assert(1 + count_moves() <= kMaxMoves,
              "the pool must hold a push for n and one for every move");
struct Entry {
  int value;
  int next;  // plus one; 0 ends the stack
};

struct SearchState {
  Node node[kTableSize];
  int head[kTableSize + 8];
  Entry pool[kMaxMoves + 1];
};
SearchState* state = nullptr;

// The search state; throws bad_alloc where there is no memory for it.
SearchState& search_state() {
  if (state == nullptr) {
    state = static_cast<SearchState*>(zeroed_pages(sizeof(SearchState)));
    if (state == nullptr) throw std::bad_alloc();
  }
  return *state;
}

void new_stamp(SearchState& s) {
  if (++stamp == 0) {  // wrapped: old marks could match again
    std::memset(s.node, 0, sizeof s.node);
    stamp = 1;
  }
}

}  // namespace

// Only 2 moves to 1, and only 3 and the values 2 * odd (x / (x / 2) = 2)
// move to 2; a value moves to one of those by x - 1, or by x / (x / 3) = 3
// when x is an odd multiple of 3 from 9 up (moving to 2 * odd by a division
// leaves 2 * odd itself). That gives every distance up to 3 exactly, and 4
// is then a lower bound; the true distance is never above 5.
int solver_estimate(int x) {
  if (x <= 2) return x - 1;
  if (x == 3 || (x >= 6 && twice_odd(x))) return 2;
  if (x - 1 == 3 || (x - 1 >= 6 && twice_odd(x - 1)) ||
      (x >= 9 && x % 3 == 0 && (x / 3) % 2 == 1))
    return 3;
  return 4;
}

// A* search from n towards 2, the only value with a move to 1, guided by
// solver_estimate, which is consistent: the first time a value is taken
// from the lowest stack its g is final, and when 2 comes off, g + 1 is the
// answer. Each stack is last-in first-out, which follows one path deep
// while the estimate holds: with few blocked values the search walks nearly
// straight to 1. An unreachable case ends when no value is open, having
// visited only what n can reach.
int solve(int n, const BlockedSet& b) {
  if (blocked_has(b, n)) return -1;
  if (n == 1) return 0;
  if (n == 2) return 1;              // 1 counts as reached even when blocked
  if (blocked_has(b, 2)) return -1;  // every path to 1 passes 2

  SearchState& s = search_state();
  Node* const node = s.node;
  int* const head = s.head;
  Entry* const pool = s.pool;
  new_stamp(s);
  int top = 0;
  const int low = solver_estimate(n);
  int high = low;
  auto open = [&](int y, int gy) {
    if (blocked_has(b, y)) return;
    Node& v = node[y];
    if (v.seen == stamp && v.g <= gy) return;
    v.seen = stamp;
    v.g = gy;
    int fy = gy + solver_estimate(y);
    pool[++top] = {y, head[fy]};
    head[fy] = top;
    if (fy > high) high = fy;
  };

  open(n, 0);
  int answer = -1;
  for (int f = low; f <= high && answer < 0; f++) {
    while (head[f] != 0) {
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
      // x is 3 or more here, so every move lands on 2 or more.
      for_each_move(x, [&](int y) { open(y, gy); });
    }
  }
  for (int f = low; f <= high; f++) head[f] = 0;
  return answer;
}
