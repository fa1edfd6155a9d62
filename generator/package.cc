/*
 * Carries what a judge's package folder already holds over into a newly built folder, then puts
 * that one in its place. The export is written into the new folder first; keep_entries then walks
 * the old one, asking is_export_entry which files to leave behind, and swap_in comes last. Until
 * swap_in runs, the old folder stays under its own name, so a failure while copying costs the
 * package nothing.
 */
#include "package.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform.h"
#include "quote.h"

const char* package_folder(Layout layout) {
  switch (layout) {
    case Layout::kKattis:
      return "data";
    case Layout::kPolygon:
      return "tests";
    default:
      return nullptr;
  }
}

const char* package_marker(Layout layout) {
  switch (layout) {
    case Layout::kKattis:
      return "problem.yaml";
    case Layout::kPolygon:
      return "problem.xml";
    default:
      return nullptr;
  }
}

bool is_export_entry(Layout layout, const std::string& relative) {
  const char* folder = package_folder(layout);
  if (folder == nullptr) return false;
  const LayoutRow& row = layout_row(layout);
  for (const char* directory : {row.directory, row.sample_directory}) {
    if (directory == nullptr) continue;
    // The directory as seen from inside the folder: "secret/" in data,
    // nothing in tests.
    std::string inside = directory;
    // With "data/secret", dropping "data" leaves "/secret", which becomes "secret/", so
    // "secret/01.ans" is judged as "01.ans". For "tests" nothing is left, and the whole path is
    // judged.
    inside.erase(0, std::strlen(folder));
    if (!inside.empty()) inside = inside.substr(1) + "/";
    if (relative.compare(0, inside.size(), inside) != 0) continue;
    const std::string name = relative.substr(inside.size());
    return is_numbered_name(row.input, name) ||
           is_numbered_name(row.answer, name);
  }
  return false;
}

bool keep_entries(Layout layout, const std::string& old_folder,
                  const std::string& new_folder, std::string& error) {
  std::string reason;
  // Each folder, given its permissions and times once all is in it.
  std::vector<std::pair<std::string, std::string>> folders{
      {old_folder, new_folder}};
  const bool walked = walk_directory(
      old_folder,
      [&](const std::string& relative, EntryKind kind) {
        const std::string from = old_folder + "/" + relative;
        const std::string to = new_folder + "/" + relative;
        if (kind == EntryKind::kDirectory) {
          // The export's own folders are there already.
          if (make_directory(to.c_str()) || is_directory(to.c_str())) {
            folders.emplace_back(from, to);
            return true;
          }
          error = quoted_name(to) + ": " + failure_reason(errno);
          return false;
        }
        // Asked only after directories are dealt with, since the test sees the name alone: a
        // folder "01" in tests would pass for an input file.
        if (is_export_entry(layout, relative)) return true;  // the new set's
        if (kind == EntryKind::kOther) {
          error = quoted_name(from) +
                  ": not a file, a folder or a link, which the export cannot "
                  "keep";
          return false;
        }
        // The same file in its new place, as it was; else a copy of it,
        // with its permissions and times.
        if (link_entry(from, to, reason)) return true;
        if (copy_entry(from, to, kind, reason)) {
          copy_attributes(from, to, kind);
          return true;
        }
        error = reason;
        return false;
      },
      reason);
  // A refused entry has set error already; reason serves when the walk itself fails, which shows
  // only if error came in empty.
  if (!walked && error.empty()) error = reason;
  if (!walked) return false;
  // Children come before their parents, so a parent's restored permissions cannot bar the way to a
  // folder inside it.
  for (auto f = folders.rbegin(); f != folders.rend(); ++f)
    copy_attributes(f->first, f->second, EntryKind::kDirectory);
  return true;
}

bool swap_in(const std::string& new_folder, const std::string& folder,
             const std::string& aside) {
  bool exists, empty;
  std::string reason;
  if (!look_at_entry(folder.c_str(), exists, empty, reason)) return false;
  if (!exists) return rename_directory(new_folder.c_str(), folder.c_str());
  if (exchange_directories(new_folder.c_str(), folder.c_str())) return true;
  // These two mean that no exchange is to be had here, so two renames do instead; after any other
  // error both folders stay put.
  if (errno != ENOSYS && errno != EINVAL) return false;
  if (!rename_directory(folder.c_str(), aside.c_str())) return false;
  if (rename_directory(new_folder.c_str(), folder.c_str())) return true;
  // Moving the old folder back may change errno, and the caller needs the reason of the first
  // failure.
  const int saved = errno;
  rename_directory(aside.c_str(), folder.c_str());
  errno = saved;
  return false;
}
