// file_util_test.cpp - Opening, creating and writing data files, and the
// model lock.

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

// Only regular files (also through a symbolic link) are opened; anything
// else is refused before it is opened, so that a FIFO never blocks.
TEST_F(FileUtilTest, OnlyRegularFilesAreOpenedForReading) {
  std::ofstream(Path("data")) << "old\n";
  ASSERT_EQ(::symlink(Path("data").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("dir").c_str(), 0755), 0);
  struct Case {
    std::string path;
    int error;  // 0: opened
  } const cases[] = {
      {Path("data"), 0},         {Path("link"), 0},     {Path("fifo"), EINVAL},
      {"/dev/null", EINVAL},     {Path("dir"), EISDIR}, {Path("missing"), ENOENT},
      {Path("data/x"), ENOTDIR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    UniqueFd fd(VoOpenRegular(c.path.c_str()));
    EXPECT_EQ(fd.valid(), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(VoIsAbsent(c.error), c.error == ENOENT || c.error == ENOTDIR);

    UniqueFile fp(VoOpenRead(c.path.c_str()));
    EXPECT_EQ(static_cast<bool>(fp), c.error == 0);
    if (fp) {
      char line[16] = {};
      ASSERT_NE(std::fgets(line, sizeof line, fp.get()), nullptr);
      EXPECT_STREQ(line, "old\n");
      EXPECT_EQ(std::fgets(line, sizeof line, fp.get()), nullptr);
      EXPECT_TRUE(std::feof(fp.get()));
      EXPECT_FALSE(std::ferror(fp.get()));
    }
  }
}

// A stale copy is replaced; a planted symbolic link is removed, never
// written through; the copy gets mode 0666 whatever the umask.
TEST_F(FileUtilTest, CopyIsCreatedAfreshWithMode0666) {
  std::ofstream(Path("target")) << "keep\n";
  std::ofstream(Path("stale.$$$")) << "stale\n";
  ASSERT_EQ(::symlink(Path("target").c_str(), Path("planted.$$$").c_str()), 0);
  ::umask(022);
  for (const char *name : {"stale.$$$", "planted.$$$", "fresh.$$$"}) {
    SCOPED_TRACE(name);
    UniqueFd fd(VoCreateCopy(Path(name).c_str()));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(VoWriteAll(fd.get(), "new\n", 4), 0);
    ASSERT_EQ(VoFinishCopy(fd), 0);
    EXPECT_FALSE(fd.valid());
    struct stat st {};
    ASSERT_EQ(::lstat(Path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666U);
    EXPECT_EQ(scratch_.Get(name), "new\n");
  }
  EXPECT_EQ(scratch_.Get("target"), "keep\n");

  // A directory in the copy's way is an error, not something to empty.
  ASSERT_EQ(::mkdir(Path("dir.$$$").c_str(), 0755), 0);
  EXPECT_EQ(VoCreateCopy(Path("dir.$$$").c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(FileUtilTest, FailedWriteIsReported) {
  UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.valid());
  EXPECT_EQ(VoWriteAll(full.get(), "new\n", 4), -1);
  EXPECT_EQ(errno, ENOSPC);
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
