// atomic_file.cpp - New copies of data files, committed one at a time or as
// a batch.

#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_read.h"
#include "vomodel.h"

namespace {

constexpr std::size_t kWriteBlockSize = 64 * 1024;  // bytes written at once

// 'UnlinkTwice()' - Remove a name; a removal that fails once (a passing I/O
// error) is tried again, so that one such failure leaves no backup name or
// old content beside the file that the next run would have to clear.
void UnlinkTwice(const std::string &path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ::unlink(path.c_str());
}

// 'CopyBytes()' - Copy a file's content into a new file at pszTo, made with
// O_EXCL|O_NOFOLLOW and mode 0600 (the backup where the file system has no
// hard links). Returns 0, or -1 with errno (no file left at pszTo).
int CopyBytes(const char *pszFrom, const char *pszTo) {
  UniqueFd in(VoOpenRegular(pszFrom));
  if (!in.valid()) return -1;
  UniqueFd out(::open(pszTo, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return -1;
  char buf[8192];
  for (;;) {
    long n = VoReadSome(in.get(), buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0 || VoWriteAll(out.get(), buf, static_cast<std::size_t>(n)) != 0) {
      int saved = errno;
      ::unlink(pszTo);
      errno = saved;
      return -1;
    }
  }
}

// 'VoFsyncParentDir()' - Flush the directory that holds a path, so that a
// rename into it survives a power cut. Returns 0 or -1.
int VoFsyncParentDir(const char *pszPath) {
  UniqueFd fd(::open(VoFolderOf(pszPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  return ::fsync(fd.get()) == 0 ? 0 : -1;
}

}  // namespace

int VoCopyPath(const char *pszTarget, CopyName name, std::string *pCopy) {
  char copy[kVoPrintconfPathSize];
  int fits;
  if (name == CopyName::kDollar) {
    fits = VoFormatPath(copy, kVoPapertoolPathSize, "%s.$$$", pszTarget);
  } else {
    // In the file's own folder (the rename must stay within one file
    // system), hidden, two characters longer than the file's name: it fits
    // wherever the ".old" name fits, as a path and as a name in the folder.
    const char *slash = std::strrchr(pszTarget, '/');
    const char *base = slash != nullptr ? slash + 1 : pszTarget;
    fits = VoFormatPath(copy, kVoPrintconfPathSize, "%.*s.%s~",
                        static_cast<int>(base - pszTarget), pszTarget, base);
  }
  if (fits != 0) return -1;
  *pCopy = copy;
  return 0;
}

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


AtomicFile::~AtomicFile() {
  fd_.reset();
  if (created_ && !committed_) ::unlink(copy_.c_str());
  if (backupMade_) UnlinkTwice(backup_);
}

// 'AtomicFile::MakeBackup()' - Give the file its second name "<file>.old";
// one left by an earlier run is replaced.
int AtomicFile::MakeBackup() {
  char backup[kVoPrintconfPathSize];
  int fits = VoFormatPath(backup, sizeof backup, "%s.old", target_.c_str());
  backup_ = backup;
  if (fits != 0) return -1;
  int made = ::link(target_.c_str(), backup);
  if (made != 0 && errno == EEXIST) {
    if (::unlink(backup) != 0) return -1;
    made = ::link(target_.c_str(), backup);
  }
  if (made != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV))
    made = CopyBytes(target_.c_str(), backup);
  backupMade_ = made == 0;
  return made;
}

AtomicFile::Result AtomicFile::Create(const char *pszTarget, const CopyOptions &options) {
  target_ = pszTarget;
  if (options.backup && MakeBackup() != 0) return {Step::kBackup, errno};
  auto copyFailed = [] { return Result{Step::kCopy, errno}; };
  if (VoCopyPath(pszTarget, options.name, &copy_) != 0) return copyFailed();
  if (::unlink(copy_.c_str()) != 0 && errno != ENOENT) return copyFailed();
  fd_.reset(::open(copy_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   options.mode == CopyMode::kUmask ? 0666 : 0600));
  if (!fd_.valid()) return copyFailed();
  created_ = true;
  struct stat target {};
  if (options.mode == CopyMode::kDataFile && ::fchmod(fd_.get(), kVoDataFileMode) != 0)
    return copyFailed();
  if (options.mode == CopyMode::kKeep &&
      (::stat(pszTarget, &target) != 0 || ::fchmod(fd_.get(), target.st_mode & 07777) != 0))
    return copyFailed();
  buf_.reset(new char[kWriteBlockSize]);
  return {};
}

// 'AtomicFile::Put()' - Write straight to the copy, keeping the first failure.
void AtomicFile::Put(const char *pData, std::size_t nLength) {
  if (error_ == 0 && nLength > 0 && VoWriteAll(fd_.get(), pData, nLength) != 0) error_ = errno;
}

void AtomicFile::Write(const char *pData, std::size_t nLength) {
  if (nLength == 0) return;
  lineOpen_ = pData[nLength - 1] != '\n';
  if (used_ + nLength > kWriteBlockSize) {
    Put(buf_.get(), used_);
    used_ = 0;
    if (nLength >= kWriteBlockSize) {
      Put(pData, nLength);
      return;
    }
  }
  std::memcpy(buf_.get() + used_, pData, nLength);
  used_ += nLength;
}

AtomicFile::Result AtomicFile::Finish() {
  if (FinishCopy() != 0) return {Step::kCopy, errno};
  return {};
}

// 'AtomicFile::FinishCopy()' - Finish()'s steps. Returns 0, or -1 with errno.
int AtomicFile::FinishCopy() {
  if (finished_) return 0;
  if (!fd_.valid()) {
    errno = EBADF;
    return -1;
  }
  Put(buf_.get(), used_);
  used_ = 0;
  int rc = error_ == 0 ? 0 : -1;
  int saved = error_;
  if (rc == 0) {
    int synced;
    do {
      synced = ::fsync(fd_.get());
    } while (synced != 0 && errno == EINTR);
    if (synced != 0) {
      rc = -1;
      saved = errno;
    }
  }
  // A close that fails reports a write that never reached the disk.
  if (::close(fd_.release()) != 0 && rc == 0) {
    rc = -1;
    saved = errno;
  }
  if (rc != 0) {
    errno = saved;
    return -1;
  }
  finished_ = true;
  return 0;
}

AtomicFile::Result AtomicFile::Commit() {
  if (FinishCopy() != 0) return {Step::kCopy, errno};
  if (std::rename(copy_.c_str(), target_.c_str()) != 0) return {Step::kCommit, errno};
  committed_ = true;
  if (backupMade_) {
    UnlinkTwice(backup_);
    backupMade_ = false;
  }
  // A file system that cannot sync directories loses nothing here.
  VoFsyncParentDir(target_.c_str());
  return {};
}

AtomicBatch::Result AtomicBatch::Add(const char *pszTarget, AtomicFile **ppFile) {
  files_.push_back(std::make_unique<AtomicFile>());
  Result made = files_.back()->Create(pszTarget);
  *ppFile = made.ok() ? files_.back().get() : nullptr;
  return made;
}

AtomicBatch::Result AtomicBatch::Commit() {
  for (const auto &file : files_) {
    if (file->FinishCopy() != 0) return {AtomicFile::Step::kCopy, errno};
  }
  std::vector<bool> exchanged(files_.size(), false);
  bool exchange = true;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    AtomicFile &file = *files_[i];
    if (exchange && ::renameat2(AT_FDCWD, file.copy_.c_str(), AT_FDCWD, file.target_.c_str(),
                                RENAME_EXCHANGE) == 0) {
      file.committed_ = true;
      exchanged[i] = true;
      continue;
    }
    if (exchange && (errno == EINVAL || errno == ENOSYS) && i == 0) exchange = false;
    if (!exchange && std::rename(file.copy_.c_str(), file.target_.c_str()) == 0) {
      file.committed_ = true;
      continue;
    }
    int saved = errno;
    for (std::size_t j = i; j-- > 0;) {
      AtomicFile &done = *files_[j];
      if (exchanged[j] && ::renameat2(AT_FDCWD, done.copy_.c_str(), AT_FDCWD,
                                      done.target_.c_str(), RENAME_EXCHANGE) == 0)
        done.committed_ = false;  // the copy holds the new content again
    }
    VoFsyncParentDir(files_[0]->target_.c_str());
    return {AtomicFile::Step::kCommit, saved};
  }
  // The new contents are in place; syncing the directory makes the renames
  // durable. A file system that cannot sync directories loses nothing here.
  if (!files_.empty()) VoFsyncParentDir(files_[0]->target_.c_str());

  // The old contents are no longer needed. One that cannot be removed is a
  // stale copy, which the next rewrite of that file removes.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (exchanged[i]) UnlinkTwice(files_[i]->copy_);
  }
  return {};
}
