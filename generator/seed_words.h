#ifndef GENERATOR_SEED_WORDS_H_
#define GENERATOR_SEED_WORDS_H_

// What a set's random values say of the seed that wrote it: the heads of
// its case input files, the seeds that make them, and the gate's words on
// a set that fails against its seed. --recipe and the check both stand on
// these.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "case_head.h"
#include "input.h"
#include "line_ends.h"
#include "rng.h"
#include "seed_search.h"
#include "seeded_batch.h"

// The classes of seeds a search keeps at the most: more, and they are
// counted, not listed.
constexpr size_t kClassesKept = 4096;

// Reads the start of case i's input file into h: its header, then its
// values up to kHeadDraws random ones, as far as they are well-formed (a
// fault after the header is the gate's to report), and the header's line
// end. False, with problem set as --check words it, where the file cannot
// be read or has no header.
bool read_input_head(int i, CaseHead& h, LineEnd& end, std::string& problem);

// The random values of a set's cases 1..T as far as their heads hold
// them, each case's starting at offsets[k] steps of the generator, as
// the cases of the batch have it. Held flat: as a CaseHead each, 32 bytes
// a case, a set of 10^6 small cases held more than the gate does.
struct Heads {
  std::vector<Case> cases;      // each case's header
  std::vector<uint8_t> counts;  // how many draws its head holds
  std::vector<int> draws;       // theirs, case after case
  std::vector<uint64_t> offsets;

  void add(const CaseHead& h);  // the next case's
};

// Calls each(k, draws, count) for each case k of s in turn, its head's
// draws at draws.
template <class Each>
void each_head(const Heads& s, Each each) {
  const int* at = s.draws.data();
  for (size_t k = 0; k < s.cases.size(); k++) {
    each(k, at, size_t{s.counts[k]});
    at += s.counts[k];
  }
}

// The same heads, held flat.
Heads heads_of(const std::vector<CaseHead>& heads);

// What the heads of the given cases say about the seed, in bits: a value
// of n is log2 n bits of the draw, at most 15. Words that name a seed or
// a shift from a few values alone would fit a hand edit as well as a
// seed: they need well over the seed's 31 bits.
constexpr double kBitsToName = 31 + 20;
double bits_of(const std::vector<CaseHead>& heads,
               const std::vector<size_t>& which);
// The same of one case's head of count draws.
double head_bits(const Case& c, size_t count);

// The highest bit of the seed that a case's values depend on, or -1.
int case_reach(const Case& c);

// Whether two seeds give the same values in a case of that reach.
bool agree_on(uint32_t a, uint32_t b, int reach);

// The generator seeded with seed, offset steps on.
Rng rng_at(uint32_t seed, uint64_t offset);

// Whether seed makes the draws of h, its random values starting at rng.
bool makes_head(const CaseHead& h, Rng rng);
// The same of count draws of a case of n.
bool makes_draws(int n, const int* draws, size_t count, Rng rng);

// The seeds that make every draw of every head, their classes all listed
// where there are up to kClassesKept of them: the search on the draws
// that say most, then each class it leaves tried on every draw.
Seeds seeds_of(const Heads& s);

// Whether seed writes each of the given cases' input files exactly, the
// batch's values of case k starting at offsets[k] + shift.
bool writes_cases(uint32_t seed, const std::vector<Case>& cases,
                  const std::vector<uint64_t>& offsets,
                  const std::vector<size_t>& which, int64_t shift = 0);

// "--seed 42".
std::string seed_word(uint32_t seed);

// For the gate's report on a set that fails against batch: says on err,
// where the set's values tell, that another seed writes it ("written with
// --seed 42, not 3"), or else that the differences start at one case and
// run to the end, as the random values run on from case to case.
void explain_seed(const SeededBatch& recipe, FILE* err);

#endif  // GENERATOR_SEED_WORDS_H_
