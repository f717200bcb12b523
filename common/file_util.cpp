// file_util.cpp - Descriptor and stream owners, the model lock and the commit
// step for rewritten data files.

#include "file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// 'VoOpenRead()' - Open a file for reading with close-on-exec.
std::FILE *VoOpenRead(const char *pszPath) {
  return std::fopen(pszPath, "re");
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
  std::string dir(pszPath);
  std::size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos)
    dir = ".";
  else if (slash == 0)
    dir = "/";
  else
    dir.resize(slash);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  return ::fsync(fd.get()) == 0 ? 0 : -1;
}

// 'VoCommitFile()' - Put a completely written new copy in place of a file.
int VoCommitFile(std::FILE *fpCopy, const char *pszCopyPath,
                 const char *pszPath) {
  UniqueFile copy(fpCopy);
  bool ok = std::fflush(copy.get()) == 0 && !std::ferror(copy.get());
  int fd = ok ? ::fileno(copy.get()) : -1;
  ok = ok && ::fchmod(fd, kVoDataFileMode) == 0;
  ok = ok && ::fsync(fd) == 0;
  int saved = errno;
  if (copy.close() != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && std::rename(pszCopyPath, pszPath) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(pszCopyPath);
    errno = saved;
    return -1;
  }
  // The new content is in place; syncing the directory makes the rename
  // durable. A file system that cannot sync directories loses nothing here.
  VoFsyncParentDir(pszPath);
  return 0;
}
