// full_disk_test.cpp - A full disk never costs a file its content, and the
// failure is reported.
//
// The model lives on a small memory file system of its own, filled until
// only 0 bytes to a few blocks are free. A settings change, an add, a
// replace and a removal then either complete, or fail with their
// documented status and message and leave every file byte-identical (and
// nothing beside the files). Mounting needs root: the proof skips, saying
// so, where it cannot mount.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proof_support.h"

namespace {

using namespace proof;

constexpr char kFsSize[] = "size=512k";
constexpr long kFreeBytes[] = {0, 1024, 4096, 8192, 12288, 16384, 20480, 32768};

// 'Fill()' - Fill the file system that holds path until `freeBytes` (in
// whole blocks, rounded down) remain free; returns the bytes free.
long Fill(const std::string &path, long freeBytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  static char block[4096];
  long written = 0;
  for (std::size_t chunk = sizeof block; chunk >= 1; chunk /= 2) {
    for (;;) {
      ssize_t n = ::write(fd, block, chunk);
      if (n <= 0) break;
      written += n;
    }
  }
  if (freeBytes > 0 && ::ftruncate(fd, written > freeBytes ? written - freeBytes : 0) != 0) {
    ::close(fd);
    return -1;
  }
  ::close(fd);
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return -1;
  return static_cast<long>(fs.f_bavail * fs.f_bsize);
}

// A memory file system mounted on a directory while the proof runs.
class SmallFs {
 public:
  explicit SmallFs(const std::string &dir) : dir_(dir) {
    ::mkdir(dir.c_str(), 0755);
    // A tmpfs root is 1777 unless told; the model's folder is root's alone,
    // as the label tool expects of the folders above its outside program.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string(kFsSize) + ",mode=0755").c_str()) == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  ~SmallFs() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string &error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

TEST(FullDisk, OldContentSurvivesAndTheErrorIsReported) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "SKIPPED: the full-disk proof mounts a tmpfs and needs root";
  ScratchRoot root;
  ::mkdir(root.Path("vo-root").c_str(), 0755);
  SmallFs fs(root.Path("vo-root/xj252mk"));
  if (!fs.mounted()) GTEST_SKIP() << "SKIPPED: cannot mount a tmpfs: " << fs.error();
  const std::string filler = root.Path("vo-root/xj252mk/filler");

  const ModelFiles plain = SampleModel();
  const ModelFiles selecting = SampleModelSelectingCustom();
  struct Case {
    Operation op;
    ModelFiles before;
    std::string newRc;
  } cases[] = {
      {SettingsChange("settings change (-copy 3)", {"-copy", "3"}), plain,
       SetRcValue(plain.rc, "Copies", "3")},
      {AddLabel("add", "Price tag", 29, 70), selecting, selecting.rc},
      {AddLabel("replace", kSampleCustomName, 38, 90), selecting, selecting.rc},
      {RemoveLabel("removal", kSampleCustomName), selecting, selecting.rc},
  };

  long total = 0;
  for (const Case &c : cases) {
    Tally tally;
    std::string freeText;
    for (long freeBytes : kFreeBytes) {
      ::unlink(filler.c_str());
      LayModel(root, c.before);
      long free = Fill(filler, freeBytes);
      ASSERT_GE(free, 0) << "cannot fill the file system";
      freeText += (freeText.empty() ? "" : " ") + std::to_string(free);
      RunResult o = RunProgram(root.dir(), c.op.launch, 20);
      ++tally.runs;
      Verdict v = JudgeFinished(c.op, c.before, Observe(root), o, ENOSPC, c.newRc);
      if (v.kind == Verdict::kSuccess) ++tally.successes;
      if (v.kind == Verdict::kFailure) ++tally.failures;
      if (v.kind == Verdict::kViolation)
        tally.Violation(std::to_string(free) + " bytes free: " + v.why);
    }
    tally.Print("full disk", c.op.title, " (bytes free: " + freeText + ")");
    EXPECT_GT(tally.failures, 0) << "no run met the full disk";
    EXPECT_EQ(tally.violations, 0);
    total += tally.runs;
  }
  ::unlink(filler.c_str());
  EXPECT_GT(total, 0);
}

}  // namespace
