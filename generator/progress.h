#ifndef GENERATOR_PROGRESS_H_
#define GENERATOR_PROGRESS_H_

// With -v at a terminal, one line on standard error that says how far a
// long job is: the case in hand, of how many, and within a large case how
// far it is, "generator: writing case 2 of 4, 31000000 of 50000000 values"
// or "generator: checking case 1 of 1, 2.1 of 5.7 GB". It appears once the
// job has taken a second, and is drawn over in place four times a second
// at most, by whichever thread hands it a count when it is due: the
// writer at each buffer of values, the check's readers at each block, so
// that it moves while one large case is written or read. Where it is not
// shown, no call writes anything, and each costs a load.

#include <cstdio>
#include <string>

// Starts the line for a job that does "doing" (writing, checking,
// exporting) to each case, where on; where not, nothing is shown.
void progress_start(bool on, const char* doing);

// Case i of total (0: not known yet) is in hand now.
void progress_case(long long i, long long total);

// Of the case in hand, done of its total values are written.
void progress_values(long long done, long long total);

// Case i's input file, of size bytes, is open as fd and is about to be
// read: the bytes read of fd (progress_read) are then counted as its.
void progress_file(long long i, int fd, long long size);

// got bytes were read of fd; counted where fd is a case's file above.
void progress_read(int fd, long long got);

// Writes text on err, the line taken away first where it is shown (it
// comes back at its next drawing): every message while the line may be
// shown goes through here.
void progress_say(FILE* err, const std::string& text);

// Ends the line: the thread stopped, the line blanked where it was shown.
void progress_end();

#endif  // GENERATOR_PROGRESS_H_
