// file_util.h - The descriptor owner and the check of standard output as a
// tool ends.
//
// Reading a file is file_read.h's job, rewriting one atomic_file.h's, and
// locking a model model_lock.h's.

#pragma once

#include <string>

// Mode of every data file that the tools write.
inline constexpr unsigned kVoDataFileMode = 0666;

// A move-only owner of a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept;
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// 'VoFolderOf()' - The folder part of a path: "." for a bare name, "/" for
// a name in the root folder.
std::string VoFolderOf(const char *pszPath);

// 'VoSameFile()' - Whether two paths name one file (the same device and
// inode); false when either cannot be looked at.
bool VoSameFile(const char *pszA, const char *pszB);

// 'VoStartOutput()' - Restore the default action of SIGPIPE as a tool starts,
// which a caller may have left ignored: a reader of standard output that
// goes away (| head, | grep -q) then ends the tool by SIGPIPE, as it ends a
// filter. A change writes to standard output only after its last rename.
void VoStartOutput();

// 'VoFinishOutput()' - Flush standard output as a tool ends. A write that
// failed (now or earlier: a full disk, a closed pipe, /dev/full) is
// reported on standard error with the system's reason, and a run that
// would have ended with status 0 ends with nFailStatus instead. Returns the
// exit status.
int VoFinishOutput(int nStatus, int nFailStatus);
