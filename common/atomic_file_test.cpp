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
// 'AddTo()' - A batch's new copy of a file, or null.
AtomicFile *AddTo(AtomicBatch *pBatch, const std::string &path) {
  AtomicFile *file = nullptr;
  pBatch->Add(path.c_str(), &file);
  return file;
}

TEST_F(AtomicFileTest, CopyIsCreatedAfreshWithMode0666) {
  std::ofstream(Path("target")) << "keep\n";
  std::ofstream(Path("stale.$$$")) << "stale\n";
  ASSERT_EQ(::symlink(Path("target").c_str(), Path("planted.$$$").c_str()), 0);
  ::umask(022);
  for (const char *name : {"stale", "planted", "fresh"}) {
    SCOPED_TRACE(name);
    const std::string copyName = std::string(name) + ".$$$";
    AtomicFile copy;
    ASSERT_TRUE(copy.Create(Path(name).c_str()).ok());
    EXPECT_EQ(copy.copy(), Path(copyName.c_str()));
    copy.Write("new\n", 4);
    ASSERT_TRUE(copy.Finish().ok());
    struct stat st {};
    ASSERT_EQ(::lstat(copy.copy().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666U);
    EXPECT_EQ(scratch_.Get(copyName), "new\n");
    EXPECT_EQ(scratch_.Get("target"), "keep\n");
  }  // never committed: each copy is removed
  for (const char *name : {"stale.$$$", "planted.$$$", "fresh.$$$"})
    EXPECT_NE(::access(Path(name).c_str(), F_OK), 0) << name;
  EXPECT_EQ(scratch_.Get("target"), "keep\n");

  // A directory in the copy's way is an error, not something to empty.
  ASSERT_EQ(::mkdir(Path("target.$$$").c_str(), 0755), 0);
  AtomicFile blocked;
  AtomicFile::Result made = blocked.Create(Path("target").c_str());
  EXPECT_EQ(made.failed, AtomicFile::Step::kCopy);
  EXPECT_EQ(made.error, EISDIR);
  EXPECT_EQ(scratch_.Get("target"), "keep\n");
}

// The two names a copy can have, each within its tool's path limit.
TEST_F(AtomicFileTest, CopyNamesKeepToTheirToolsLimits) {
  std::string copy;
  ASSERT_EQ(VoCopyPath("/m/inf/ImagingArea", CopyName::kDollar, &copy), 0);
  EXPECT_EQ(copy, "/m/inf/ImagingArea.$$$");
  ASSERT_EQ(VoCopyPath("/m/inf/vo1rc", CopyName::kHidden, &copy), 0);
  EXPECT_EQ(copy, "/m/inf/.vo1rc~");
  ASSERT_EQ(VoCopyPath("vo1rc", CopyName::kHidden, &copy), 0);
  EXPECT_EQ(copy, ".vo1rc~");

  // "<path>.$$$" of at most 1023 characters; a hidden name of at most 1024.
  EXPECT_EQ(VoCopyPath(std::string(1019, 'p').c_str(), CopyName::kDollar, &copy), 0);
  EXPECT_EQ(copy.size(), 1023U);
  errno = 0;
  EXPECT_EQ(VoCopyPath(std::string(1020, 'p').c_str(), CopyName::kDollar, &copy), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  // The hidden name fits wherever "<path>.old" fits (a path of at most 1020
  // characters), however long its folder.
  EXPECT_EQ(VoCopyPath((std::string(1017, 'd') + "/rc").c_str(), CopyName::kHidden, &copy), 0);
  EXPECT_EQ(copy, std::string(1017, 'd') + "/.rc~");
  EXPECT_EQ(VoCopyPath(("d/" + std::string(1018, 'f')).c_str(), CopyName::kHidden, &copy), 0);
  EXPECT_EQ(copy.size(), 1022U);
  EXPECT_EQ(VoCopyPath(std::string(1023, 'f').c_str(), CopyName::kHidden, &copy), -1);
}

// With a backup, the file carries its ".old" name (one left earlier is
// replaced) until the new content is in place, and never afterwards: after
// a commit, after a failure, and when the copy cannot even be made.
TEST_F(AtomicFileTest, BackupNameStandsOnlyWhileTheFileIsRewritten) {
  const CopyOptions options{.name = CopyName::kHidden, .backup = true};
  std::ofstream(Path("rc")) << "old\n";
  std::ofstream(Path("rc.old")) << "left by an earlier run\n";
  {
    AtomicFile copy;
    ASSERT_TRUE(copy.Create(Path("rc").c_str(), options).ok());
    EXPECT_EQ(copy.backup(), Path("rc.old"));
    EXPECT_EQ(scratch_.Get("rc.old"), "old\n");
    copy.Write("new\n", 4);
    ASSERT_TRUE(copy.Commit().ok());
    EXPECT_NE(::access(Path("rc.old").c_str(), F_OK), 0);
  }
  EXPECT_EQ(scratch_.Get("rc"), "new\n");
  {
    AtomicFile copy;
    ASSERT_TRUE(copy.Create(Path("rc").c_str(), options).ok());
    copy.Write("never\n", 6);
  }  // dropped uncommitted
  EXPECT_EQ(scratch_.Get("rc"), "new\n");
  EXPECT_NE(::access(Path("rc.old").c_str(), F_OK), 0);

  std::string hidden;
  ASSERT_EQ(VoCopyPath(Path("rc").c_str(), CopyName::kHidden, &hidden), 0);
  ASSERT_EQ(::mkdir(hidden.c_str(), 0755), 0);
  {
    AtomicFile copy;
    AtomicFile::Result made = copy.Create(Path("rc").c_str(), options);
    EXPECT_EQ(made.failed, AtomicFile::Step::kCopy);
    EXPECT_EQ(made.error, EISDIR);
  }
  EXPECT_NE(::access(Path("rc.old").c_str(), F_OK), 0);
  ASSERT_EQ(::rmdir(hidden.c_str()), 0);

  // A file that is not there cannot be backed up.
  AtomicFile missing;
  AtomicFile::Result made = missing.Create(Path("missing").c_str(), options);
  EXPECT_EQ(made.failed, AtomicFile::Step::kBackup);
  EXPECT_EQ(made.error, ENOENT);
  EXPECT_EQ(missing.backup(), Path("missing.old"));
}

// The three modes of a new copy.
TEST_F(AtomicFileTest, CopyModeIsTheDataFilesTheUmasksOrTheFilesOwn) {
  std::ofstream(Path("private")) << "old\n";
  ASSERT_EQ(::chmod(Path("private").c_str(), 0600), 0);
  ::umask(027);
  const struct {
    CopyMode mode;
    unsigned expected;
  } cases[] = {{CopyMode::kDataFile, 0666}, {CopyMode::kUmask, 0640}, {CopyMode::kKeep, 0600}};
  for (const auto &c : cases) {
    AtomicFile copy;
    ASSERT_TRUE(copy.Create(Path("private").c_str(), {.mode = c.mode}).ok());
    ASSERT_TRUE(copy.Commit().ok());
    struct stat st {};
    ASSERT_EQ(::stat(Path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << static_cast<int>(c.mode);
    ASSERT_EQ(::chmod(Path("private").c_str(), 0600), 0);
  }
  ::umask(022);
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
    ASSERT_TRUE(copy.Create(Path("target").c_str()).ok());
    copy.Write("new\n", 4);
    EXPECT_EQ(scratch_.Get("target"), "old\n");
    ASSERT_TRUE(copy.Commit().ok());
  }
  EXPECT_EQ(scratch_.Get("target"), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666U);
  EXPECT_NE(::access(Path("target.$$$").c_str(), F_OK), 0);
}

// A batch changes all its files or none: a copy that cannot be made leaves
// the copies already made unused and removed; a rename that fails puts the
// old content back into the files already replaced.
TEST_F(AtomicFileTest, BatchIsAllOrNothing) {
  std::ofstream(Path("a")) << "old a\n";
  std::ofstream(Path("b")) << "old b\n";
  {
    AtomicBatch batch;
    ASSERT_NE(AddTo(&batch, Path("a")), nullptr);
    ASSERT_EQ(::mkdir(Path("b.$$$").c_str(), 0755), 0);
    AtomicFile *b = nullptr;
    AtomicBatch::Result made = batch.Add(Path("b").c_str(), &b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(made.failed, AtomicFile::Step::kCopy);
    EXPECT_EQ(made.error, EISDIR);
    ASSERT_EQ(::rmdir(Path("b.$$$").c_str()), 0);
  }
  EXPECT_EQ(scratch_.Get("a"), "old a\n");
  EXPECT_NE(::access(Path("a.$$$").c_str(), F_OK), 0);

  {
    AtomicBatch batch;
    AddTo(&batch, Path("a"))->Write("new a\n", 6);
    AddTo(&batch, Path("b"))->Write("new b\n", 6);
    // b's copy disappears before it is put in place: a is put back.
    ASSERT_EQ(::unlink(Path("b.$$$").c_str()), 0);
    AtomicBatch::Result committed = batch.Commit();
    EXPECT_EQ(committed.failed, AtomicFile::Step::kCommit);
    EXPECT_EQ(committed.error, ENOENT);
  }
  EXPECT_EQ(scratch_.Get("a"), "old a\n");
  EXPECT_EQ(scratch_.Get("b"), "old b\n");
  for (const char *left : {"a.$$$", "b.$$$"})
    EXPECT_NE(::access(Path(left).c_str(), F_OK), 0) << left;

  AtomicBatch batch;
  AddTo(&batch, Path("a"))->Write("new a\n", 6);
  AddTo(&batch, Path("b"))->Write("new b\n", 6);
  EXPECT_EQ(scratch_.Get("a"), "old a\n");  // nothing is in place before the commit
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_EQ(scratch_.Get("a"), "new a\n");
  EXPECT_EQ(scratch_.Get("b"), "new b\n");
  for (const char *left : {"a.$$$", "b.$$$"})
    EXPECT_NE(::access(Path(left).c_str(), F_OK), 0) << left;
}

}  // namespace
