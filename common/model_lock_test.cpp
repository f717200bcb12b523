// model_lock_test.cpp - The model's lock file: who can take it, the bounded
// wait, and what is no lock at all.

#include "model_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(ModelLockTest, OneHolderAtATimeAndTheWaitIsBounded) {
  ScratchDir scratch;
  const std::string path = scratch.Path(".lock");
  mode_t old = ::umask(0);
  ModelLock first;
  EXPECT_EQ(first.Acquire(path.c_str(), 1), 0);
  ::umask(old);
  ASSERT_TRUE(first.held());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U) << "only the model's writers may open the lock file";

  // A second description of the same file (as another run would open it)
  // waits for the bound, then gives up holding nothing.
  ModelLock second;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(second.Acquire(path.c_str(), 1), -1);
  EXPECT_GE(SecondsSince(start), 1.0);
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_FALSE(second.held());

  // Released while another waits: the waiter gets it at once.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first.Release();
  });
  start = Clock::now();
  EXPECT_EQ(second.Acquire(path.c_str(), 10), 0);
  EXPECT_TRUE(second.held());
  EXPECT_LT(SecondsSince(start), 2.0);
  releaser.join();
}

// A lock file that cannot be had as a regular file of its own is no lock:
// the run goes on and its file operations report their own errors.
TEST(ModelLockTest, WhatCannotBeOpenedAsALockFileIsNoLock) {
  ScratchDir scratch;
  ASSERT_EQ(::symlink(scratch.Path("target").c_str(), scratch.Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(scratch.Path("fifo").c_str(), 0600), 0);
  for (const std::string &path :
       {scratch.Path("missing/.lock"), scratch.Path("link"), scratch.Path("fifo")}) {
    ModelLock lock;
    EXPECT_EQ(lock.Acquire(path.c_str(), 1), 0) << path;
    EXPECT_FALSE(lock.held()) << path;
  }
  EXPECT_NE(::access(scratch.Path("target").c_str(), F_OK), 0) << "written through a link";
}

}  // namespace
