#ifndef GENERATOR_SHORTEST_PATH_H_
#define GENERATOR_SHORTEST_PATH_H_

#include <string>
#include <vector>

#include "blocked.h"

// A path of fewest moves from n to 1 that avoids the values of b, as the
// values it steps on, n first and 1 last (1 counts as reached even when
// blocked); empty when there is none: n blocked, or 1 out of reach. It is
// the evidence --check -v shows for an answer. n lies in 1..kMaxN. There
// is one search state for the process, pages taken by the first search:
// one thread at a time.
std::vector<int> shortest_path(int n, const BlockedSet& b);

// The evidence for n's answer avoiding b, in words a setter can check by
// hand: a path of fewest moves ("12 -> 11 -> 10 -> 2 -> 1"), or why there
// is none. Since no division lands on 1, 1 is reached only from 2: "2 is
// blocked, and 1 is reached only from 2"; else "n is blocked"; else how
// many values n reaches, the smallest of them, and that every move out of
// them lands on a blocked value. One thread at a time.
std::string answer_evidence(int n, const BlockedSet& b);

// The answer with its evidence, as -v says it: "4 moves, 12 -> 11 -> 10 ->
// 2 -> 1", or "-1, " and why.
std::string answer_with_evidence(int answer, int n, const BlockedSet& b);

#endif  // GENERATOR_SHORTEST_PATH_H_
