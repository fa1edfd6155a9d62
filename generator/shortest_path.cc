#include "shortest_path.h"

#include <algorithm>
#include <new>

#include "bounds.h"
#include "moves.h"
#include "platform.h"
#include "quote.h"

namespace {

// Which search last reached each value, and from where: pages zeroed as
// they are touched, made by the first search. A search number in place of
// clearing the table keeps a case's cost to what it visits.
struct Reached {
  unsigned in[kTableSize];
  int from[kTableSize];
};
Reached* reached = nullptr;
unsigned search = 0;

// Breadth-first from n, level by level, so that the first time 1 is
// reached it is by a path of fewest moves (for_each_move). The search itself:
// true once 1 is reached, with the path in path; otherwise queue ends holding
// every value n reaches, n among them.
bool search_from(int n, const BlockedSet& b, std::vector<int>& queue,
                 std::vector<int>& path) {
  if (reached == nullptr) {
    reached = static_cast<Reached*>(zeroed_pages(sizeof(Reached)));
    if (reached == nullptr) throw std::bad_alloc();
  }
  unsigned* const reached_in = reached->in;
  int* const came_from = reached->from;
  if (++search == 0) {
    std::fill(reached_in, reached_in + kTableSize, 0u);
    search = 1;
  }
  queue.assign(1, n);
  reached_in[n] = search;
  // Steps from x to y; true once y is 1.
  auto step = [&](int x, int y) {
    if (reached_in[y] == search || (y != 1 && blocked_has(b, y))) return false;
    reached_in[y] = search;
    came_from[y] = x;
    if (y == 1) return true;
    queue.push_back(y);
    return false;
  };
  for (size_t head = 0; head < queue.size(); head++) {
    const int x = queue[head];  // 2 or more: 1 is never queued
    bool done = false;
    for_each_move(x, [&](int y) { done = step(x, y) || done; });
    if (done) {
      path.assign(1, 1);
      while (path.back() != n) path.push_back(came_from[path.back()]);
      std::reverse(path.begin(), path.end());
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<int> shortest_path(int n, const BlockedSet& b) {
  if (blocked_has(b, n)) return {};
  if (n == 1) return {1};
  std::vector<int> queue, path;
  search_from(n, b, queue, path);
  return path;
}

std::string answer_with_evidence(int answer, int n, const BlockedSet& b) {
  const std::string said =
      answer < 0 ? "-1, " : counted(answer, "move", "moves") + ", ";
  return said + answer_evidence(n, b);
}

std::string answer_evidence(int n, const BlockedSet& b) {
  if (blocked_has(b, n)) return "n is blocked";
  if (n == 1) return "1";
  if (blocked_has(b, 2)) return "2 is blocked, and 1 is reached only from 2";
  std::vector<int> queue, path;
  if (search_from(n, b, queue, path)) {
    std::string text;
    for (size_t k = 0; k < path.size(); k++)
      text += (k > 0 ? " -> " : "") + std::to_string(path[k]);
    return text;
  }
  if (queue.size() == 1)
    return std::to_string(n) +
           " reaches no other value: every move out of it lands on a "
           "blocked value";
  const int smallest = *std::min_element(queue.begin(), queue.end());
  return std::to_string(n) + " reaches " + std::to_string(queue.size()) +
         " values, the smallest " + std::to_string(smallest) +
         ", and every move out of them lands on a blocked value";
}
