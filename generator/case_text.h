#ifndef GENERATOR_CASE_TEXT_H_
#define GENERATOR_CASE_TEXT_H_

// The text of a case input file as a run writes it: the header "n m" and a
// line end, then the case's blocked values in order, each followed by one
// space. A run writes it, and --check --seed makes it again to compare;
// both take it a buffer at a time, so that neither holds a whole file.

#include <cstddef>
#include <cstdint>

#include "blocked.h"
#include "case_values.h"
#include "input.h"
#include "line_ends.h"

// Writes v at p as "%d" writes it; returns the end. Up to 11 bytes.
char* put_int(char* p, int v);

// Room for the header: two 32-bit numbers, a space and a line end.
constexpr size_t kHeaderRoom = 24;

// Writes the header of case c, "n m" and the line end e, into buf
// (kHeaderRoom bytes); returns its length.
size_t case_header(const Case& c, char* buf, LineEnd e = LineEnd::kLf);

// The room case_values_text needs: one value and its space.
constexpr size_t kValueRoom = 8;

// Writes as many of the next values as fit into room bytes (at least
// kValueRoom), each followed by one space, and marks each in blocked.
// Returns the bytes written, 0 once every value has been given. With
// mark_draws false the random values need not be marked, for a piece of a
// file whose draws another piece has found to give every value they can.
size_t case_values_text(CaseValues& v, char* buf, size_t room,
                        BlockedSet& blocked, bool mark_draws = true);

// Whether blocked holds every value a random draw of v's case can give.
bool every_draw_marked(const BlockedSet& blocked, const CaseValues& v);

// The bytes of text of v's values from where v is up to value number to,
// each with its space, without making the text; v does not move.
long long case_values_length(const CaseValues& v, int to);

// Where the random values' text comes from: the table of every value's
// text, once a thread has made enough values without it to pay for it
// (kCounted, what a run and a check do), or, for the tests, always the
// table or always computed value by value.
enum class DrawTexts { kCounted, kTable, kComputed };

// For tests: forces how, for every thread, until it is forced again.
void use_draw_texts(DrawTexts how);

#endif  // GENERATOR_CASE_TEXT_H_
