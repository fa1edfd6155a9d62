/*
 * Sorts the directory's entries into a Listing in one pass, then orders the number and name lists
 * for searching and reporting. Lister can do this on its own thread: start launches it, and join
 * waits, rethrows memory exhaustion and lists again if descriptors ran out. The thread writes
 * straight into the caller's Listing, which must outlive it and stay untouched until join.
 */
#include "listing.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>

#include "descriptor_retry.h"
#include "platform.h"

void note_unsure(Listing& l, long long file) {
  if (l.all_unsure) return;
  if (l.unsure.size() < kUnsureKept) {
    l.unsure.push_back(file);
    return;
  }
  // From here the flag answers for all files, so the list's memory is given back.
  l.all_unsure = true;
  l.unsure.clear();
  l.unsure.shrink_to_fit();
}

void note_other(Listing& l, const char* name) {
  l.other_count++;
  auto at = std::upper_bound(l.others.begin(), l.others.end(), name);
  // A name sorting at index 10 or later cannot be among the first ten.
  if (at - l.others.begin() >= static_cast<long>(kOthersNamed)) return;
  l.others.insert(at, name);
  if (l.others.size() > kOthersNamed) l.others.pop_back();
}

// The listing keeps case numbers, not names: a million cases take 12 MB.
__attribute__((noinline)) bool list_cases(Listing& l, std::string& reason) {
  bool read = list_directory(
      [&](const char* name, bool regular) {
        if (int i = case_number(name, CaseFile::kIn)) {
          l.ins.push_back(i);
          // 2LL widens before doubling: case 1073741824 gives 2147483648, which an int cannot
          // hold.
          if (!regular) note_unsure(l, 2LL * i);
        } else if (int j = case_number(name, CaseFile::kOut)) {
          l.outs.push_back(j);
          if (!regular) note_unsure(l, 2LL * j + 1);
        } else if (is_case_like_name(name)) {
          l.case_like.push_back(name);
        } else if (is_temp_name(name)) {
          (is_directory(name) ? l.odd_directories : l.leftovers)
              .push_back(name);
        } else if (std::strcmp(name, ".") != 0 &&
                   std::strcmp(name, "..") != 0) {
          note_other(l, name);
        }
      },
      reason);
  if (!read) return false;
  for (std::vector<int>* v : {&l.ins, &l.outs}) {
    std::sort(v->begin(), v->end());
    v->shrink_to_fit();
  }
  // The union of the two is at least the larger, and in a whole set
  // exactly it.
  l.cases.reserve(std::max(l.ins.size(), l.outs.size()));
  std::set_union(l.ins.begin(), l.ins.end(), l.outs.begin(), l.outs.end(),
                 std::back_inserter(l.cases));
  // listed_regular does a binary search here, which needs sorted numbers.
  std::sort(l.unsure.begin(), l.unsure.end());
  std::sort(l.leftovers.begin(), l.leftovers.end());
  std::sort(l.odd_directories.begin(), l.odd_directories.end());
  std::sort(l.case_like.begin(), l.case_like.end());
  return true;
}

void Lister::start(Listing& l) {
  still_listing = true;
  try {
    thread = std::thread([this, &l] {
      try {
        succeeded = list_cases(l, reason);
        // errno belongs to each thread, so join could not read this one's later.
        error = errno;
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
      still_listing.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    still_listing = false;  // listed here, first
  }
}

void Lister::join(Listing& l) {
  thread.join();
  // Running out of memory arrives either as a caught exception or as ENOMEM; both leave here as
  // bad_alloc.
  if (out_of_memory || (!succeeded && error == ENOMEM)) throw std::bad_alloc();
  retry_for_descriptors(
      [this] { return !succeeded && (error == EMFILE || error == ENFILE); },
      [&] {
        // list_cases appends, so entries from the failed attempt would otherwise be kept twice.
        l = Listing();
        succeeded = list_cases(l, reason);
        error = errno;
      });
}
