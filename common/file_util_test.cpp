// file_util_test.cpp - The model lock.

#include "file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"

namespace {

// Probes a directory's model lock from outside with flock() on a second descriptor, and checks
// that a missing directory yields no lock.
class FileUtilTest : public ::testing::Test {
 protected:
  std::string Path(const char *name) const { return scratch_.Path(name); }
  ScratchDir scratch_;
  // Bound to scratch_, which must therefore be declared first.
  const std::string &dir_ = scratch_.dir();
};

TEST_F(FileUtilTest, ModelLockExcludesOthersUntilReleased) {
  ModelLock lock(dir_.c_str());
  ASSERT_TRUE(lock.held());
  UniqueFd other(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(other.valid());
  // The separate open() conflicts even within one process; LOCK_NB makes it fail at once instead
  // of waiting.
  EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  lock.Release();
  EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(FileUtilTest, ModelLockOnAMissingDirectoryIsNoLock) {
  ModelLock lock(Path("missing").c_str());
  EXPECT_FALSE(lock.held());
}

}  // namespace
