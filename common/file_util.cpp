// file_util.cpp - The descriptor owner and the model lock.

#include "file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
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
