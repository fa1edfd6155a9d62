#ifndef GENERATOR_LISTING_H_
#define GENERATOR_LISTING_H_

// The check's listing of the directory: the case files by number, and
// what else is there, sorted into what the report names; taken in one
// pass, on this thread or on a thread of its own.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "case_names.h"

// What the directory holds of a data set.
struct Listing {
  std::vector<int> cases;  // numbers with an .in or .out file, sorted
  std::vector<int> ins;    // numbers with an .in file, sorted
  std::vector<int> outs;   // numbers with an .out file, sorted
  std::vector<std::string> leftovers;
  std::vector<std::string> odd_directories;  // named like temporary files
  std::vector<std::string> case_like;        // named like case files, but not
  // Every other entry, which the batch did not write: the first ten by
  // name, and how many there are.
  std::vector<std::string> others;
  long long other_count = 0;
  // The case files the listing did not say are regular files, which are
  // looked at before they are opened: 2i for case i's .in, 2i + 1 for its
  // .out (past INT_MAX for the highest numbers), sorted; or, past
  // kUnsureKept of them, all.
  std::vector<long long> unsure;
  bool all_unsure = false;

  // Whether the listing said case i's file of that kind is a regular file.
  bool listed_regular(int i, CaseFile kind) const {
    const long long file = 2LL * i + (kind == CaseFile::kOut ? 1 : 0);
    return !all_unsure &&
           !std::binary_search(unsure.begin(), unsure.end(), file);
  }
};

constexpr size_t kUnsureKept = 1024;

// Notes that the listing did not say case file 2i or 2i + 1 is regular.
void note_unsure(Listing& l, long long file);

constexpr size_t kOthersNamed = 10;

// Keeps name among the first kOthersNamed of the others by name.
void note_other(Listing& l, const char* name);

// Lists the current directory into l, which is empty; false, with reason
// set, where it cannot be listed.
bool list_cases(Listing& l, std::string& reason);

// The thread that lists, joined however the check ends. Memory it runs
// out of (the readers beside it hold some) is the check's, thrown again
// once it is joined.
struct Lister {
  std::thread thread;
  std::atomic<bool> still_listing{false};
  bool succeeded = false;  // the directory was listed, once joined
  bool out_of_memory = false;
  int error = 0;  // errno, where it could not list
  std::string reason;

  void start(Listing& l);
  // Joins the thread; where it found no descriptor free, the readers
  // having taken them, lists again here once they have let them go.
  void join(Listing& l);
  ~Lister() {
    if (thread.joinable()) thread.join();
  }
};

#endif  // GENERATOR_LISTING_H_
