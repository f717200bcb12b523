// file_util.h - Owners for descriptors and streams, the model lock, and the
// low-level steps of every rewrite of a data file.
//
// The print filters read the model's files at any moment, so no data file is
// ever edited in place: a complete new copy is written beside it, given mode
// 0666, flushed to the disk and renamed over the file in one step. A reader
// sees either the old or the new complete file under its name, never a
// missing or partial one.
//
// Only regular files are read or replaced: a path that names a device, a
// FIFO, a directory or a socket is refused before it is opened, so that no
// run blocks on it or replaces a device node with a file. Every read and
// write goes through read(2) and write(2), and a failed read is an error,
// never the end of the file.

#pragma once

#include <cstddef>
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

// 'VoOpenRegular()' - Open a regular file for reading (close-on-exec).
//
// The path is looked at first (symbolic links followed): anything but a
// regular file is refused without being opened, with errno EISDIR for a
// directory and EINVAL otherwise. Returns the descriptor, or -1 with errno.
int VoOpenRegular(const char *pszPath);

// 'VoIsAbsent()' - Whether an errno from an open means "no such file".
bool VoIsAbsent(int nErrno);

// 'VoOpenRead()' - VoOpenRegular() as a stdio stream whose reads go through
// read(2): a failed read sets the stream's error flag (ferror), it never
// looks like the end of the file. Null on failure, with errno.
std::FILE *VoOpenRead(const char *pszPath);

// 'VoStreamFd()' - The descriptor that a stream reads, for a stream of
// VoOpenRead() as for any other; -1 for a stream without one (a memory
// stream, or one of VoOpenRead() beyond the few it keeps track of).
int VoStreamFd(std::FILE *fp);

// 'VoReadSome()' - read(2), retried when a signal interrupts it.
long VoReadSome(int fd, void *pBuf, std::size_t nSize);

// 'VoWriteAll()' - Write all nSize bytes, retrying short writes and signal
// interruptions. Returns 0, or -1 with errno (a write that accepts nothing
// counts as a failure).
int VoWriteAll(int fd, const void *pData, std::size_t nSize);

// 'VoCreateCopy()' - Create the new copy of a data file at pszPath.
//
// A stale file of that name is removed first (the removal never follows a
// symbolic link; anything but "no such file" is an error), then the copy is
// created with O_EXCL and O_NOFOLLOW, so that no planted link or file is
// ever written through, and given mode 0666. Returns the descriptor, or -1
// with errno.
int VoCreateCopy(const char *pszPath);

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

// 'VoFinishOutput()' - Flush standard output as a tool ends. A write that
// failed (now or earlier: a full disk, a closed pipe, /dev/full) is
// reported on standard error with the system's reason, and a run that
// would have ended with status 0 ends with nFailStatus instead. Returns the
// exit status.
int VoFinishOutput(int nStatus, int nFailStatus);

// 'VoFinishCopy()' - Sync a completely written copy to the disk and close
// its descriptor (which is given up either way). Returns 0, or -1 with errno.
int VoFinishCopy(UniqueFd &copy);
