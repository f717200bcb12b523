// file_util.h - Owners for descriptors and streams, the model lock, and the
// commit step that puts a rewritten data file in place.
//
// The print filters read the model's files at any moment, so no data file is
// ever edited in place: a complete new copy is written beside it, given mode
// 0666, flushed to the disk and renamed over the file in one step. A reader
// sees either the old or the new complete file under its name, never a
// missing or partial one.

#pragma once

#include <cstdio>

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

// A move-only owner of a stdio stream; close() reports the close's result.
class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(std::FILE *fp) : fp_(fp) {}
  UniqueFile(UniqueFile &&other) noexcept : fp_(other.release()) {}
  UniqueFile &operator=(UniqueFile &&other) noexcept;
  UniqueFile(const UniqueFile &) = delete;
  UniqueFile &operator=(const UniqueFile &) = delete;
  ~UniqueFile() { close(); }

  std::FILE *get() const { return fp_; }
  explicit operator bool() const { return fp_ != nullptr; }
  std::FILE *release() {
    std::FILE *fp = fp_;
    fp_ = nullptr;
    return fp;
  }
  // Closes the stream; returns 0, or EOF when the close (and its flush) failed.
  int close();

 private:
  std::FILE *fp_ = nullptr;
};

// 'VoOpenRead()' - Open a file for reading with close-on-exec; null on failure.
std::FILE *VoOpenRead(const char *pszPath);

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

// 'VoFsyncParentDir()' - Flush the directory that holds a path, so that a
// rename into it survives a power cut. Returns 0 or -1.
int VoFsyncParentDir(const char *pszPath);

// 'VoCommitFile()' - Put a completely written new copy in place of a file.
//
// Flushes and checks the stream, gives the copy mode 0666, syncs it to the
// disk, closes it and renames it over pszPath, then syncs the directory.
// The stream is always closed. On any failure the copy is removed, the file
// under pszPath is left as it was, and -1 is returned with errno telling why.
int VoCommitFile(std::FILE *fpCopy, const char *pszCopyPath,
                 const char *pszPath);
