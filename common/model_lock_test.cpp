// model_lock_test.cpp - The model's lock file and a file's own lock: who can
// take them, the shape of the lock file, the bounded wait, and what is
// refused.

#include "model_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The test build's install root is "vo-root" in the working folder: each
// test works in a scratch folder holding the model xj252mk.
class ModelLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(home_, sizeof home_), nullptr);
    ASSERT_EQ(::chdir(scratch_.dir().c_str()), 0);
    for (const char *dir : {"vo-root", "vo-root/xj252mk", kInf}) ASSERT_EQ(::mkdir(dir, 0755), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(home_), 0); }

  static constexpr char kInf[] = "vo-root/xj252mk/inf";
  static constexpr char kLock[] = "vo-root/xj252mk/inf/.lock";
  ScratchDir scratch_;
  char home_[4096];
};

struct stat StatOf(const char *pszPath) {
  struct stat st {};
  EXPECT_EQ(::stat(pszPath, &st), 0) << pszPath;
  return st;
}

// The lock file takes its folder's group and write classes: whoever may
// write the folder may open it, nobody else. An existing one of another
// shape is brought to it by a run that may (its owner, root).
TEST_F(ModelLockTest, TheLockFileIsAsWritableAsItsFolder) {
  const struct {
    mode_t folder, lock;
  } cases[] = {{0755, 0600}, {0700, 0600}, {0775, 0660}, {02775, 0660}, {0777, 0666}, {0757, 0606}};
  const mode_t old = ::umask(077);  // the shape does not depend on the umask
  for (const auto &c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_EQ(::chmod(kInf, c.folder), 0);
    ::unlink(kLock);
    ModelLock made;
    ASSERT_EQ(made.LockModel("xj252mk", 1), LockState::kHeld) << made.why();
    EXPECT_EQ(StatOf(kLock).st_mode & 07777, c.lock);
    EXPECT_EQ(StatOf(kLock).st_gid, StatOf(kInf).st_gid);
    made.Release();

    // Left narrower or wider by an earlier layout: set right by the next run.
    ASSERT_EQ(::chmod(kLock, c.lock == 0600 ? 0666 : 0600), 0);
    ModelLock again;
    ASSERT_EQ(again.LockModel("xj252mk", 1), LockState::kHeld) << again.why();
    EXPECT_EQ(StatOf(kLock).st_mode & 07777, c.lock);
  }
  ::umask(old);
  EXPECT_EQ(StatOf(kLock).st_size, 0);

  // The folder's group, not the maker's.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(kInf, 0775), 0);
    ASSERT_EQ(::chown(kInf, 0, 65534), 0);
    ModelLock lock;
    ASSERT_EQ(lock.LockModel("xj252mk", 1), LockState::kHeld);
    EXPECT_EQ(StatOf(kLock).st_gid, 65534U);
    EXPECT_EQ(StatOf(kLock).st_mode & 07777, 0660U);
  }
}

// A folder whose ACL lets a named user write: the lock file's ACL lets that
// user (and nobody who may only read the folder) read and write it.
TEST_F(ModelLockTest, AnAclThatLetsAUserWriteTheFolderLetsItTakeTheLock) {
  if (std::system("command -v setfacl >/dev/null 2>&1 && command -v getfacl >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "setfacl and getfacl (package acl) are missing";
  const std::string set = std::string("setfacl -m u:65534:rwx,u:65533:r-x,g:65532:rwx ") + kInf;
  if (std::system(set.c_str()) != 0) GTEST_SKIP() << "the file system takes no ACL";
  ModelLock lock;
  ASSERT_EQ(lock.LockModel("xj252mk", 1), LockState::kHeld) << lock.why();
  std::FILE *acl = ::popen((std::string("getfacl -cn ") + kLock + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(acl, nullptr);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, acl) != nullptr) text += buf;
  ::pclose(acl);
  EXPECT_EQ(text,
            "user::rw-\nuser:65533:---\nuser:65534:rw-\ngroup::---\ngroup:65532:rw-\n"
            "mask::rw-\nother::---\n\n");
}

TEST_F(ModelLockTest, OneHolderAtATimeAndTheWaitIsBounded) {
  ModelLock first;
  ASSERT_EQ(first.LockModel("xj252mk", 1), LockState::kHeld);
  ASSERT_TRUE(first.held());

  // A second description of the same file (as another run would open it)
  // waits for the bound, then gives up holding nothing.
  ModelLock second;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(second.LockModel("xj252mk", 1), LockState::kBusy);
  EXPECT_GE(SecondsSince(start), 1.0);
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.subject(), kInf);
  EXPECT_EQ(second.why(), "another run holds the model's lock (waited 1 s)");

  // Released while another waits: the waiter gets it at once.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first.Release();
  });
  start = Clock::now();
  EXPECT_EQ(second.LockModel("xj252mk", 10), LockState::kHeld);
  EXPECT_TRUE(second.held());
  EXPECT_LT(SecondsSince(start), 2.0);
  releaser.join();
}

// What cannot be the model's lock file is refused, never opened through,
// never taken for "no lock".
TEST_F(ModelLockTest, WhatIsNoRegularFileIsRefused) {
  const std::string target = scratch_.Path("target");
  const struct {
    const char *what;
    int (*plant)(const std::string &target);
  } cases[] = {
      {"link", [](const std::string &t) { return ::symlink(t.c_str(), kLock); }},
      {"dangling link to itself", [](const std::string &) { return ::symlink(".lock", kLock); }},
      {"fifo", [](const std::string &) { return ::mkfifo(kLock, 0600); }},
      {"folder", [](const std::string &) { return ::mkdir(kLock, 0700); }},
      {"device", [](const std::string &) { return ::mknod(kLock, S_IFCHR | 0600, makedev(1, 3)); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(kLock);
    ::rmdir(kLock);
    if (c.plant(target) != 0) {
      EXPECT_STREQ(c.what, "device") << "only a device needs root";
      continue;
    }
    ModelLock lock;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(lock.LockModel("xj252mk", 1), LockState::kRefused);
    EXPECT_LT(SecondsSince(start), 0.5);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.subject(), kLock);
    EXPECT_EQ(lock.why(), "the model's lock file is no regular file");
  }
  EXPECT_NE(::access(target.c_str(), F_OK), 0) << "made through a link";

  // A model without its folder cannot be locked either.
  ModelLock none;
  EXPECT_EQ(none.LockModel("xj240", 1), LockState::kRefused);
  EXPECT_EQ(none.subject(), "vo-root/xj240/inf");
  EXPECT_EQ(none.why(), "cannot lock the model: No such file or directory");
}

// A file outside every model's folder is locked itself; a save that renames
// a new file over it while another run waits hands that run the new file.
TEST_F(ModelLockTest, AFileOfItsOwnIsLockedItselfAndFollowedAcrossARename) {
  const std::string path = scratch_.Path("settings");
  scratch_.Put("settings", "one\n");
  ModelLock first;
  ASSERT_EQ(VoLockFor(path.c_str(), &first, 1), LockState::kHeld);
  EXPECT_FALSE(::access(kLock, F_OK) == 0) << "a file of its own needs no model's lock";

  ModelLock waiting;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(waiting.LockFile(path.c_str(), 1), LockState::kBusy);
  EXPECT_GE(SecondsSince(start), 1.0);
  EXPECT_EQ(waiting.subject(), path);
  EXPECT_EQ(waiting.why(), "another run holds the file's lock (waited 1 s)");

  // The holder saves (a new file renamed over the path) and lets go while
  // another waits: the waiter ends up holding the new file's lock.
  std::thread saver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    scratch_.Put("settings.new", "two\n");
    ASSERT_EQ(::rename(scratch_.Path("settings.new").c_str(), path.c_str()), 0);
    first.Release();
  });
  ASSERT_EQ(waiting.LockFile(path.c_str(), 10), LockState::kHeld);
  saver.join();
  ModelLock third;
  EXPECT_EQ(third.LockFile(path.c_str(), 0), LockState::kBusy) << "the waiter locked the old file";

  // A file that cannot be opened for writing, or is none, is refused.
  for (const std::string &bad : {scratch_.Path("missing"), scratch_.dir()}) {
    ModelLock lock;
    EXPECT_EQ(lock.LockFile(bad.c_str(), 1), LockState::kRefused) << bad;
    EXPECT_EQ(lock.why(), "cannot open file");
  }
}

// A settings file in a model's folder is covered by that model's lock,
// however the path is spelled.
TEST_F(ModelLockTest, AFileInAModelsFolderIsCoveredByTheModelsLock) {
  scratch_.Put("vo-root/xj252mk/inf/voxj252mkrc", "[x]\n");
  ModelLock holder;
  ASSERT_EQ(holder.LockModel("xj252mk", 1), LockState::kHeld);
  for (const char *spelling : {"vo-root/xj252mk/inf/voxj252mkrc", "vo-root//xj252mk/inf/voxj252mkrc",
                               "vo-root/xj252mk/../xj252mk/inf/voxj252mkrc"}) {
    ModelLock lock;
    EXPECT_EQ(VoLockFor(spelling, &lock, 0), LockState::kBusy) << spelling;
    EXPECT_EQ(lock.subject(), kInf);
  }
}

}  // namespace
