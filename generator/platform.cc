// The part of the operating system layer that POSIX and mingw-w64 share.

#include "platform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform_internal.h"
#include "quote.h"

namespace {

// Lock-free, so a signal handler and the console's handler thread may set
// it.
std::atomic<int> stop_signal{0};

}  // namespace

void note_interrupt(int sig) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, sig);
}

namespace {
bool closed_at_start[3];
}  // namespace

void note_closed_at_start(int fd) { closed_at_start[fd] = true; }

bool was_closed(int fd) { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

namespace {
std::string current_directory_said = "the current directory";
std::string current_directory;  // as given to name_directory
}  // namespace

void name_directory(const char* dir) {
  current_directory_said = quoted_name(dir);
  current_directory = dir;
}

const std::string& directory_said() { return current_directory_said; }

std::string path_from_start(const std::string& name) {
  const std::string& dir = current_directory;
  const bool full = !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                                      (name.size() > 1 && name[1] == ':'));
  if (dir.empty() || full) return name;
  const char last = dir.back();
  return dir + (last == '/' || last == '\\' ? "" : "/") + name;
}

int interrupt_signal() { return stop_signal.load(std::memory_order_relaxed); }

bool list_directory(std::vector<std::string>& names, std::string& reason) {
  names.clear();
  return list_directory([&](const char* name) { names.emplace_back(name); },
                        reason);
}

// splitmix64 over the process's bits and a counter: distinct from call to
// call, and unlikely to repeat between processes.
unsigned long long unique_bits() {
  static unsigned long long state =
      process_bits() ^ static_cast<unsigned long long>(std::time(nullptr)) *
                           0x9E3779B97F4A7C15ULL;
  unsigned long long z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

namespace {

bool walk_below(const std::string& top, const std::string& prefix,
                const std::function<bool(const std::string&, EntryKind)>& each,
                std::string& reason) {
  std::vector<Entry> entries;
  if (!list_entries(prefix.empty() ? top : top + "/" + prefix, entries, reason))
    return false;
  for (const Entry& e : entries) {
    const std::string relative =
        prefix.empty() ? e.name : prefix + "/" + e.name;
    if (!each(relative, e.kind)) return false;
    if (e.kind == EntryKind::kDirectory &&
        !walk_below(top, relative, each, reason))
      return false;
  }
  return true;
}

}  // namespace

bool walk_directory(
    const std::string& top,
    const std::function<bool(const std::string&, EntryKind)>& each,
    std::string& reason) {
  return walk_below(top, "", each, reason);
}

bool remove_directory_tree(const std::string& top, std::string& reason) {
  std::vector<std::pair<std::string, EntryKind>> entries{
      {top, EntryKind::kDirectory}};
  make_removable(top.c_str());
  if (!walk_directory(
          top,
          [&](const std::string& relative, EntryKind kind) {
            entries.emplace_back(top + "/" + relative, kind);
            // Before the walk lists it.
            if (kind == EntryKind::kDirectory)
              make_removable(entries.back().first.c_str());
            return true;
          },
          reason))
    return false;
  // The walk names a directory before what it holds, and top before all.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e)
    if (!remove_entry(e->first, e->second, reason)) return false;
  return true;
}
