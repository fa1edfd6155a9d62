#ifndef GENERATOR_CASE_TEXT_H_
#define GENERATOR_CASE_TEXT_H_

// The text of a case input file as a run writes it: the header "n m" and a
// line end, then the case's blocked values in order, each followed by one
// space. A run writes it, and --check --seed makes it again to compare;
// both take it in pieces, so that neither holds a whole file.

#include <cstddef>
#include <cstdint>

#include "blocked.h"
#include "input.h"
#include "rng.h"

// Writes v at p as "%d" writes it; returns the end. Up to 11 bytes.
char* put_int(char* p, int v);

// Room for the header: two 32-bit numbers, a space and a line end.
constexpr size_t kHeaderRoom = 24;

// Writes the header of case c, "n m" and "\n", into buf (kHeaderRoom
// bytes); returns its length.
size_t case_header(const Case& c, char* buf);

// The blocked values of a case, in the order its input file lists them:
// the divisors of n from 3 up to n - 1 while fewer than m are listed, then
// rand() % n + 1 until there are m.
struct CaseValues {
  int n;
  int m;
  uint64_t inverse;  // of n, for remainders without a division
  int divisors[kMaxDivisors];
  int count;  // of the divisors listed
  int taken;  // values given so far
  Rng rng;    // where the random values go on from
};

// Starts the values of case c, the generator at rng as a run has it when
// the case begins.
void case_values_start(CaseValues& v, const Case& c, const Rng& rng);

// The room case_values_text needs: one value and its space.
constexpr size_t kValueRoom = 8;

// Writes as many of the next values as fit into room bytes (at least
// kValueRoom), each followed by one space, and marks each in blocked.
// Returns the bytes written, 0 once every value has been given.
size_t case_values_text(CaseValues& v, char* buf, size_t room,
                        BlockedSet& blocked);

// The next value alone; false once every value has been given.
bool case_values_next(CaseValues& v, int& value);

// Moves v on to its value number to (counted from 0, at least where v
// is), as if the values before it had been given; in O(log) steps.
void case_values_skip(CaseValues& v, int to);

// The bytes of text of v's values from where v is up to value number to,
// each with its space, without making the text; v does not move.
long long case_values_length(const CaseValues& v, int to);

// How many random values case c draws: m less the divisors it lists.
int64_t case_draws(const Case& c);

#endif  // GENERATOR_CASE_TEXT_H_
