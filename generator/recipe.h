#ifndef GENERATOR_RECIPE_H_
#define GENERATOR_RECIPE_H_

// --recipe: the batch and the seed of a data set, read back from the set:
// each case input file's header is a line of the batch, and its random
// values are the generator's draws in order, from which the seed is found
// (seed_search.h).

#include <cstdio>

// Reads the batch back from the set in the current directory and writes it
// on out as a batch is read ("T", then "n m" a line); checks the set
// against that batch and the seed its random values say, as the gate does,
// its report on err; then says on err the seed that writes the set
// ("generator: --seed 1797734618 writes this set exactly"), or the seeds,
// up to ten and then how many, or that any seed does; or, where the gate
// fails, the seed it was checked against. The seeds are those that make
// the first random values of every case (up to 64 a case). Returns the
// gate's status, or 1 where no batch can be read back (a case input file
// missing or with no header) or no seed makes the values of any case.
int run_recipe(FILE* out, FILE* err, bool verbose);

#endif  // GENERATOR_RECIPE_H_
