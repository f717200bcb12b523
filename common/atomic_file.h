// atomic_file.h - The one way the tools rewrite a data file.
//
// The print filters read the model's files at any moment, so no data file is
// ever edited in place. A rewrite goes like this:
//
//   1. AtomicFile::Create() makes the new copy beside the file, under the
//      name that VoCopyPath() forms (the label format tool's "<file>.$$$",
//      the settings tool's fixed hidden name). A stale copy of that name,
//      left by a killed run, is removed first; the copy is then created with
//      O_CREAT|O_EXCL|O_NOFOLLOW, so that no planted file or link is ever
//      written through, and a data file is given mode 0666. With a backup,
//      the file first gets a second name, "<file>.old" (a hard link, or a
//      copy where the file system has none), which it keeps until the end
//      of the rewrite: the settings file always has its old content under
//      one of its names.
//   2. Write() fills it; Finish() flushes it, syncs it to the disk and
//      closes it, reporting any failure of those steps.
//   3. Commit() puts it in place of the file in one step, by rename(2), and
//      syncs the directory so that the rename survives a power cut.
//   4. A copy that was never committed is removed by the destructor.
//
// A reader therefore always sees either the old or the new complete file
// under its name, never a missing or partial one. A run killed before
// step 3 leaves the file as it was and a stale copy, which the next rewrite
// removes; a run killed after it leaves the new file.
//
// AtomicBatch commits several copies back to back, all or none: each copy
// changes places with its file in one step (renameat2 RENAME_EXCHANGE), so
// that until the last one is in place the old contents are still at hand
// under the copies' names; when a step fails, the files already changed are
// exchanged back. Only after the last exchange are the old contents
// removed. A file system that cannot exchange two names gets plain renames,
// in the order in which the copies were added: a caller orders its files so
// that a rerun of the same operation finishes what a killed run began.

#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "file_util.h"

// 'VoWriteAll()' - Write all nSize bytes, retrying short writes and signal
// interruptions. Returns 0, or -1 with errno (a write that accepts nothing
// counts as a failure).
int VoWriteAll(int fd, const void *pData, std::size_t nSize);

// How a file's new copy is named beside it.
enum class CopyName {
  kDollar,  // "<file>.$$$": the label format tool (at most 1023 characters)
  kHidden,  // ".<file>~" in the file's folder: the settings tool (at most
            // 1024 characters, so it fits wherever "<file>.old" fits)
};

// 'VoCopyPath()' - The path of a file's new copy into *pCopy. Returns 0, or
// -1 (errno ENAMETOOLONG) when it is longer than its tool's path limit.
int VoCopyPath(const char *pszTarget, CopyName name, std::string *pCopy);

// How a new copy's mode is set: a data file of a model gets 0666, which the
// print filters and both tools rely on; any other output (the label
// catalogue) gets what the process's umask leaves of 0666; a file that the
// user named (a settings file given with -rcfile) keeps the permission bits
// it has, so that a private one stays private.
enum class CopyMode { kDataFile, kUmask, kKeep };

// What AtomicFile::Create() makes.
struct CopyOptions {
  CopyMode mode = CopyMode::kDataFile;
  CopyName name = CopyName::kDollar;
  bool backup = false;  // the "<file>.old" name while the file is rewritten
};

// The new copy of one data file.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;
  // A copy that was never committed is removed.
  ~AtomicFile();

  // The steps of a rewrite, to name the one that failed.
  enum class Step { kNone, kBackup, kCopy, kCommit };

  // What a call came to: the step that failed (kNone: none did) and the
  // errno of its failure, so that a caller can name the path that failed.
  struct Result {
    Step failed = Step::kNone;
    int error = 0;
    bool ok() const { return failed == Step::kNone; }
  };

  // 'Create()' - Make the backup name, if asked (kBackup), and create the
  // new copy of the file pszTarget (kCopy): step 1.
  Result Create(const char *pszTarget, const CopyOptions &options = CopyOptions());

  // 'Write()' - Append bytes to the copy, through a buffer. The first
  // failure is kept and reported by Finish().
  void Write(const char *pData, std::size_t nLength);

  // 'LineOpen()' - Whether the last byte written did not end a line.
  bool LineOpen() const { return lineOpen_; }

  // 'Finish()' - Flush, sync and close the copy (step 2); a failure, the
  // first of these steps' or of a Write(), is kCopy's.
  Result Finish();

  // 'Commit()' - Finish() if not done, then rename the copy over the file
  // (kCommit) and sync the directory (step 3).
  Result Commit();

  const std::string &target() const { return target_; }
  const std::string &copy() const { return copy_; }
  // The backup name (cut to its limit when it does not fit, for messages).
  const std::string &backup() const { return backup_; }

 private:
  friend class AtomicBatch;

  void Put(const char *pData, std::size_t nLength);

  int MakeBackup();
  int FinishCopy();

  std::string target_;
  std::string copy_;
  std::string backup_;
  bool backupMade_ = false;  // the backup name exists and is ours to remove
  UniqueFd fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
  bool lineOpen_ = false;
  int error_ = 0;
  bool created_ = false;    // the copy exists under copy_
  bool finished_ = false;   // it is synced and closed
  bool committed_ = false;  // its content is in place of the target
};

// Several copies, committed together.
class AtomicBatch {
 public:
  using Result = AtomicFile::Result;

  // 'Add()' - Create one more copy, "<file>.$$$", of a data file
  // (AtomicFile::Create()); *ppFile receives it, or null on a failure.
  Result Add(const char *pszTarget, AtomicFile **ppFile);

  // 'Commit()' - Finish every copy (kCopy), then put them in place in the
  // order they were added (kCommit), all or none (see the top of this file).
  Result Commit();

 private:
  std::vector<std::unique_ptr<AtomicFile>> files_;
};
