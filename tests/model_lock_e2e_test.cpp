// model_lock_e2e_test.cpp - Who waits for the model's lock, and for how long.
//
// Only runs that change files take the model's lock, only the model's
// writers can hold it, a wait for it ends after the build's bound in a clear
// refusal that changes nothing, and output is written only after the files
// are committed, so a reader that goes away (by SIGPIPE) never leaves a
// file half changed. The runs here use the builds with the short lock wait
// (ShortLockWaitSeconds()), so a run that waits when it should not fails
// fast, with the lock's message.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_harness.h"

namespace {

using namespace sample;
using Clock = std::chrono::steady_clock;

const std::string kLog = "cups.log";
const std::string kLock = kInf + "/" + kLockFileName;
const std::string kSettingsProg = "voprintconf_xj252mk";
const std::string kLabelProg = "vopapertoollpr_xj252mk";

const std::string kFuncHead =
    "[SelectionItem]\nCopies={\"1~255\"}\nMediaSize={17x54,29x90,62x29}\n[CustomTape]\n";
const std::string kRc = sample::kRc;
const std::string kBaseRc = "[shelf]\nCopies=1\n";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The model: a function file with `labels` custom formats, a settings file,
// empty data files and a stand-in outside program that logs each call.
void LayModel(const ScratchRoot &root, int labels = 0) {
  root.MakeModel(kCode);
  std::string func = kFuncHead;
  for (int k = 0; k < labels; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "VoL06%02X%03X0%04X/L%05d\n", 29, 70, k, k);
    func += line;
  }
  root.Write(kFunc, func, 0666);
  root.Write(kRc, kBaseRc, 0666);
  root.Write(kPaper, "", 0666);
  root.Write(kArea, "", 0666);
  root.Write(kCups, "#!/bin/sh\necho \"$@\" >> " + kLog + "\n", 0755);
}

std::vector<std::string> Settings(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {kSettingsProg, "-P", "shelf"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}
std::vector<std::string> Label(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {kLabelProg, "-P", "shelf"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A settings change and an add made while something else holds what it can:
// both must end at once with status 0 and their changes made.
void ExpectChangesGoThrough(const ScratchRoot &root, const std::string &copies,
                            const std::string &name) {
  Clock::time_point start = Clock::now();
  RunResult save = root.Run(PrintconfShortWaitBinary(), Settings({"-copy", copies}));
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.err, "");
  RunResult add =
      root.Run(PapertoolShortWaitBinary(), Label({"-n", name, "-w", "29", "-h", "70"}));
  EXPECT_EQ(add.status, 0) << add.out;
  EXPECT_EQ(add.out, "");
  EXPECT_LT(SecondsSince(start), ShortLockWaitSeconds()) << "a run waited for the lock";
  EXPECT_NE(root.Read(kRc).find("Copies=" + copies + "\n"), std::string::npos);
  EXPECT_NE(root.Read(kFunc).find("/" + name + "\n"), std::string::npos);
}

// Another user who can read the model's folder and files (and write the
// data files, which are 0666) takes every lock it can get on them: flock,
// and fcntl read or write locks, classic and per description. None of them
// is the model's lock, which lives on a 0600 file of root's.
TEST(LockingTest, AnotherUserHoldingEveryLockItCanTakeStopsNoRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a holder as another user";
  ScratchRoot root;
  LayModel(root);
  for (const std::string &dir :
       {root.dir(), root.Path("vo-root"), root.Path("vo-root/xj252mk"), root.Path(kInf)})
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  if (!OthersCanReach(root.Path(kInf))) GTEST_SKIP() << "the scratch folder is out of reach";
  // One change first, so that the lock file exists for the holder to try.
  ASSERT_EQ(root.Run(PrintconfBinary(), Settings({"-copy", "2"})).status, 0);
  ASSERT_TRUE(root.Exists(kLock));
  EXPECT_EQ(root.Mode(kLock), 0600);

  std::vector<std::string> paths = {
      root.Path(kInf),   root.Path(kLock), root.Path(kFunc), root.Path(kRc),
      root.Path(kPaper), root.Path(kArea), root.Path(kCups), root.Path("vo-root/xj252mk/lpd")};
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The child reports how many locks it holds, and whether it could open
    // the lock file at all, then holds them until it is killed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(1);
    int held = 0;
    char lockFileOpened = 'n';
    for (const std::string &path : paths) {
      for (int flags : {O_RDWR, O_RDONLY}) {
        int fd = ::open(path.c_str(), flags | O_NONBLOCK);
        if (fd < 0) continue;
        if (path == paths[1]) lockFileOpened = 'y';
        held += ::flock(fd, LOCK_EX | LOCK_NB) == 0 || ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        struct flock whole {};
        whole.l_whence = SEEK_SET;
        for (short type : {F_WRLCK, F_RDLCK}) {
          whole.l_type = type;
          held += ::fcntl(fd, F_SETLK, &whole) == 0;
          int ofd = ::open(path.c_str(), flags | O_NONBLOCK);  // a description of its own
          held += ofd >= 0 && ::fcntl(ofd, F_OFD_SETLK, &whole) == 0;
        }
      }
    }
    char report[32];
    int n = std::snprintf(report, sizeof report, "%c %d\n", lockFileOpened, held);
    if (::write(ready[1], report, static_cast<std::size_t>(n)) != n) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char report[32] = {};
  ssize_t got = ::read(ready[0], report, sizeof report - 1);
  ::close(ready[0]);
  ASSERT_GT(got, 0) << "the holder could not become user 65534";
  char lockFileOpened = 'y';
  int held = 0;
  ASSERT_EQ(std::sscanf(report, "%c %d", &lockFileOpened, &held), 2) << report;
  EXPECT_EQ(lockFileOpened, 'n') << "another user could open the lock file";
  EXPECT_GT(held, 8) << "the holder took too few locks to prove anything";

  ExpectChangesGoThrough(root, "3", "Held");

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

// A listing of a few thousand labels whose reader reads nothing: it blocks
// on the full pipe, holding no lock, so changes go on meanwhile; when the
// reader goes away, SIGPIPE ends it.
TEST(LockingTest, ListingBlockedOnAFullPipeStopsNoChange) {
  ScratchRoot root;
  LayModel(root, 6000);  // a listing of about 6000 * 16 bytes, beyond a pipe's 64 KiB
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ScratchRoot::Started listing =
      root.Start(PrintconfShortWaitBinary(), Settings({}), pipeFds[1]);
  ::close(pipeFds[1]);
  // Wait until the pipe is full: the listing is then blocked in a write.
  int queued = 0;
  for (int i = 0; i < 500 && queued < 65536; ++i) {
    ::usleep(10000);
    ASSERT_EQ(::ioctl(pipeFds[0], FIONREAD, &queued), 0);
  }
  ASSERT_GE(queued, 65536) << "the listing never filled the pipe";
  ASSERT_EQ(::waitpid(listing.pid, nullptr, WNOHANG), 0) << "the listing ended early";

  ExpectChangesGoThrough(root, "7", "Jar");

  ::close(pipeFds[0]);
  RunResult ended = root.Wait(listing);
  EXPECT_EQ(ended.status, 128 + SIGPIPE) << ended.err;
  EXPECT_EQ(ended.err, "");
}

// A reader that is gone before the run writes: a change is committed whole
// before anything is printed, and whatever a run would print ends it by
// SIGPIPE, even when its caller left SIGPIPE ignored.
TEST(LockingTest, AReaderThatIsGoneEndsARunBySigpipeAfterItsChange) {
  ScratchRoot root;
  LayModel(root, 3);
  const std::string func = root.Read(kFunc);
  struct Case {
    const char *what;
    const char *binary;
    std::vector<std::string> argv;
    int status;
  };
  const std::vector<Case> cases = {
      {"settings change", PrintconfBinary(), Settings({"-copy", "9"}), 0},
      {"add", PapertoolBinary(), Label({"-n", "Jar", "-w", "29", "-h", "70"}), 0},
      {"delete of an unknown name", PapertoolBinary(), Label({"-d", "Nope"}), 128 + SIGPIPE},
      {"listing", PrintconfBinary(), Settings({}), 128 + SIGPIPE},
      {"help", PapertoolBinary(), Label({}), 128 + SIGPIPE},
  };
  for (bool ignored : {false, true}) {
    std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);  // inherited by the run
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (ignored ? ", SIGPIPE ignored" : ""));
      LayModel(root, 3);
      int pipeFds[2];
      ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
      ::close(pipeFds[0]);
      RunResult r = root.Wait(root.Start(c.binary, c.argv, pipeFds[1]));
      ::close(pipeFds[1]);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string rc = root.Read(kRc);
      const std::string now = root.Read(kFunc);
      if (c.argv[0] == kSettingsProg && c.argv.size() > 3) {
        EXPECT_EQ(rc.substr(0, 17), "[shelf]\nCopies=9\n") << rc;
        EXPECT_EQ(std::count(rc.begin(), rc.end(), '\n'), 15) << rc;
      } else {
        EXPECT_EQ(rc, kBaseRc);
      }
      if (c.argv.size() > 3 && c.argv[3] == "-n") {
        // The new custom label line right behind the header, the other lines kept.
        std::size_t at = now.find("[CustomTape]\n") + 13;
        std::size_t end = now.find('\n', at) + 1;
        EXPECT_EQ(now.substr(at + 15, end - at - 15), "/Jar\n") << now;
        EXPECT_EQ(now.substr(0, at) + now.substr(end), func);
        const std::string id = now.substr(at, 15);
        EXPECT_EQ(root.Read(kPaper), id + "/Jar:\t306\t754\n");
        EXPECT_EQ(root.Read(kArea), id + ":\t4.32\t8.40\t77.76\t189.72\n");
      } else {
        EXPECT_EQ(now, func);
      }
    }
  }
  std::signal(SIGPIPE, SIG_DFL);
}

// A run that finds the lock held for the whole bound changes nothing, tells
// the outside program nothing, and says so in one line naming the model's
// folder. Runs that change nothing never wait.
TEST(LockingTest, AWaitForAHeldLockIsBoundedAndChangesNothing) {
  ScratchRoot root;
  LayModel(root, 1);
  int lockFd = ::open(root.Path(kLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lockFd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(lockFd, F_OFD_SETLK, &whole), 0);
  const ScratchRoot::Snap before = root.Snapshot(kInf);
  const std::string wait = std::to_string(ShortLockWaitSeconds());

  Clock::time_point start = Clock::now();
  RunResult save = root.Run(PrintconfShortWaitBinary(), Settings({"-copy", "5"}));
  double waited = SecondsSince(start);
  EXPECT_EQ(save.status, 1);
  EXPECT_EQ(save.out, "");
  EXPECT_EQ(save.err, "Error: " + kInf + " :another run holds the model's lock (waited " +
                          wait + " s) !!\n");
  EXPECT_GE(waited, ShortLockWaitSeconds());
  EXPECT_LT(waited, ShortLockWaitSeconds() + 3);

  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-n", "Jar", "-w", "29", "-h", "70"},
        std::vector<std::string>{"-d", "L00000"}}) {
    SCOPED_TRACE(args[0]);
    start = Clock::now();
    RunResult r = root.Run(PapertoolShortWaitBinary(), Label(args));
    waited = SecondsSince(start);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, kInf + ": another run holds the model's lock (waited " + wait + " s)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_GE(waited, ShortLockWaitSeconds());
    EXPECT_LT(waited, ShortLockWaitSeconds() + 3);
  }
  EXPECT_FALSE(root.Exists(kLog)) << "the outside program was told";
  EXPECT_EQ(root.Snapshot(kInf), before);

  // What changes nothing does not wait: the listing, a refused option, the
  // label tool's help.
  start = Clock::now();
  EXPECT_EQ(root.Run(PrintconfShortWaitBinary(), Settings({})).status, 0);
  EXPECT_EQ(root.Run(PrintconfShortWaitBinary(), Settings({"-copy", "999"})).status, 12);
  EXPECT_EQ(root.Run(PapertoolShortWaitBinary(), Label({"-n", "Jar"})).status, 0);
  EXPECT_LT(SecondsSince(start), ShortLockWaitSeconds());
  EXPECT_EQ(root.Snapshot(kInf), before);

  // Released, the same change goes through.
  ::close(lockFd);
  EXPECT_EQ(root.Run(PrintconfShortWaitBinary(), Settings({"-copy", "5"})).status, 0);
  EXPECT_EQ(root.Read(kRc).substr(0, 17), "[shelf]\nCopies=5\n");
}

// The lock file is made by the first change, with mode 0600; refusals and
// listings never make it.
TEST(LockingTest, OnlyAChangeMakesTheLockFile) {
  ScratchRoot root;
  LayModel(root);
  EXPECT_EQ(root.Run(PrintconfBinary(), Settings({})).status, 0);
  EXPECT_EQ(root.Run(PrintconfBinary(), Settings({"-copy", "0"})).status, 12);
  EXPECT_EQ(root.Run(PapertoolBinary(), Label({"-w", "29"})).status, 0);
  EXPECT_FALSE(root.Exists(kLock));
  ::umask(0);
  RunResult r = root.Run(PrintconfBinary(), Settings({"-copy", "4"}));
  ::umask(022);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(root.Mode(kLock), 0600);
  EXPECT_EQ(root.Read(kLock), "");
}

}  // namespace

namespace {

// What a refused change must leave: the model's files as they were, and an
// outside program that heard nothing (its log stays empty).
void ExpectRefusedAndUntold(const ScratchRoot &root, const ScratchRoot::Snap &before) {
  EXPECT_EQ(root.Snapshot(kInf), before);
  EXPECT_EQ(root.Read(kLog), "") << "the outside program was told";
}

// Run the three kinds of change (as a user, or as the test's own when uid is
// -1) and check each is refused with its tool's form of one line.
void ExpectEveryChangeRefused(const ScratchRoot &root, int uid, int gid,
                              const std::string &subject, const std::string &why) {
  const ScratchRoot::Snap before = root.Snapshot(kInf);
  RunResult save =
      RunProgram(root.dir(), {PrintconfBinary(), Settings({"-copy", "5"}), {}, uid, gid}, 30);
  EXPECT_EQ(save.status, 1);
  EXPECT_EQ(save.out, "");
  EXPECT_EQ(save.err, "Error: " + subject + " :" + why + " !!\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-n", "Jar", "-w", "29", "-h", "70"},
        std::vector<std::string>{"-d", "L00000"}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = RunProgram(root.dir(), {PapertoolBinary(), Label(args), {}, uid, gid}, 30);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, subject + ": " + why + "\n");
    EXPECT_EQ(r.err, "");
  }
  ExpectRefusedAndUntold(root, before);
}

// A link, a FIFO or a folder at inf/.lock is no lock: every change is
// refused with a line that names it, whoever runs it.
TEST(LockingTest, ALockFileThatIsNoRegularFileIsRefused) {
  ScratchRoot root;
  const std::string lock = root.Path(kLock);
  const struct {
    const char *what;
    std::function<int()> plant;
  } cases[] = {
      {"link", [&] { return ::symlink(root.Path("elsewhere").c_str(), lock.c_str()); }},
      {"fifo", [&] { return ::mkfifo(lock.c_str(), 0600); }},
      {"folder", [&] { return ::mkdir(lock.c_str(), 0700); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    LayModel(root, 1);
    root.Write(kLog, "", 0666);
    ::rmdir(lock.c_str());
    ::unlink(lock.c_str());
    ASSERT_EQ(c.plant(), 0);
    ExpectEveryChangeRefused(root, -1, -1, kLock, "the model's lock file is no regular file");
    EXPECT_FALSE(root.Exists("elsewhere"));
  }
}

// A user who may not write a root-only model folder changes nothing and
// tells the outside program nothing, whether the lock file exists or not.
TEST(LockingTest, AUserWhoCannotWriteTheFolderIsRefusedBeforeTheProgramHears) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  ScratchRoot root;
  LayModel(root, 1);
  for (const std::string &dir :
       {root.dir(), root.Path("vo-root"), root.Path("vo-root/xj252mk"), root.Path(kInf)})
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  for (const char *binary : {PrintconfBinary(), PapertoolBinary()})
    if (!OthersCanReach(binary) || !OthersCanReach(root.Path(kInf)))
      GTEST_SKIP() << "the programs or the scratch folder are out of others' reach";
  root.Write(kLog, "", 0666);
  ExpectEveryChangeRefused(root, 65534, 65534, kLock, "cannot lock the model: Permission denied");
  EXPECT_FALSE(root.Exists(kLock));
  ASSERT_EQ(root.Run(PrintconfBinary(), Settings({"-copy", "2"})).status, 0);  // root makes it
  ExpectEveryChangeRefused(root, 65534, 65534, kLock, "cannot lock the model: Permission denied");
}

// A lock file left narrower than its folder (made before the folder was
// given to a group) stops the group's members with a line that says so,
// until a run of root's gives it the folder's shape.
TEST(LockingTest, ALockFileNarrowerThanItsFolderIsNamedAndWidenedByRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  ScratchRoot root;
  LayModel(root, 1);
  for (const std::string &dir : {root.dir(), root.Path("vo-root"), root.Path("vo-root/xj252mk")})
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  for (const char *binary : {PrintconfBinary(), PapertoolBinary()})
    if (!OthersCanReach(binary) || !OthersCanReach(root.Path(kInf)))
      GTEST_SKIP() << "the programs or the scratch folder are out of others' reach";
  root.Write(kLog, "", 0666);
  ASSERT_EQ(root.Run(PrintconfBinary(), Settings({"-copy", "2"})).status, 0);
  EXPECT_EQ(root.Mode(kLock), 0600);
  ASSERT_EQ(::chown(root.Path(kInf).c_str(), 0, 60100), 0);
  ASSERT_EQ(::chmod(root.Path(kInf).c_str(), 02775), 0);
  constexpr int kMember = 60101;
  ExpectEveryChangeRefused(root, kMember, 60100, kLock,
                           "the model's lock file is narrower than its folder (Permission denied)");

  ASSERT_EQ(root.Run(PrintconfBinary(), Settings({"-copy", "3"})).status, 0);
  EXPECT_EQ(root.Mode(kLock), 0660);
  RunResult add = RunProgram(
      root.dir(), {PapertoolBinary(), Label({"-n", "Jar", "-w", "29", "-h", "70"}), {}, kMember, 60100},
      30);
  EXPECT_EQ(add.status, 0) << add.out;
  EXPECT_NE(root.Read(kFunc).find("/Jar\n"), std::string::npos);
}

// Root starts no outside program that another hand could change: neither
// one whose file, nor one a folder above which (up to the install root),
// others than root may write.
TEST(LockingTest, RootStartsNoOutsideProgramThatOthersCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "the check is root's";
  ScratchRoot root;
  const std::string program = "vo-root/xj252mk/lpd/vopapertoolcups";
  const struct {
    std::string path;  // relative to the scratch folder
    unsigned mode;
    int owner;
  } cases[] = {
      {program, 0775, 0}, {program, 0757, 0},          {program, 0755, 65534},
      {"vo-root/xj252mk/lpd", 0775, 0},                {"vo-root/xj252mk", 0777, 0},
      {"vo-root", 01777, 0},                           {"vo-root/xj252mk/lpd", 0755, 65534},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.mode) + " " + std::to_string(c.owner));
    LayModel(root, 1);
    root.Write(kLog, "", 0666);
    for (const char *dir : {"vo-root", "vo-root/xj252mk", "vo-root/xj252mk/lpd"})
      ASSERT_EQ(::chmod(root.Path(dir).c_str(), 0755), 0);
    ASSERT_EQ(::chown(root.Path(c.path).c_str(), c.owner, 0), 0);
    ASSERT_EQ(::chmod(root.Path(c.path).c_str(), c.mode), 0);
    const ScratchRoot::Snap before = root.Snapshot(kInf);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-n", "Jar", "-w", "29", "-h", "70"},
          std::vector<std::string>{"-d", "L00000"}}) {
      RunResult r = root.Run(PapertoolBinary(), Label(args));
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.out, c.path + ": can be changed by others than root, so root does not start " +
                           program + "\n");
    }
    ExpectRefusedAndUntold(root, before);
    ASSERT_EQ(::chown(root.Path(c.path).c_str(), 0, 0), 0);
  }
  // Root's alone again, the same add goes through.
  root.Write(kLog, "", 0666);
  ASSERT_EQ(::chmod(root.Path("vo-root/xj252mk/lpd/vopapertoolcups").c_str(), 0755), 0);
  EXPECT_EQ(root.Run(PapertoolBinary(), Label({"-n", "Jar", "-w", "29", "-h", "70"})).status, 0);
  EXPECT_NE(root.Read(kLog), "");
}

}  // namespace
