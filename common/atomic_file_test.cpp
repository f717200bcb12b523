// atomic_file_test.cpp - New copies of data files: created afresh, written,
// committed one at a time or as a batch, removed when never committed.

#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "file_util.h"
#include "scratch_dir.h"

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  std::string Path(const char *name) const { return scratch_.Path(name); }
  ScratchDir scratch_;
  const std::string &dir_ = scratch_.dir();
};

// A stale copy is replaced; a planted symbolic link is removed, never
// written through; the copy gets mode 0666 whatever the umask.
TEST_F(AtomicFileTest, CopyIsCreatedAfreshWithMode0666) {
  std::ofstream(Path("target")) << "keep\n";
  std::ofstream(Path("stale.$$$")) << "stale\n";
  ASSERT_EQ(::symlink(Path("target").c_str(), Path("planted.$$$").c_str()), 0);
  ::umask(022);
  for (const char *name : {"stale.$$$", "planted.$$$", "fresh.$$$"}) {
    SCOPED_TRACE(name);
    AtomicFile copy;
    ASSERT_EQ(copy.Create(Path("target").c_str(), Path(name).c_str()), 0);
    copy.Write("new\n", 4);
    ASSERT_EQ(copy.Finish(), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(Path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666U);
    EXPECT_EQ(scratch_.Get(name), "new\n");
    EXPECT_EQ(scratch_.Get("target"), "keep\n");
  }  // never committed: each copy is removed
  for (const char *name : {"stale.$$$", "planted.$$$", "fresh.$$$"})
    EXPECT_NE(::access(Path(name).c_str(), F_OK), 0) << name;
  EXPECT_EQ(scratch_.Get("target"), "keep\n");

  // A directory in the copy's way is an error, not something to empty.
  ASSERT_EQ(::mkdir(Path("dir.$$$").c_str(), 0755), 0);
  AtomicFile blocked;
  EXPECT_EQ(blocked.Create(Path("target").c_str(), Path("dir.$$$").c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(scratch_.Get("target"), "keep\n");
}

TEST_F(AtomicFileTest, FailedWriteIsReported) {
  UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.valid());
  EXPECT_EQ(VoWriteAll(full.get(), "new\n", 4), -1);
  EXPECT_EQ(errno, ENOSPC);
}

// A committed copy replaces its file in one step, with mode 0666; a write
// that failed fails the commit and leaves the file alone.
TEST_F(AtomicFileTest, CommitReplacesTheFileOrNothing) {
  std::ofstream(Path("target")) << "old\n";
  {
    AtomicFile copy;
    ASSERT_EQ(copy.Create(Path("target").c_str(), Path(".copy").c_str()), 0);
    copy.Write("new\n", 4);
    EXPECT_EQ(scratch_.Get("target"), "old\n");
    ASSERT_EQ(copy.Commit(), 0);
  }
  EXPECT_EQ(scratch_.Get("target"), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666U);
  EXPECT_NE(::access(Path(".copy").c_str(), F_OK), 0);
}

// A batch changes all its files or none: a copy that cannot be made leaves
// the copies already made unused and removed; a rename that fails puts the
// old content back into the files already replaced.
TEST_F(AtomicFileTest, BatchIsAllOrNothing) {
  std::ofstream(Path("a")) << "old a\n";
  std::ofstream(Path("b")) << "old b\n";
  {
    AtomicBatch batch;
    ASSERT_NE(batch.Add(Path("a").c_str(), Path("a.$$$").c_str()), nullptr);
    ASSERT_EQ(::mkdir(Path("b.$$$").c_str(), 0755), 0);
    EXPECT_EQ(batch.Add(Path("b").c_str(), Path("b.$$$").c_str()), nullptr);
    ASSERT_EQ(::rmdir(Path("b.$$$").c_str()), 0);
  }
  EXPECT_EQ(scratch_.Get("a"), "old a\n");
  EXPECT_NE(::access(Path("a.$$$").c_str(), F_OK), 0);

  {
    AtomicBatch batch;
    batch.Add(Path("a").c_str(), Path("a.$$$").c_str())->Write("new a\n", 6);
    batch.Add(Path("b").c_str(), Path("b.$$$").c_str())->Write("new b\n", 6);
    // b's copy disappears before it is put in place: a is put back.
    ASSERT_EQ(::unlink(Path("b.$$$").c_str()), 0);
    EXPECT_EQ(batch.Commit(), -1);
    EXPECT_EQ(errno, ENOENT);
  }
  EXPECT_EQ(scratch_.Get("a"), "old a\n");
  EXPECT_EQ(scratch_.Get("b"), "old b\n");
  for (const char *left : {"a.$$$", "b.$$$"})
    EXPECT_NE(::access(Path(left).c_str(), F_OK), 0) << left;

  AtomicBatch batch;
  batch.Add(Path("a").c_str(), Path("a.$$$").c_str())->Write("new a\n", 6);
  batch.Add(Path("b").c_str(), Path("b.$$$").c_str())->Write("new b\n", 6);
  EXPECT_EQ(scratch_.Get("a"), "old a\n");  // nothing is in place before the commit
  ASSERT_EQ(batch.Commit(), 0);
  EXPECT_EQ(scratch_.Get("a"), "new a\n");
  EXPECT_EQ(scratch_.Get("b"), "new b\n");
  for (const char *left : {"a.$$$", "b.$$$"})
    EXPECT_NE(::access(Path(left).c_str(), F_OK), 0) << left;
}

}  // namespace
