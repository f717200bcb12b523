// file_util_test.cpp - The commit step of rewritten files and the model lock.

#include "file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class FileUtilTest : public ::testing::Test {
 protected:
  std::string Path(const char *name) const { return scratch_.Path(name); }
  ScratchDir scratch_;
  const std::string &dir_ = scratch_.dir();
};

TEST_F(FileUtilTest, CommitPutsTheCopyInPlaceWithMode0666) {
  std::string file = Path("data"), copy = Path("data.$$$");
  std::ofstream(file) << "old\n";
  ::umask(022);
  std::FILE *fp = std::fopen(copy.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  std::fputs("new\n", fp);
  ASSERT_EQ(VoCommitFile(fp, copy.c_str(), file.c_str()), 0);
  EXPECT_EQ(scratch_.Get("data"), "new\n");
  EXPECT_NE(::access(copy.c_str(), F_OK), 0);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666U);
}

TEST_F(FileUtilTest, FailedRenameKeepsTheFileAndRemovesTheCopy) {
  // A directory cannot be replaced by a file, for root too.
  std::string target = Path("target"), copy = Path("target.$$$");
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  std::FILE *fp = std::fopen(copy.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  std::fputs("new\n", fp);
  EXPECT_EQ(VoCommitFile(fp, copy.c_str(), target.c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_NE(::access(copy.c_str(), F_OK), 0);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(FileUtilTest, FailedWriteIsReportedAndTheFileKept) {
  std::string file = Path("data");
  std::ofstream(file) << "old\n";
  // /dev/full accepts the open but fails every flush.
  std::FILE *fp = std::fopen("/dev/full", "w");
  ASSERT_NE(fp, nullptr);
  std::fputs("new\n", fp);
  EXPECT_EQ(VoCommitFile(fp, Path("never-made").c_str(), file.c_str()), -1);
  EXPECT_EQ(scratch_.Get("data"), "old\n");
}

TEST_F(FileUtilTest, ModelLockExcludesOthersUntilReleased) {
  ModelLock lock(dir_.c_str());
  ASSERT_TRUE(lock.held());
  UniqueFd other(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(other.valid());
  EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  lock.Release();
  EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(FileUtilTest, ModelLockOnAMissingDirectoryIsNoLock) {
  ModelLock lock(Path("missing").c_str());
  EXPECT_FALSE(lock.held());
}

}  // namespace
