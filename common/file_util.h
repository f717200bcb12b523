// file_util.h - The descriptor owner, the model lock that serialises every
// rewrite of one model's files, and the check of standard output as a tool
// ends.
//
// Reading a file is file_read.h's job, rewriting one atomic_file.h's.

#pragma once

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

// The exclusive advisory lock that serialises every rewrite of one model's
// files: both tools hold it on the model's inf/ directory from their first
// look into a model file to their last rename. A directory that cannot be
// opened means no lock; the file operations then report their own errors.
class ModelLock {
 public:
  ModelLock() = default;
  explicit ModelLock(const char *pszDirPath) { Acquire(pszDirPath); }
  ModelLock(ModelLock &&) noexcept = default;
  ModelLock &operator=(ModelLock &&) noexcept = default;

  // Takes the lock (waiting for it); returns true when held.
  bool Acquire(const char *pszDirPath);
  bool held() const { return fd_.valid(); }
  void Release() { fd_.reset(); }

 private:
  UniqueFd fd_;
};

// 'VoFinishOutput()' - Flush standard output as a tool ends. A write that
// failed (now or earlier: a full disk, a closed pipe, /dev/full) is
// reported on standard error with the system's reason, and a run that
// would have ended with status 0 ends with nFailStatus instead. Returns the
// exit status.
int VoFinishOutput(int nStatus, int nFailStatus);
