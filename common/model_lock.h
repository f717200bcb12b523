// model_lock.h - The model's lock: one run at a time changes a model's files.
//
// Only runs that change files lock; a listing, a help text or a refusal
// reads each file as one whole snapshot, which the atomic renames guarantee,
// and takes no lock. A change takes the lock before it reads what it will
// rewrite, tells the outside program under it, and releases it after its
// last rename, before it writes anything to standard output.
//
// The lock is a write lock (an open file description lock, fcntl F_OFD_SETLK)
// on the empty file inf/.lock, which the tools create with mode 0600. Only a
// process that can open that file for writing (the model's writers: its
// owner, root) can take a lock on it. The data files are 0666 by design and
// the folder is readable by all, so a lock on either could be taken by any
// local user, who could then stop every run for as long as they liked.
//
// The wait is bounded (kVoLockWaitSeconds, compiled in): a run that cannot
// get the lock in that time changes nothing, tells the outside program
// nothing and fails with a message that names the model's folder.

#pragma once

#include <cstddef>

#include "file_util.h"

// What a run that gave up waiting says, after the model's folder.
inline constexpr char kVoLockBusyText[] = "another run holds the model's lock";

// The held write lock on a lock file; released by Release() or the
// destructor (closing the descriptor releases the lock).
class ModelLock {
 public:
  // 'Acquire()' - Open (creating it with mode 0600) the lock file at
  // pszPath and take its write lock, trying again for at most nWaitSeconds.
  // Returns 0 when the lock is held; 0 as well, with no lock held, when the
  // file cannot be created or opened, is no regular file, or takes no lock
  // (a run that cannot write the model's folder cannot rewrite its files
  // either; its file operations report their own errors); -1 when another
  // process held the lock for the whole wait.
  int Acquire(const char *pszPath, int nWaitSeconds);
  bool held() const { return fd_.valid(); }
  void Release() { fd_.reset(); }

 private:
  UniqueFd fd_;
};

// 'VoLockModel()' - Take the lock of a model (its inf/.lock), waiting at most
// kVoLockWaitSeconds. Returns Acquire()'s result; on -1, pszFolder (nSize
// bytes) holds the model's inf/ folder for the message.
int VoLockModel(const char *pszModelCode, ModelLock *pLock, char *pszFolder,
                std::size_t nSize);
