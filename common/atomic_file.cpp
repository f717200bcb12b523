// atomic_file.cpp - New copies of data files, committed one at a time or as
// a batch.

#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kWriteBlockSize = 64 * 1024;  // bytes written at once

// 'UnlinkTwice()' - Remove a name; a removal that fails once is tried again.
void UnlinkTwice(const std::string &path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ::unlink(path.c_str());
}

}  // namespace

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

AtomicFile::~AtomicFile() {
  fd_.reset();
  if (created_ && !committed_) ::unlink(copy_.c_str());
}

// 'AtomicFile::Create()' - Create the copy beside its file.
int AtomicFile::Create(const char *pszTarget, const char *pszCopy, Mode mode) {
  target_ = pszTarget;
  copy_ = pszCopy;
  if (::unlink(pszCopy) != 0 && errno != ENOENT) return -1;
  const bool dataFile = mode == Mode::kDataFile;
  fd_.reset(::open(pszCopy, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   mode == Mode::kUmask ? 0666 : 0600));
  if (!fd_.valid()) return -1;
  created_ = true;
  if (dataFile && ::fchmod(fd_.get(), kVoDataFileMode) != 0) return -1;
  struct stat target {};
  if (mode == Mode::kKeep &&
      (::stat(pszTarget, &target) != 0 || ::fchmod(fd_.get(), target.st_mode & 0777) != 0))
    return -1;
  buf_.reset(new char[kWriteBlockSize]);
  return 0;
}

// 'AtomicFile::Put()' - Write straight to the copy, keeping the first failure.
void AtomicFile::Put(const char *pData, std::size_t nLength) {
  if (error_ == 0 && nLength > 0 && VoWriteAll(fd_.get(), pData, nLength) != 0) error_ = errno;
}

// 'AtomicFile::Write()' - Append bytes to the copy.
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

// 'AtomicFile::Finish()' - Flush, sync and close the copy.
int AtomicFile::Finish() {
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

// 'AtomicFile::Commit()' - Rename the finished copy over its file.
int AtomicFile::Commit() {
  if (Finish() != 0) return -1;
  if (std::rename(copy_.c_str(), target_.c_str()) != 0) return -1;
  committed_ = true;
  // A file system that cannot sync directories loses nothing here.
  VoFsyncParentDir(target_.c_str());
  return 0;
}

// 'AtomicBatch::Add()' - Create one more copy.
AtomicFile *AtomicBatch::Add(const char *pszTarget, const char *pszCopy) {
  files_.push_back(std::make_unique<AtomicFile>());
  AtomicFile *file = files_.back().get();
  return file->Create(pszTarget, pszCopy) == 0 ? file : nullptr;
}

// 'AtomicBatch::Commit()' - Put every copy in place, or none.
int AtomicBatch::Commit() {
  for (const auto &file : files_) {
    if (file->Finish() != 0) return -1;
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
    errno = saved;
    return -1;
  }
  // The new contents are in place; syncing the directory makes the renames
  // durable. A file system that cannot sync directories loses nothing here.
  if (!files_.empty()) VoFsyncParentDir(files_[0]->target_.c_str());

  // The old contents are no longer needed. One that cannot be removed is a
  // stale copy, which the next rewrite of that file removes.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (exchanged[i]) UnlinkTwice(files_[i]->copy_);
  }
  return 0;
}
