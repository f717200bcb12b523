// model_lock.h - The locks that let one run at a time change a file.
//
// Only runs that change files lock; a listing, a help text or a refusal
// reads each file as one whole snapshot, which the atomic renames guarantee,
// and takes no lock. A change takes its lock before it reads what it will
// rewrite, tells the outside program under it, and releases it after its
// last rename, before it writes anything to standard output. Every fixed
// copy name (".$$$", ".old", the settings tool's copy) is made, renamed and
// removed only under the lock that covers its file.
//
// The model's lock covers every file in the model's inf/ folder. It is a
// write lock (an open file description lock) on the empty file inf/.lock,
// which only a writer of the folder can open: the tools make it with the
// folder's group and the folder's write classes (user, and group or others
// where the folder lets them write, and the named users and groups of the
// folder's access ACL that may write it), and a run that may set its mode
// (its owner, root) brings an existing one back to that shape. So root, the
// folder's owner, the members of a group that administers the model and a
// user whom an ACL lets write all meet at the same lock, while a mere reader
// of the folder cannot open it and so can never make a writer wait; the data
// files are 0666 by design, and a lock on one of them could be taken by any
// local user. A run that cannot open or make the lock file, or that may not
// write the folder, refuses: it never changes the model unlocked. A lock
// file that is no regular file (a link, a FIFO, a folder) is refused too.
//
// A file saved outside every model's folder (a settings file named with
// -rcfile) is covered by a write lock on the file itself, which a run can
// take only when it can open the file for writing. Since a save replaces the
// file by a rename, a run that got the lock checks that the path still
// names the file it locked, and locks the new one when it does not.
//
// The wait blocks in the kernel, which serves waiters about in the order
// they came, and is bounded (kVoLockWaitSeconds, compiled in): a run that
// cannot get the lock in that time changes nothing, tells the outside
// program nothing and fails with a message that names what it waited for.

#pragma once

#include <string>

#include "file_util.h"

// What a try for a lock came to.
enum class LockState {
  kHeld,     // the lock is held
  kBusy,     // another run held it for the whole wait
  kRefused,  // it cannot be taken by this run (why() says why)
};

// A held write lock on a lock file or a saved file; released by Release() or
// the destructor (closing the descriptor releases the lock).
class ModelLock {
 public:
  // 'LockModel()' - Take the lock of a model (its inf/.lock, made when
  // missing), waiting at most nWaitSeconds.
  LockState LockModel(const char *pszModelCode, int nWaitSeconds);

  // 'LockFile()' - Take the write lock of the file at pszPath itself,
  // waiting at most nWaitSeconds. A file that this run cannot open for
  // writing is refused with the error of that open.
  LockState LockFile(const char *pszPath, int nWaitSeconds);

  bool held() const { return fd_.valid(); }
  void Release() { fd_.reset(); }

  // After a refusal or a wait in vain: the path that the message names (the
  // model's inf/ folder when busy, otherwise what could not be locked) and
  // why, in words ("another run holds the model's lock (waited 60 s)").
  const std::string &subject() const { return subject_; }
  const std::string &why() const { return why_; }

 private:
  LockState Refuse(const std::string &subject, const std::string &why);
  LockState Wait(double dSeconds, int nWaitSeconds, const std::string &subject,
                 const char *pszWhose);

  UniqueFd fd_;
  std::string subject_;
  std::string why_;
};

// 'VoLockFor()' - Take the lock that covers a file that is about to be
// rewritten: the model's lock when the file lies in a model's inf/ folder
// (found by the folder's identity, so any spelling of the path counts),
// otherwise the file's own lock.
LockState VoLockFor(const char *pszPath, ModelLock *pLock, int nWaitSeconds);
