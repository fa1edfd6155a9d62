#ifndef GENERATOR_EXPORT_H_
#define GENERATOR_EXPORT_H_

// --export LAYOUT DEST: the set checked, and as it is read copied into a
// new directory tree named as a judge wants the files. Each file is
// written as the judges' tools want text (unless the set's bytes are kept):
// the header's line end LF, and the last value's space, or an answer's
// line end, made one LF, so that every file ends in a line end and
// nothing else differs. The tree is built
// under a temporary name beside DEST and renamed to DEST once the check
// holds and every file is complete; on any failure or interrupt it is
// removed, and nothing else is written. Where DEST ends in .zip, the
// temporary folder holds instead the archive (zip_writer.h's ZipStream),
// written as the files are read, with no tree: each small input file's
// copy in memory, a large one's in a file there until the end.

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "case_names.h"
#include "check.h"
#include "layouts.h"
#include "platform.h"
#include "source.h"
#include "zip_writer.h"

// What --export asks for: the layout, the sample cases, and DEST as given
// (said) and as a full path (path).
struct ExportRequest {
  Layout layout = Layout::kPlain;
  std::vector<CaseSpan> samples;
  // The set's bytes exactly, where the judges' text is written otherwise.
  bool keep_bytes = false;
  std::string said;
  std::string path;
};

// The copies the check hands what it reads to. Thread-safe: the check's
// workers open and close case files at once.
class Exporter : public CaseCopies {
 public:
  explicit Exporter(ExportRequest request) : request_(std::move(request)) {}
  ~Exporter() override;

  // DEST must not exist or be an empty directory, or, for a layout whose
  // files go in a folder of a package (package.h), be that package; nor
  // may it lie inside the set, the current directory. False, having said
  // why on err, where it is anything else.
  bool look_at_dest(FILE* err);

  // Makes the temporary tree for cases 1..last, whose input files are
  // ins[0..count).
  bool start(long long last, const int* ins, size_t count, FILE* err) override;
  Copy* open_input(int i, int fd) override;
  void close_input(int i, int fd) override;
  void answer(int i, int fd, const char* head, size_t n) override;
  void no_verdict() override { no_verdict_ = true; }
  // Kept: said on out only where the export goes in place.
  bool take_summary(const std::string& line) override {
    summary_ = line;
    return true;
  }

  // After the check, which returned check_status: where all held, writes
  // the check's summary on out and flushes it (and with verbose err), the
  // check's words, then renames the tree to DEST; or else, or where that
  // fails, removes it, saying why on err, and where the set failed, the
  // summary there too: a failed export says nothing on out.
  // Returns the exit status; where a signal of catch_ending_signals came,
  // ends the process by it.
  int finish(int check_status, FILE* out, FILE* err, bool verbose);

  // Removes the tree, where the check ends in an exception.
  void abandon(FILE* err);

  // The temporary tree's name, once made.
  const std::string& temp() const { return temp_; }

 private:
  // A case input file's copy, while the file is open: only the files read
  // at once have one, so that memory does not grow with the cases.
  struct CaseCopy {
    Copy copy;
    FileStamp opened;
    size_t k = 0;  // the case's place among those with an input file
    // For an archive, a small input file's copy: in memory, not a file.
    std::unique_ptr<char[]> memory;
  };
  // What is written of each case, kept to the end, for a failed export
  // to remove: a byte each, as the copies are made on several threads.
  struct Made {
    bool input = false;  // its input file's copy
    bool answer = false;
  };

  size_t place(int i) const;
  CaseCopy& copy_of(int i);
  CaseCopy* open_copy(int i);
  void drop_copy(int i);
  void close_copies();
  bool said_all(FILE* out, FILE* err, bool verbose);
  bool sample(int i) const;
  std::string path(int i, CaseFile kind) const;
  void note_failure(const std::string& message);
  bool going() const;
  void close_copy(CaseCopy& c);
  bool remove_tree(FILE* err);
  bool look_at_validators(FILE* err);
  bool write_validator();
  bool made_whole();
  bool keep_old_entries();
  bool put_in_package();
  bool finish_archive();
  bool put_in_archive();
  bool start_archive();
  std::string copy_name(int i) const;
  size_t entry(size_t k, CaseFile kind) const;
  void close_in_memory(CaseCopy& c, long long whole);

  ExportRequest request_;
  int status_ = 1;  // where start refuses
  long long last_ = 0;
  std::string temp_;  // empty until made
  // DEST is a package already, whose folder the export replaces.
  bool in_place_ = false;
  // An input validator goes in the package: kattis's, where it has none.
  bool validator_ = false;
  // DEST ends in .zip: the layout goes into an archive of that name.
  bool archive_ = false;
  // The archive, written as the check reads the set.
  std::unique_ptr<ZipStream> zip_;
  int archive_fd_ = -1;
  bool out_of_memory_ = false;  // what the archive's writing ran out of
  bool no_verdict_ = false;     // the check could not read the set
  std::string summary_;         // the check's summary line, once it is done
  std::vector<std::string> made_;
  std::vector<int> numbers_;       // the cases with an input file, sorted
  std::unique_ptr<Made[]> cases_;  // theirs, in that order
  std::map<int, CaseCopy> open_;   // by case, under open_mutex_
  std::mutex open_mutex_;
  std::mutex mutex_;
  std::string failure_;  // the first, once there is one
  std::atomic<bool> failed_{false};
};

// --export: checks the set in the current directory as run_check does,
// against recipe where there is one, copying it into the layout. Returns
// the exit status.
int export_set(const ExportRequest& request, FILE* out, FILE* err, bool verbose,
               const SeededBatch* recipe);

#endif  // GENERATOR_EXPORT_H_
