#ifndef GENERATOR_SHORTEST_PATH_H_
#define GENERATOR_SHORTEST_PATH_H_

#include <vector>

#include "blocked.h"

// A path of fewest moves from n to 1 that avoids the values of b, as the
// values it steps on, n first and 1 last (1 counts as reached even when
// blocked); empty when there is none: n blocked, or 1 out of reach. It is
// the evidence --check -v shows for an answer. n lies in 1..kMaxN. Its
// search state is static: one thread at a time.
std::vector<int> shortest_path(int n, const BlockedSet& b);

#endif  // GENERATOR_SHORTEST_PATH_H_
