// file_util.cpp - Descriptor and stream owners, the model lock and the commit
// step for rewritten data files.

#include "file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

UniqueFile &UniqueFile::operator=(UniqueFile &&other) noexcept {
  if (this != &other) {
    close();
    fp_ = other.release();
  }
  return *this;
}

int UniqueFile::close() {
  if (fp_ == nullptr) return 0;
  int rc = std::fclose(fp_);
  fp_ = nullptr;
  return rc;
}

// 'VoOpenRegular()' - Open a regular file for reading.
int VoOpenRegular(const char *pszPath) {
  // Look before opening: opening a FIFO may block and opening a device may
  // act on it.
  struct stat st {};
  if (::stat(pszPath, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // O_NONBLOCK keeps the open from blocking should the name have been
  // replaced by a FIFO in between; the check is then repeated on the
  // descriptor itself. Reads of a regular file never block either way.
  UniqueFd fd(::open(pszPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd.release();
}

// 'VoIsAbsent()' - Whether an errno from an open means "no such file".
bool VoIsAbsent(int nErrno) { return nErrno == ENOENT || nErrno == ENOTDIR; }

// 'VoReadSome()' - read(2), retried when a signal interrupts it.
long VoReadSome(int fd, void *pBuf, std::size_t nSize) {
  ssize_t n;
  do {
    n = ::read(fd, pBuf, nSize);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

namespace {

// The stdio side of VoOpenRead(): reads through read(2), closes with close(2).
ssize_t CookieRead(void *cookie, char *buf, std::size_t size) {
  return VoReadSome(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)), buf, size);
}

// The descriptors under the streams of VoOpenRead() that are open, for
// VoStreamFd(); a run holds one or two at a time.
struct StreamFd {
  std::FILE *fp;
  int fd;
};
constexpr int kStreamFdSlots = 8;
StreamFd g_streamFds[kStreamFdSlots];

void RememberStreamFd(std::FILE *fp, int fd) {
  for (StreamFd &slot : g_streamFds) {
    if (slot.fp == nullptr) {
      slot = {fp, fd};
      return;
    }
  }
}

int CookieClose(void *cookie) {
  int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  for (StreamFd &slot : g_streamFds) {
    if (slot.fp != nullptr && slot.fd == fd) slot = {nullptr, -1};
  }
  return ::close(fd);
}

constexpr std::size_t kReadStreamBuffer = 64 * 1024;

}  // namespace

// 'VoOpenRead()' - Open a regular file as a stdio stream for reading.
std::FILE *VoOpenRead(const char *pszPath) {
  int fd = VoOpenRegular(pszPath);
  if (fd < 0) return nullptr;
  cookie_io_functions_t io{};
  io.read = CookieRead;
  io.close = CookieClose;
  std::FILE *fp =
      ::fopencookie(reinterpret_cast<void *>(static_cast<std::intptr_t>(fd)), "r", io);
  if (fp == nullptr) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return nullptr;
  }
  std::setvbuf(fp, nullptr, _IOFBF, kReadStreamBuffer);
  RememberStreamFd(fp, fd);
  return fp;
}

// 'VoStreamFd()' - The descriptor under a stream.
int VoStreamFd(std::FILE *fp) {
  int fd = ::fileno(fp);
  if (fd >= 0) return fd;
  for (const StreamFd &slot : g_streamFds) {
    if (slot.fp == fp) return slot.fd;
  }
  return -1;
}

// 'VoWriteAll()' - Write every byte, or fail.
int VoWriteAll(int fd, const void *pData, std::size_t nSize) {
  const char *p = static_cast<const char *>(pData);
  while (nSize > 0) {
    ssize_t n = ::write(fd, p, nSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    p += n;
    nSize -= static_cast<std::size_t>(n);
  }
  return 0;
}

// 'VoCreateCopy()' - Create the new copy of a data file.
int VoCreateCopy(const char *pszPath) {
  if (::unlink(pszPath) != 0 && errno != ENOENT) return -1;
  UniqueFd fd(::open(pszPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return -1;
  if (::fchmod(fd.get(), kVoDataFileMode) != 0) {
    int saved = errno;
    fd.reset();
    ::unlink(pszPath);
    errno = saved;
    return -1;
  }
  return fd.release();
}

// 'VoFinishCopy()' - Sync a written copy and close it.
int VoFinishCopy(UniqueFd &copy) {
  int fd = copy.release();
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  int saved = errno;
  // A close that fails reports a write that never reached the disk.
  if (::close(fd) != 0 && rc == 0) {
    rc = -1;
    saved = errno;
  }
  errno = saved;
  return rc == 0 ? 0 : -1;
}

// 'ModelLock::Acquire()' - Take the exclusive lock on a model directory.
bool ModelLock::Acquire(const char *pszDirPath) {
  fd_.reset(::open(pszDirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_.valid()) return false;
  int rc;
  do {
    rc = ::flock(fd_.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) fd_.reset();
  return fd_.valid();
}

// 'VoFsyncParentDir()' - Flush the directory that holds a path.
int VoFsyncParentDir(const char *pszPath) {
  const char *slash = std::strrchr(pszPath, '/');
  const std::string dir =
      slash == nullptr   ? std::string(".")
      : slash == pszPath ? std::string("/")
                         : std::string(pszPath, static_cast<std::size_t>(slash - pszPath));
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  return ::fsync(fd.get()) == 0 ? 0 : -1;
}

// 'VoFinishOutput()' - Flush standard output and report a write that failed.
int VoFinishOutput(int nStatus, int nFailStatus) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return nStatus;
  // A write that failed before this flush leaves no errno behind.
  const char *reason = errno != 0 ? std::strerror(errno) : "write error";
  std::fprintf(stderr, "Error: cannot write standard output: %s\n", reason);
  return nStatus != 0 ? nStatus : nFailStatus;
}
