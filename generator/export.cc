#include "export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "input.h"
#include "input_validator.h"
#include "package.h"
#include "platform.h"
#include "quote.h"
#include "zip_writer.h"

namespace {

// In bytes: input files of 1 MiB or more have their space reserved before copying.
constexpr long long kReserveFrom = 1 << 20;

// The archive's name in the tree, until it is renamed to DEST: no name a
// layout gives.
constexpr char kArchive[] = "archive.zip.tmp";
// Where the archive's entries that come before their turn go, past what
// memory holds of them.
constexpr char kAside[] = "aside.tmp";
// An input file of fewer bytes is copied into memory for an archive,
// compressed whole on the thread that reads it; a larger one into a file,
// compressed in pieces.
constexpr long long kInMemoryBelow = 1 << 20;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// DEST's name: any trailing separator, as tab completion writes, is not
// part of it.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && is_separator(path.back())) path.pop_back();
  return path;
}

// The directory DEST goes in, its separator kept ("/", "C:\\"), from its
// full path.
std::string parent_of(const std::string& path) {
  const std::string base = without_trailing_separators(path);
  size_t at = base.size();
  while (at > 0 && !is_separator(base[at - 1])) at--;
  return base.substr(0, at);
}

// Whether DEST names a zip archive: it ends in .zip, in any case.
bool is_archive_name(const std::string& path) {
  const std::string base = without_trailing_separators(path);
  if (base.size() < 4 || base.size() != path.size()) return false;
  std::string end = base.substr(base.size() - 4);
  for (char& c : end)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".zip";
}

// The last name of a path, without trailing separators.
std::string last_name(const std::string& path) {
  const std::string base = without_trailing_separators(path);
  const size_t slash = base.find_last_of("/\\");
  return slash == std::string::npos ? base : base.substr(slash + 1);
}

// Whether name is a regular file, not a link to one.
bool is_regular_entry(const std::string& name) {
  int fd;
  std::string reason;
  if (open_regular(name.c_str(), fd, reason) != Open::kOk) return false;
  close_fd(fd);
  return true;
}

// A path inside DEST.
std::string package_path(const ExportRequest& r, const std::string& name) {
  return without_trailing_separators(r.path) + "/" + name;
}

// A case input file that holds ends in its last value's space, or, with
// no values, in its header's LF: either way the judges' text ends in a
// line end there.
void end_text(Copy& copy, long long size) {
  if (size > 0 && copy.error == 0 && !write_at(copy.fd, "\n", 1, size - 1))
    copy.error = errno != 0 ? errno : EIO;
}

// An answer file that holds is its number, then "\n" or "\r\n" for -1:
// the judges' text is the number and "\n".
std::string answer_text(const char* head, size_t n) {
  while (n > 0 && (head[n - 1] == '\n' || head[n - 1] == '\r')) n--;
  return std::string(head, n) + "\n";
}

}  // namespace

Exporter::~Exporter() { close_copies(); }

bool Exporter::look_at_dest(FILE* err) {
  bool exists, empty;
  std::string reason;
  if (!look_at_entry(request_.path.c_str(), exists, empty, reason)) {
    put_text(err, "generator: " + request_.said + ": " + reason + "\n");
    return false;
  }
  archive_ = is_archive_name(request_.path);
  if (archive_ && exists) {
    put_text(err, "generator: " + request_.said +
                      ": exists; --export writes only a new archive\n");
    return false;
  }
  const char* folder = package_folder(request_.layout);
  if (exists && !empty &&
      (folder == nullptr || !is_directory(request_.path.c_str()))) {
    put_text(err, "generator: " + request_.said +
                      ": exists, and is not an empty directory; --export "
                      "writes only a new one" +
                      (folder == nullptr
                           ? " for a layout whose files sit at DEST's top\n"
                           : "\n"));
    return false;
  }
  // Named as the layout's folder of a package (problem/data): an export
  // there would make a folder of that name inside it.
  if (folder != nullptr && last_name(request_.path) == folder) {
    put_text(err, "generator: " + request_.said + ": is named as a package's " +
                      folder +
                      " folder; give the package that holds it as DEST\n");
    return false;
  }
  in_place_ = exists && !empty;
  // A folder of someone's that only looks like a package is not one: the
  // package says what it is by its file.
  const char* marker = package_marker(request_.layout);
  if (in_place_ && marker != nullptr &&
      !is_regular_entry(package_path(request_, marker))) {
    put_text(err, "generator: " + request_.said +
                      ": exists, and is neither an empty directory nor a "
                      "package with " +
                      marker +
                      "; --export writes only a new one, or into "
                      "a package\n");
    return false;
  }
  if (in_place_) {
    // The folder replaced must be a folder, not a link to one elsewhere
    // nor a file.
    const std::string old = package_path(request_, folder);
    bool there, none;
    if (look_at_entry(old.c_str(), there, none, reason) && there &&
        !is_directory(old.c_str())) {
      put_text(err, "generator: " + quoted_name(old) +
                        ": is not a folder; --export replaces only a folder\n");
      return false;
    }
  }
  // With --keep-bytes the files are the set's, not the judges' text that
  // the validator takes.
  validator_ = request_.layout == Layout::kKattis && !request_.keep_bytes;
  if (validator_ && in_place_ && !look_at_validators(err)) return false;
  // There the export would be part of the set, which the next check reads.
  // A package is written inside it, wherever its name says it is.
  if (is_within_current_directory(request_.path) ||
      (!in_place_ && is_within_current_directory(parent_of(request_.path)))) {
    put_text(err, "generator: " + request_.said + ": is inside " +
                      directory_said() +
                      ", the set it exports; give DEST outside it\n");
    return false;
  }
  // The other way round: the set kept in the package's folder that the
  // export replaces (problem/data/set) would go with it. A set kept
  // elsewhere in the package (problem/set) is the setter's own entry,
  // which the export leaves as it is.
  if (in_place_ &&
      current_directory_is_within(package_path(request_, folder))) {
    put_text(err, "generator: " + request_.said + ": holds " +
                      directory_said() + " in its " + folder +
                      " folder, which the export replaces; keep the set "
                      "outside " +
                      folder + "\n");
    return false;
  }
  // Two exports into one package at once would each swap in a folder of
  // their own.
  if (in_place_) {
    switch (lock_directory_at(request_.path.c_str(), true, reason)) {
      case Lock::kTaken:
        break;
      case Lock::kBusy:
        put_text(err, "generator: " + request_.said +
                          ": another export is writing into this package; "
                          "try again once it is done\n");
        return false;
      case Lock::kChecking:
        put_text(err, "generator: " + request_.said +
                          ": a check is reading this folder; try again once "
                          "it is done\n");
        return false;
      case Lock::kFailed:
        put_text(err, "generator: cannot lock " + request_.said + ": " +
                          reason + "\n");
        return false;
    }
  }
  return true;
}

// A package that has input validators keeps them, and gets none: in
// input_validators/, or in the older input_format_validators/.
bool Exporter::look_at_validators(FILE* err) {
  auto there = [](const std::string& name) {
    bool exists, empty;
    std::string reason;
    return look_at_entry(name.c_str(), exists, empty, reason) && exists;
  };
  const std::string folder = package_path(request_, "input_validators");
  if (there(package_path(request_, "input_format_validators")) ||
      is_directory(folder.c_str())) {
    validator_ = false;
  } else if (there(folder)) {
    put_text(err, "generator: " + quoted_name(folder) +
                      ": is not a folder, where a package keeps its input "
                      "validators; remove it or make it one\n");
    return false;
  }
  return true;
}

bool Exporter::sample(int i) const {
  for (const CaseSpan& s : request_.samples)
    if (s.first <= i && i <= s.last) return true;
  return false;
}

// The name depends on last_ and temp_, so start must have set both.
std::string Exporter::path(int i, CaseFile kind) const {
  return temp_ + "/" + layout_name(request_.layout, i, last_, kind, sample(i));
}

// Called from several workers at once. finish reads failure_ without the lock, so it must run only
// when no worker can still get here.
void Exporter::note_failure(const std::string& message) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (failure_.empty()) failure_ = message;
  failed_ = true;
}

// Once anything has failed, or an interrupt came, no more is written.
bool Exporter::going() const {
  // Relaxed order is enough, since the flag guards no other data: a worker that sees it late
  // merely copies a little more.
  return !failed_.load(std::memory_order_relaxed) && interrupt_signal() == 0;
}

size_t Exporter::place(int i) const {
  return static_cast<size_t>(
      std::lower_bound(numbers_.begin(), numbers_.end(), i) - numbers_.begin());
}

// Case i's copy, made as its file is first opened.
Exporter::CaseCopy& Exporter::copy_of(int i) {
  std::lock_guard<std::mutex> hold(open_mutex_);
  auto made = open_.try_emplace(i);
  if (made.second) made.first->second.k = place(i);
  return made.first->second;
}

// Case i's copy, where its file is open: null where it never was.
Exporter::CaseCopy* Exporter::open_copy(int i) {
  std::lock_guard<std::mutex> hold(open_mutex_);
  auto at = open_.find(i);
  return at == open_.end() ? nullptr : &at->second;
}

// Case i's copy closed and let go, its file read.
void Exporter::drop_copy(int i) {
  std::lock_guard<std::mutex> hold(open_mutex_);
  auto at = open_.find(i);
  if (at == open_.end()) return;
  close_copy(at->second);
  open_.erase(at);
}

bool Exporter::start(long long last, const int* ins, size_t count, FILE* err) {
  for (const CaseSpan& s : request_.samples)
    if (s.last > last) {
      std::fprintf(err,
                   "generator: --samples: case %d is not in the set, whose "
                   "cases are 1..%lld\n",
                   s.last, last);
      status_ = 2;
      return false;
    }
  last_ = last;
  // Only the cases there are: one stray file numbered far above the rest
  // costs no more than the check's line on it.
  numbers_.assign(ins, ins + count);
  cases_.reset(new Made[count]);
  // Beside DEST, under a name no other entry has; in a package, inside
  // it, beside the folder it replaces, on the same file system.
  char bits[16];
  std::snprintf(bits, sizeof bits, ".%08x.tmp",
                static_cast<unsigned>(unique_bits()));
  std::string temp =
      (in_place_ ? package_path(request_, package_folder(request_.layout))
                 : without_trailing_separators(request_.path)) +
      bits;
  if (!make_directory(temp.c_str())) {
    put_text(err, "generator: " + quoted_name(temp) + ": " +
                      failure_reason(errno) + "\n");
    return false;
  }
  temp_ = temp;
  if (archive_) {
    start_archive();
    return true;  // a failure is noted; the check goes on, to be reported
  }
  for (const std::string& dir :
       layout_directories(request_.layout, !request_.samples.empty())) {
    const std::string name = temp_ + "/" + dir;
    if (!make_directory(name.c_str())) {
      note_failure(quoted_name(name) + ": " + failure_reason(errno));
      return true;  // the check goes on, to be reported; finish removes it
    }
    made_.push_back(name);
  }
  if (validator_ && !write_validator())
    return true;  // noted; the check goes on, to be reported
  return true;
}

// The input validator, as a program that runs by its first line.
bool Exporter::write_validator() {
  const std::string dir = temp_ + "/input_validators";
  const std::string name = dir + "/validate.py";
  if (!make_directory(dir.c_str())) {
    note_failure(quoted_name(dir) + ": " + failure_reason(errno));
    return false;
  }
  made_.push_back(dir);
  const int fd = create_new_binary(name.c_str());
  bool ok = fd >= 0 && write_all(fd, kInputValidator, kInputValidatorSize);
  int saved = errno;
  if (fd >= 0 && !close_written(fd) && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    note_failure(quoted_name(name) + ": " + failure_reason(saved));
    return false;
  }
  make_executable(name.c_str());
  return true;
}

// The archive, in the temporary folder, begun: its entries at its top in
// the order of the cases, the validator first, each written as the check
// hands it on.
bool Exporter::start_archive() {
  const std::string archive = temp_ + "/" + kArchive;
  archive_fd_ = create_new_binary(archive.c_str());
  if (archive_fd_ < 0) {
    note_failure(quoted_name(archive) + ": " + failure_reason(errno));
    return false;
  }
  // Named as they are written: a million names held would take more
  // than the check.
  const size_t first = validator_ ? 1 : 0;
  auto name = [this, first](size_t k) -> std::string {
    if (k < first) return "input_validators/validate.py";
    const int i = numbers_[(k - first) / 2];
    return layout_name(request_.layout, i, last_,
                       (k - first) % 2 == 0 ? CaseFile::kIn : CaseFile::kOut,
                       sample(i));
  };
  zip_.reset(new ZipStream(first + 2 * numbers_.size(), name, archive_fd_,
                           temp_ + "/" + kAside));
  if (validator_) zip_->put(0, kInputValidator, kInputValidatorSize, true);
  return true;
}

// The archive completed, and renamed to DEST only where nothing is there
// by then.
bool Exporter::finish_archive() {
  std::string error;
  bool ok = zip_->finish(error);
  if (!close_written(archive_fd_) && ok) {
    ok = false;
    error = failure_reason(errno);
  }
  archive_fd_ = -1;
  if (!ok) {
    out_of_memory_ = zip_->out_of_memory();
    note_failure(request_.said + ": " + error);
    return false;
  }
  return true;
}

bool Exporter::put_in_archive() {
  const std::string archive = temp_ + "/" + kArchive;
  if (!rename_new(archive.c_str(), request_.path.c_str())) {
    note_failure(request_.said +
                 ": cannot put the export in place: " + failure_reason(errno));
    return false;
  }
  return true;
}

// Where case i's input file is copied: in the layout, or, for an archive,
// a large one's in a file of the temporary folder's own.
std::string Exporter::copy_name(int i) const {
  if (archive_) return temp_ + "/" + std::to_string(i) + ".in";
  return path(i, CaseFile::kIn);
}

// The archive's file of the case at place k: the validator comes first.
size_t Exporter::entry(size_t k, CaseFile kind) const {
  return (validator_ ? 1 : 0) + 2 * k + (kind == CaseFile::kIn ? 0 : 1);
}

// In a package: the old folder's other entries kept in the folder the
// export wrote.
bool Exporter::keep_old_entries() {
  const char* folder = package_folder(request_.layout);
  const std::string old = package_path(request_, folder);
  std::string error;
  if (is_directory(old.c_str()) &&
      !keep_entries(request_.layout, old, temp_ + "/" + folder, error)) {
    note_failure(error);
    return false;
  }
  return true;
}

// In a package: the folder the export wrote swapped in for the old one,
// and the validator put beside it.
bool Exporter::put_in_package() {
  const char* folder = package_folder(request_.layout);
  const std::string fresh = temp_ + "/" + folder;
  const std::string old = package_path(request_, folder);
  const std::string aside = temp_ + "/old";
  const std::string validators = package_path(request_, "input_validators");
  const std::string made = temp_ + "/input_validators";
  if (validator_ && !rename_new(made.c_str(), validators.c_str())) {
    note_failure(quoted_name(validators) + ": " + failure_reason(errno));
    return false;
  }
  if (!swap_in(fresh, old, aside)) {
    note_failure(quoted_name(old) +
                 ": cannot put the export in place: " + failure_reason(errno));
    if (validator_) rename_directory(validators.c_str(), made.c_str());
    return false;
  }
  return true;
}

Copy* Exporter::open_input(int i, int fd) {
  if (!going()) return nullptr;
  CaseCopy& c = copy_of(i);
  const std::string name = copy_name(i);
  if (!file_stamp(fd, c.opened)) {
    note_failure(case_name(i, CaseFile::kIn) + ": " + failure_reason(errno));
    return nullptr;
  }
  // Read again, after the system ran out of descriptors: from the start.
  close_copy(c);
  Made& made = cases_[c.k];
  if (made.input) remove_file(name.c_str());
  made.input = false;
  if (archive_ && c.opened.size < kInMemoryBelow) {
    c.memory.reset(new char[static_cast<size_t>(c.opened.size)]);
    c.copy.reset_memory(c.memory.get(), static_cast<size_t>(c.opened.size),
                        !request_.keep_bytes);
    return &c.copy;
  }
  c.copy.reset(create_new_binary(name.c_str()), !request_.keep_bytes);
  if (c.copy.fd < 0) {
    note_failure(quoted_name(name) + ": " + failure_reason(errno));
    return nullptr;
  }
  made.input = true;
  // A call more for each file: paid only where the file is large.
  if (c.opened.size >= kReserveFrom)
    reserve_space(c.copy.fd, 0, static_cast<uint64_t>(c.opened.size));
  return &c.copy;
}

void Exporter::close_copy(CaseCopy& c) {
  c.memory.reset();
  c.copy.memory = nullptr;
  if (c.copy.fd < 0) return;
  if (!close_written(c.copy.fd) && c.copy.error == 0) c.copy.error = errno;
  c.copy.fd = -1;
}

void Exporter::close_input(int i, int fd) {
  CaseCopy* open = open_copy(i);
  if (open == nullptr) return;
  CaseCopy& c = *open;
  if (c.copy.fd < 0 && c.copy.memory == nullptr) return drop_copy(i);
  const std::string name = copy_name(i);
  FileStamp now;
  // The copy is the file as it was read only if the file stood still
  // meanwhile: same file, same size, not written since it was opened.
  if (!file_stamp(fd, now) || !(now == c.opened))
    note_failure(case_name(i, CaseFile::kIn) +
                 ": changed while it was exported");
  const long long whole = c.opened.size - c.copy.dropped();
  if (c.copy.memory != nullptr) {
    close_in_memory(c, whole);
    return drop_copy(i);
  }
  const long long copied = size_of(c.copy.fd);
  if (copied == whole && c.copy.error == 0 && !request_.keep_bytes)
    end_text(c.copy, whole);
  close_copy(c);
  const int error = c.copy.error;
  const size_t k = c.k;
  drop_copy(i);
  if (error != 0)
    note_failure(quoted_name(name) + ": " + failure_reason(error));
  else if (copied != whole)
    note_failure(quoted_name(name) + ": " + std::to_string(copied) +
                 " bytes copied of " + std::to_string(whole));
  else if (archive_)
    zip_->put_file(entry(k, CaseFile::kIn), name, static_cast<uint64_t>(whole));
}

// A small input file's copy, whole in memory, handed to the archive:
// compressed here, on the thread that read it.
void Exporter::close_in_memory(CaseCopy& c, long long whole) {
  const int i = numbers_[c.k];
  const std::string name =
      layout_name(request_.layout, i, last_, CaseFile::kIn, sample(i));
  const long long copied = c.copy.extent;
  if (c.copy.error != 0)
    note_failure(quoted_name(name) + ": " + failure_reason(c.copy.error));
  else if (copied != whole)
    note_failure(quoted_name(name) + ": " + std::to_string(copied) +
                 " bytes copied of " + std::to_string(whole));
  else {
    // As end_text does for a file.
    if (whole > 0 && !request_.keep_bytes) c.memory[whole - 1] = '\n';
    zip_->put(entry(c.k, CaseFile::kIn), c.memory.get(),
              static_cast<size_t>(whole), false);
  }
}

void Exporter::answer(int i, int fd, const char* head, size_t n) {
  if (!going()) return;
  // An answer file longer than its head fails the check; one that grew
  // since is not the file checked.
  if (size_of(fd) != static_cast<long long>(n)) {
    note_failure(case_name(i, CaseFile::kOut) +
                 ": changed while it was exported");
    return;
  }
  const std::string text =
      request_.keep_bytes ? std::string(head, n) : answer_text(head, n);
  if (archive_) {
    zip_->put(entry(place(i), CaseFile::kOut), text.data(), text.size(), false);
    return;
  }
  const std::string name = path(i, CaseFile::kOut);
  int out = create_new_binary(name.c_str());
  if (out < 0) {
    note_failure(quoted_name(name) + ": " + failure_reason(errno));
    return;
  }
  cases_[place(i)].answer = true;
  bool ok = write_all(out, text.data(), text.size());
  int saved = errno;
  if (!close_written(out) && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) note_failure(quoted_name(name) + ": " + failure_reason(saved));
}

void Exporter::close_copies() {
  std::lock_guard<std::mutex> hold(open_mutex_);
  for (auto& open : open_) close_copy(open.second);
  open_.clear();
}

bool Exporter::remove_tree(FILE* err) {
  close_copies();
  if (in_place_) {
    // Inside a package, beside its folder: the tree holds copies of the
    // old folder's other entries, or the old folder itself, as well as
    // what the export wrote; all of it goes.
    std::string reason;
    if (remove_directory_tree(temp_, reason)) return true;
    put_text(err, "generator: " + quoted_name(temp_) +
                      ": cannot remove it: " + reason + "\n");
    return false;
  }
  if (archive_) {
    zip_.reset();  // its files closed first, which Windows asks
    if (archive_fd_ >= 0) close_fd(archive_fd_);
    archive_fd_ = -1;
    remove_file((temp_ + "/" + kArchive).c_str());
    remove_file((temp_ + "/" + kAside).c_str());
  } else if (validator_) {
    remove_file((temp_ + "/input_validators/validate.py").c_str());
  }
  for (size_t k = 0; k < numbers_.size(); k++) {
    if (cases_[k].input) remove_file(copy_name(numbers_[k]).c_str());
    if (cases_[k].answer)
      remove_file(path(numbers_[k], CaseFile::kOut).c_str());
  }
  for (auto dir = made_.rbegin(); dir != made_.rend(); ++dir)
    remove_directory(dir->c_str());
  if (remove_directory(temp_.c_str())) return true;
  put_text(err, "generator: " + quoted_name(temp_) +
                    ": cannot remove it: " + failure_reason(errno) + "\n");
  return false;
}

// What was asked for is written before the export is put in place: once
// it is, the status says that it is, and nothing may fail after.
bool Exporter::said_all(FILE* out, FILE* err, bool verbose) {
  put_text(out, summary_);
  if (std::fflush(out) != 0 || std::ferror(out)) {
    note_failure("standard output: " + failure_reason(errno));
    return false;
  }
  if (verbose && (std::fflush(err) != 0 || std::ferror(err))) {
    note_failure("standard error: " + failure_reason(errno));
    return false;
  }
  return true;
}

void Exporter::abandon(FILE* err) {
  close_copies();
  if (!temp_.empty()) remove_tree(err);
}

// The export made whole under its temporary name, all that may fail
// before it is put in place but the renames: the archive's central
// directory written, a package's old entries kept.
bool Exporter::made_whole() {
  if (archive_) return finish_archive() && going();
  if (in_place_) return keep_old_entries() && going();
  return true;
}

int Exporter::finish(int check_status, FILE* out, FILE* err, bool verbose) {
  close_copies();
  // A signal may come while the summary is written (SIGPIPE): looked for
  // again after it.
  if (!temp_.empty() && check_status == 0 && going() && made_whole() &&
      said_all(out, err, verbose) && going()) {
    if (in_place_) {
      if (put_in_package()) {
        remove_tree(err);  // the old folder, now under temp_
        return 0;
      }
    } else if (archive_) {
      if (put_in_archive()) {
        remove_tree(err);
        return 0;
      }
    } else if (rename_directory(temp_.c_str(), request_.path.c_str())) {
      return 0;
    } else {
      note_failure(request_.said + ": cannot put the export in place: " +
                   failure_reason(errno));
    }
  }
  if (!temp_.empty()) remove_tree(err);
  if (int sig = interrupt_signal()) {
    put_text(err, "generator: interrupted; nothing was exported to " +
                      request_.said + "\n");
    end_by_signal(sig);
    return 128 + sig;
  }
  if (temp_.empty()) return status_;  // refused before it began
  // Said by main, as where the check runs out.
  if (out_of_memory_) throw std::bad_alloc();
  // The check's counts, with the lines of what failed, not on out,
  // where a script would take them for a plain check's.
  if (check_status != 0 && !summary_.empty())
    put_text(err, "generator: " + summary_);
  if (check_status != 0)
    put_text(err,
             "generator: " + request_.said +
                 (no_verdict_ ? ": nothing exported, since the check could not "
                                "read the set\n"
                              : ": nothing exported, since the set does not "
                                "hold\n"));
  else
    put_text(err, "generator: " + failure_ + "; nothing exported to " +
                      request_.said + "\n");
  return 1;
}

int export_set(const ExportRequest& request, FILE* out, FILE* err, bool verbose,
               const SeededBatch* recipe) {
  Exporter exporter(request);
  if (!exporter.look_at_dest(err)) return 1;
  // What a signal stops is removed before the run exits. The handlers stay
  // to the end: a signal once DEST is in place changes nothing.
  catch_interrupts(false);
  catch_ending_signals();
  int checked;
  try {
    checked = run_check(out, err, verbose, recipe, &exporter);
  } catch (const std::bad_alloc&) {
    // The check's memory is given back by now, which leaves room to
    // remove the tree before main says so.
    exporter.abandon(err);
    throw;
  }
  const int status = exporter.finish(checked, out, err, verbose);
  if (status == 0 && verbose)
    put_text(err, "generator: exported to " + request.said + "\n");
  return status;
}
