// model_lock.cpp - The model's lock file, a saved file's own lock, and the
// bounded wait for either.

#include "model_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "vomodel.h"

namespace {

constexpr char kLockFileName[] = ".lock";
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr std::size_t kMaxAclSize = 4096;  // far more entries than a folder has
constexpr long kRetickMicroseconds = 20000;  // the timer's repeat past the bound

// POSIX ACL entries as the kernel stores them: a 4-byte version, then 8
// bytes an entry (tag and permission, 16 bits each, and an id of 32 bits),
// all little-endian.
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;
constexpr unsigned kAclUserObj = 0x01;
constexpr unsigned kAclWrite = 0x02;
constexpr unsigned kAclReadWrite = 0x06;

// 'OnWaitTimer()' - Does nothing: the signal only interrupts the blocked wait.
void OnWaitTimer(int) {}

double SecondsSince(const timespec &start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// 'BlockForLock()' - Take the write lock of a descriptor's open file
// description, blocking in the kernel (F_OFD_SETLKW), which queues the
// waiters, until the lock is had or dSeconds have passed. An interval timer
// interrupts the wait at the bound, and again every few milliseconds should
// its first signal come before the wait began. Returns 0 when held, 1 when
// the bound passed, -1 with errno when the file takes no lock.
int BlockForLock(int fd, double dSeconds) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  if (errno != EAGAIN && errno != EACCES) return -1;
  if (dSeconds <= 0) return 1;

  // The signal must reach this process even where the caller blocked it.
  struct sigaction onTimer {}, oldAction {};
  onTimer.sa_handler = OnWaitTimer;
  ::sigemptyset(&onTimer.sa_mask);  // no SA_RESTART: the wait is interrupted
  ::sigaction(SIGALRM, &onTimer, &oldAction);
  sigset_t alarmOnly, oldMask;
  ::sigemptyset(&alarmOnly);
  ::sigaddset(&alarmOnly, SIGALRM);
  ::sigprocmask(SIG_UNBLOCK, &alarmOnly, &oldMask);
  itimerval bound{}, oldTimer{};
  bound.it_value.tv_sec = static_cast<time_t>(dSeconds);
  bound.it_value.tv_usec =
      static_cast<suseconds_t>((dSeconds - static_cast<double>(bound.it_value.tv_sec)) * 1e6);
  if (bound.it_value.tv_sec == 0 && bound.it_value.tv_usec == 0) bound.it_value.tv_usec = 1;
  bound.it_interval.tv_usec = kRetickMicroseconds;

  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  ::setitimer(ITIMER_REAL, &bound, &oldTimer);
  int result;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &whole) == 0) {
      result = 0;
      break;
    }
    if (errno != EINTR) {
      result = -1;
      break;
    }
    if (SecondsSince(start) >= dSeconds) {
      result = 1;
      break;
    }
  }
  int saved = errno;
  ::setitimer(ITIMER_REAL, &oldTimer, nullptr);
  ::sigaction(SIGALRM, &oldAction, nullptr);
  ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  errno = saved;
  return result;
}

// 'ReadAcl()' - An access ACL (by path, or by descriptor when fd >= 0), or ""
// when there is none.
std::string ReadAcl(const char *pszPath, int fd) {
  char buf[kMaxAclSize];
  ssize_t n = fd >= 0 ? ::fgetxattr(fd, kAccessAcl, buf, sizeof buf)
                      : ::getxattr(pszPath, kAccessAcl, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// 'LockAclOf()' - The lock file's access ACL for its folder's: the owner
// reads and writes it; every other entry (named users and groups, the
// owning group, the mask, others) reads and writes it where it may write
// the folder, and has no access otherwise. "" for a folder without one.
std::string LockAclOf(const std::string &folderAcl) {
  if (folderAcl.size() < kAclHeaderSize ||
      (folderAcl.size() - kAclHeaderSize) % kAclEntrySize != 0)
    return std::string();
  std::string acl = folderAcl;
  for (std::size_t at = kAclHeaderSize; at < acl.size(); at += kAclEntrySize) {
    unsigned tag = static_cast<unsigned char>(acl[at]) |
                   static_cast<unsigned>(static_cast<unsigned char>(acl[at + 1])) << 8;
    unsigned perm = static_cast<unsigned char>(acl[at + 2]);
    acl[at + 2] = static_cast<char>(tag == kAclUserObj || (perm & kAclWrite) ? kAclReadWrite : 0);
    acl[at + 3] = 0;
  }
  return acl;
}

// 'ShapeLockFile()' - Give a lock file its folder's group and write classes
// (see model_lock.h), where this run may: as root or as the file's owner.
// What cannot be changed is left; a writer that cannot open the file then
// says so.
void ShapeLockFile(int fd, const std::string &folder, const struct stat &folderSt) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  if (::geteuid() != 0 && ::geteuid() != st.st_uid) return;
  if (st.st_gid != folderSt.st_gid) {
    if (::fchown(fd, static_cast<uid_t>(-1), folderSt.st_gid) != 0) return;
  }
  const std::string wanted = LockAclOf(ReadAcl(folder.c_str(), -1));
  if (!wanted.empty()) {
    if (ReadAcl(nullptr, fd) != wanted)
      ::fsetxattr(fd, kAccessAcl, wanted.data(), wanted.size(), 0);
    return;
  }
  const mode_t mode = 0600 | ((folderSt.st_mode & S_IWGRP) ? 0060 : 0) |
                      ((folderSt.st_mode & S_IWOTH) ? 0006 : 0);
  if (!ReadAcl(nullptr, fd).empty()) ::fremovexattr(fd, kAccessAcl);
  if ((st.st_mode & 07777) != mode) ::fchmod(fd, mode);
}

// 'MakeLockFile()' - Make the lock file in an inf/ folder, already shaped
// when it appears under its name: as an unnamed file that gets its name
// last where the file system has those, otherwise created in place. Returns
// the descriptor (O_RDWR), or -1 with errno (EEXIST: another run made it
// meanwhile).
int MakeLockFile(int dirFd, const std::string &folder, const struct stat &folderSt) {
  UniqueFd fd(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    fd.reset(::openat(dirFd, kLockFileName,
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return -1;
    ShapeLockFile(fd.get(), folder, folderSt);
    return fd.release();
  }
  ShapeLockFile(fd.get(), folder, folderSt);
  // Linking an unnamed file through /proc needs no privilege.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd.get());
  if (::linkat(AT_FDCWD, self, dirFd, kLockFileName, AT_SYMLINK_FOLLOW) != 0) {
    int error = errno;
    fd.reset();
    errno = error;
    return -1;
  }
  return fd.release();
}

}  // namespace

LockState ModelLock::Refuse(const std::string &subject, const std::string &why) {
  fd_.reset();
  subject_ = subject;
  why_ = why;
  return LockState::kRefused;
}

// 'ModelLock::Wait()' - Block for the lock of the open fd_ for at most
// dSeconds; a wait in vain names the subject and the whole bound.
LockState ModelLock::Wait(double dSeconds, int nWaitSeconds, const std::string &subject,
                          const char *pszWhose) {
  int got = BlockForLock(fd_.get(), dSeconds);
  if (got == 0) return LockState::kHeld;
  if (got < 0) return Refuse(subject, std::string("cannot lock: ") + std::strerror(errno));
  char why[128];
  std::snprintf(why, sizeof why, "another run holds the %s lock (waited %d s)", pszWhose,
                nWaitSeconds);
  Refuse(subject, why);
  return LockState::kBusy;
}

LockState ModelLock::LockModel(const char *pszModelCode, int nWaitSeconds) {
  char folderBuf[kVoPrintconfPathSize];
  if (VoModelPath(VO_DIR_INF, pszModelCode, folderBuf, sizeof folderBuf) != 0)
    return Refuse(folderBuf, std::strerror(errno));
  const std::string folder = folderBuf;
  const std::string lockPath = folder + "/" + kLockFileName;

  UniqueFd dir(::open(folderBuf, O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat folderSt {};
  if (!dir.valid() || ::fstat(dir.get(), &folderSt) != 0)
    return Refuse(folder, std::string("cannot lock the model: ") + std::strerror(errno));

  // An existing lock file is looked at before it is opened: opening a
  // device or a FIFO could block or act.
  for (int tries = 0; !fd_.valid(); ++tries) {
    struct stat st {};
    if (::fstatat(dir.get(), kLockFileName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) return Refuse(lockPath, "the model's lock file is no regular file");
      fd_.reset(::openat(dir.get(), kLockFileName,
                         O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (fd_.valid()) {
        ShapeLockFile(fd_.get(), folder, folderSt);
        break;
      }
    } else if (errno == ENOENT) {
      fd_.reset(MakeLockFile(dir.get(), folder, folderSt));
      if (fd_.valid()) break;
    }
    // Made or removed by another hand between the look and the open: look
    // again, a few times.
    if ((errno == ENOENT || errno == EEXIST) && tries < 3) continue;
    int error = errno;
    if (error == ELOOP) return Refuse(lockPath, "the model's lock file is no regular file");
    if ((error == EACCES || error == EPERM) &&
        ::faccessat(AT_FDCWD, folderBuf, W_OK | X_OK, AT_EACCESS) == 0)
      return Refuse(lockPath,
                    std::string("the model's lock file is narrower than its folder (") +
                        std::strerror(error) + ")");
    return Refuse(lockPath, std::string("cannot lock the model: ") + std::strerror(error));
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Refuse(lockPath, "the model's lock file is no regular file");

  // A run that could open the lock file but may not write the folder could
  // rewrite none of the model's files.
  if (::faccessat(AT_FDCWD, folderBuf, W_OK | X_OK, AT_EACCESS) != 0)
    return Refuse(folder, std::string("cannot lock the model: ") + std::strerror(errno));
  return Wait(nWaitSeconds, nWaitSeconds, folder, "model's");
}

LockState ModelLock::LockFile(const char *pszPath, int nWaitSeconds) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    fd_.reset(::open(pszPath, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat locked {};
    if (!fd_.valid() || ::fstat(fd_.get(), &locked) != 0 || !S_ISREG(locked.st_mode))
      return Refuse(pszPath, "cannot open file");
    LockState state = Wait(nWaitSeconds - SecondsSince(start), nWaitSeconds, pszPath, "file's");
    if (state != LockState::kHeld) return state;
    // The run that held it may have renamed a new file over the path.
    struct stat now {};
    if (::stat(pszPath, &now) == 0 && now.st_dev == locked.st_dev &&
        now.st_ino == locked.st_ino)
      return LockState::kHeld;
  }
}

LockState VoLockFor(const char *pszPath, ModelLock *pLock, int nWaitSeconds) {
  struct stat folder {};
  if (::stat(VoFolderOf(pszPath).c_str(), &folder) == 0) {
    for (const VoModel &model : VoModels()) {
      char inf[kVoPrintconfPathSize];
      struct stat st {};
      if (VoModelPath(VO_DIR_INF, model.pszCode, inf, sizeof inf) == 0 &&
          ::stat(inf, &st) == 0 && st.st_dev == folder.st_dev && st.st_ino == folder.st_ino)
        return pLock->LockModel(model.pszCode, nWaitSeconds);
    }
  }
  return pLock->LockFile(pszPath, nWaitSeconds);
}
