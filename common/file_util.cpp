// file_util.cpp - The descriptor owner, the model lock and the check of
// standard output.

#include "file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// 'VoFinishOutput()' - Flush standard output and report a write that failed.
int VoFinishOutput(int nStatus, int nFailStatus) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return nStatus;
  // A write that failed before this flush leaves no errno behind.
  const char *reason = errno != 0 ? std::strerror(errno) : "write error";
  std::fprintf(stderr, "Error: cannot write standard output: %s\n", reason);
  return nStatus != 0 ? nStatus : nFailStatus;
}
