// file_util.cpp - The descriptor owner and the check of standard output.

#include "file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// Closes descriptors as their owner changes, splits and compares paths, and turns a failed flush
// of standard output into a failing exit status.
UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string VoFolderOf(const char *pszPath) {
  const char *slash = std::strrchr(pszPath, '/');
  if (slash == nullptr) return ".";
  // For "/x" the length computed below would be 0 and give an empty string.
  if (slash == pszPath) return "/";
  return std::string(pszPath, static_cast<std::size_t>(slash - pszPath));
}

bool VoSameFile(const char *pszA, const char *pszB) {
  struct stat a {}, b {};
  return ::stat(pszA, &a) == 0 && ::stat(pszB, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void VoStartOutput() { std::signal(SIGPIPE, SIG_DFL); }

int VoFinishOutput(int nStatus, int nFailStatus) {
  // Cleared so that a nonzero errno below comes from this flush, not from some earlier call.
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return nStatus;
  // A write that failed before this flush leaves no errno behind.
  const char *reason = errno != 0 ? std::strerror(errno) : "write error";
  std::fprintf(stderr, "Error: cannot write standard output: %s\n", reason);
  // An earlier failure keeps its status; only 0 becomes nFailStatus.
  return nStatus != 0 ? nStatus : nFailStatus;
}
