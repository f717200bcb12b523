// model_lock.cpp - The model's lock file and the bounded wait for it.

#include "model_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "install_root.h"
#include "vomodel.h"

namespace {

constexpr mode_t kLockFileMode = 0600;      // the model's writers alone can open it
constexpr long kFirstPauseNs = 1000000;     // 1 ms, doubled after each try
constexpr long kLongestPauseNs = 50000000;  // 50 ms

// 'SecondsSince()' - Monotonic seconds since a start reading.
double SecondsSince(const timespec &start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

int ModelLock::Acquire(const char *pszPath, int nWaitSeconds) {
  fd_.reset(
      ::open(pszPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockFileMode));
  struct stat st {};
  if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd_.reset();
    return 0;
  }

  // An open file description lock belongs to this descriptor alone: closing
  // it (or the end of the process, however it ends) releases the lock.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  long pauseNs = kFirstPauseNs;
  for (;;) {
    if (::fcntl(fd_.get(), F_OFD_SETLK, &whole) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      fd_.reset();  // a file system without locks: no lock, as above
      return 0;
    }
    if (SecondsSince(start) >= nWaitSeconds) break;
    timespec pause{0, pauseNs};
    ::nanosleep(&pause, nullptr);
    pauseNs = pauseNs * 2 < kLongestPauseNs ? pauseNs * 2 : kLongestPauseNs;
  }
  fd_.reset();
  return -1;
}

int VoLockModel(const char *pszModelCode, ModelLock *pLock, char *pszFolder,
                std::size_t nSize) {
  char path[kVoPrintconfPathSize];
  if (VoModelPath(VO_FILE_LOCK, pszModelCode, path, sizeof path) != 0) return 0;
  if (pLock->Acquire(path, kVoLockWaitSeconds) == 0) return 0;
  VoModelPath(VO_DIR_INF, pszModelCode, pszFolder, nSize);
  return -1;
}
