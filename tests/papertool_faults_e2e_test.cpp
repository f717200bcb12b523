// papertool_faults_e2e_test.cpp - End-to-end runs of the label format tool
// when something fails: the outside program, the output, a file that cannot
// be read or rewritten, a taken identifier, copies left by a killed run,
// links planted at a copy's name (see papertool_e2e.h).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "papertool_e2e.h"

namespace {

using namespace papertool_e2e;

// ---------------------------------------------------------------------------
// The outside program and the output

// The outside program's failure, however it fails, ends the run with 255,
// no message, and no file touched.
TEST_F(PaperToolTest, FailedOutsideProgramChangesNoFile) {
  const Snap before = Snapshot();
  struct Case {
    const char *what;
    int deleteStatus, addStatus;  // -1: program missing; -2: killed by a signal
    std::vector<std::string> args;
    int calls;  // lines in the log
  };
  const Case cases[] = {
      {"add refused", 0, 1, {"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"}, 2},
      {"delete before add refused",
       1,
       0,
       {"-P", "q", "-n", "Price", "-w", "29", "-h", "70"},
       1},
      {"delete refused", 1, 0, {"-P", "q", "-d", "Price"}, 1},
      {"delete refused, name unknown", 2, 0, {"-P", "q", "-d", "Nope"}, 1},
      {"delete killed", -2, 0, {"-P", "q", "-d", "Price"}, 1},
      {"program missing, delete", -1, 0, {"-P", "q", "-d", "Price"}, 0},
      {"program missing, add", -1, 0, {"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    root.Write(kLog, "");
    if (c.deleteStatus == -1) {
      std::remove(root.Path(kCups).c_str());
      ASSERT_FALSE(root.Exists(kCups));
    } else if (c.deleteStatus == -2) {
      root.Write(kCups, "#!/bin/sh\necho >> " + kLog + "\nkill -9 $$\n", 0755);
    } else {
      InstallCups(c.deleteStatus, c.addStatus);
    }
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    const std::string log = Log();
    EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), c.calls) << log;
    EXPECT_EQ(Snapshot(), before);
  }
}

// A caller that leaves SIGCHLD ignored (a daemon, a job runner), which
// survives exec, still gets its adds and deletes done: the tool waits for
// the outside program's real status.
TEST_F(PaperToolTest, CallerThatIgnoresChildSignalsGetsItsRunsDone) {
  ASSERT_EQ(::symlink(PapertoolBinary(), root.Path(kProg).c_str()), 0);
  auto ignoring = [this](const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"env", "--ignore-signal=CHLD", "./" + kProg};
    argv.insert(argv.end(), args.begin(), args.end());
    return root.Run("/usr/bin/env", argv);
  };
  RunResult r = ignoring({"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(3, 29, 70));
  EXPECT_EQ(root.Read(kFunc), kFuncHead + id + "/Tag\n" + kFuncLabels);

  r = ignoring({"-P", "q", "-d", "Tag"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(root.Read(kFunc), kBaseFunc);
  EXPECT_EQ(root.Read(kPaper), kBasePaper);
  EXPECT_EQ(root.Read(kArea), kBaseArea);
}

// Output that cannot be written (standard output on /dev/full) fails the
// run with status 255 and the system's reason on standard error.
TEST_F(PaperToolTest, UnwritableOutputFailsTheRun) {
  ASSERT_EQ(::symlink(PapertoolBinary(), root.Path(kProg).c_str()), 0);
  const Snap before = Snapshot();
  for (const std::string &args : {""s, "-P q -d Nope"s}) {
    SCOPED_TRACE(args);
    RunResult r =
        root.Run("/bin/sh", {"sh", "-c", "exec ./" + kProg + " " + args + " >/dev/full"});
    EXPECT_EQ(r.err, "Error: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(Snapshot(), before);
  }
}

// ---------------------------------------------------------------------------
// Files that cannot be read or rewritten, and taken identifiers

// An add records the format in all three files or in none, and a delete
// removes it from all four or from none: whichever file cannot be read or
// rewritten, every file is left as it was. The outside program has been
// told by then; the tool ends with the system's text (a delete) or no word
// (an add) and status 255.
TEST_F(PaperToolTest, AddAndDeleteChangeNoFileWhenOneCannotBeRewritten) {
  const std::vector<std::string> add = {"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"};
  const std::vector<std::string> del = {"-P", "q", "-d", "Price"};
  struct Case {
    std::vector<std::string> args;
    std::string missing;  // a file that is not there, or ""
    std::string blocked;  // a file whose copy a directory stands in the way of, or ""
    std::string out;
  } const cases[] = {
      {add, kFunc, "", ""},
      {add, kPaper, "", ""},
      {add, kArea, "", ""},
      {add, "", kFunc, ""},
      {add, "", kPaper, ""},
      {add, "", kArea, ""},
      {del, kRc, "", "No such file or directory\n"},
      {del, kArea, "", "No such file or directory\n"},
      {del, "", kFunc, "Is a directory\n"},
      {del, "", kPaper, "Is a directory\n"},
      {del, "", kRc, "Is a directory\n"},
      {del, "", kArea, "Is a directory\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[2] + " " + c.missing + c.blocked);
    FreshModel();
    root.Write(kLog, "");
    Break(c.missing, c.blocked);
    const Snap before = Snapshot();
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    if (c.args == add) SpecId(Log(), IdPrefix(3, 29, 70));  // the outside program accepted it
    EXPECT_EQ(Snapshot(), before);
  }
}

// Identifiers are made from the name's length, the size and the clock, so
// two formats of one shape added at the same clock reading (modulo 16 s and
// 65.536 ms) would get the same one. The second add is refused and changes
// no file; made at another time, it is added.
TEST_F(PaperToolTest, AnAddWhoseIdentifierIsTakenChangesNoFile) {
  // Every run of the tool reads the clock the test sets.
  std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  ASSERT_EQ(::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1), 0);
  ASSERT_EQ(::setenv("LD_PRELOAD", VO_TEST_FIXED_CLOCK, 1), 0);
  auto at = [](const char *usec) { ASSERT_EQ(::setenv("VO_TEST_CLOCK_USEC", usec, 1), 0); };

  at("1700000005004660");  // 5 s modulo 16, 0x1234 microseconds modulo 65536
  RunResult first = Tool({"-P", "q", "-n", "Old", "-w", "40", "-h", "25"});
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  const std::string id = IdPrefix(3, 40, 25) + "51234";
  EXPECT_NE(root.Read(kFunc).find(id + "/Old\n"), std::string::npos) << root.Read(kFunc);

  // Another name of the same length and size, 16 s later: the same digits.
  at("1700000021004660");
  root.Write(kLog, "");
  const Snap before = Snapshot();
  RunResult taken = Tool({"-P", "q", "-n", "New", "-w", "40", "-h", "25"});
  EXPECT_EQ(taken.status, 255);
  EXPECT_EQ(taken.out,
            "Not added 'New': the model's files hold its new identifier already; add it again\n");
  EXPECT_EQ(taken.err, "");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Log(), "") << "the outside program heard of an add the files refuse";

  // A microsecond later the identifier is another one, and the add is made.
  at("1700000021004661");
  RunResult later = Tool({"-P", "q", "-n", "New", "-w", "40", "-h", "25"});
  EXPECT_EQ(later.status, 0) << later.out << later.err;
  EXPECT_NE(root.Read(kFunc).find(IdPrefix(3, 40, 25) + "51235/New\n"), std::string::npos);
  EXPECT_NE(root.Read(kFunc).find(id + "/Old\n"), std::string::npos);

  ::unsetenv("LD_PRELOAD");
  ::unsetenv("VO_TEST_CLOCK_USEC");
  ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
}

// Copies left by a killed run are removed by the next run, even one that
// finds nothing to change.
TEST_F(PaperToolTest, CopiesLeftByAKilledRunAreRemovedByTheNextRun) {
  for (const std::string &f : {kFunc, kPaper, kRc, kArea})
    root.Write(f + ".$$$", "stale\n", 0666);
  RunResult r = Tool({"-P", "q", "-d", "Nope"});
  EXPECT_EQ(r.out, "Not found 'Nope'\n");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kBaseFunc, kBaseRc, kBasePaper, kBaseArea);
}

TEST_F(PaperToolTest, CopyLeftByAnEarlierRunIsReplaced) {
  root.Write(kFunc + ".$$$", "stale half copy\n", 0600);
  root.Write(kArea + ".$$$", std::string(5000, 'z'), 0600);
  RunResult r = Tool({"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(3, 29, 70));
  ExpectFiles(kFuncHead + id + "/Tag\n" + kFuncLabels, kBaseRc,
              kBasePaper + id + "/Tag:\t306\t754\n",
              kBaseArea + id + ":\t4.32\t8.40\t77.76\t189.72\n");
  EXPECT_EQ(root.Mode(kFunc), 0666);
  EXPECT_EQ(root.Mode(kArea), 0666);
}

// A file that exists but cannot be read, or is no regular file, is an error
// with the system's text, never "Not found", and changes no file. (Reading
// /proc/self/mem from its start fails with EIO.)
TEST_F(PaperToolTest, UnreadableOrSpecialFileIsAnErrorNotNotFound) {
  struct Case {
    std::string file;
    std::string target;  // what the file is made a symbolic link to
    std::vector<std::string> args;
    std::string message;
  } const cases[] = {
      {kFunc, "/proc/self/mem", {"-d", "Price"}, "Input/output error\n"},
      {kPaper, "/proc/self/mem", {"-d", "Price"}, "Input/output error\n"},
      {kFunc,
       "/proc/self/mem",
       {"-n", "Price", "-w", "29", "-h", "70"},
       "Input/output error\n"},
      {kFunc, "null", {"-d", "Price"}, "Invalid argument\n"},
      {kRc, "null", {"-d", "Price"}, "Invalid argument\n"},
      {kArea, "zero", {"-d", "Price"}, "Invalid argument\n"},
      {kFunc, "inf", {"-d", "Price"}, "Is a directory\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file + " -> " + c.target);
    FreshModel();
    // Devices of the test's own, so that a fault can only replace these.
    if (!root.MakeCharDevice("null", 1, 3) || !root.MakeCharDevice("zero", 1, 5))
      GTEST_SKIP() << "cannot make device nodes (not root?)";
    ASSERT_EQ(std::remove(root.Path(c.file).c_str()), 0);
    const std::string target = c.target == "inf"    ? root.Path(kInf)
                               : c.target[0] == '/' ? c.target
                                                    : root.Path(c.target);
    ASSERT_EQ(::symlink(target.c_str(), root.Path(c.file).c_str()), 0);
    const Snap before = Snapshot();
    std::vector<std::string> args = {"-P", "q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Tool(args);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(Snapshot(), before);
    for (const std::string device : {"null", "zero"}) {
      struct stat st {};
      EXPECT_TRUE(::lstat(root.Path(device).c_str(), &st) == 0 && S_ISCHR(st.st_mode))
          << device;
    }
  }
}

// Where others may write into inf/, a symbolic link planted at a copy's
// name is removed, never written through, and its target keeps its content
// and mode.
TEST_F(PaperToolTest, PlantedLinkAtTheCopyIsNeverFollowed) {
  ASSERT_EQ(::chmod(root.Path(kInf).c_str(), 0777), 0);
  root.Write("victim", "precious\n", 0600);
  for (const std::string &f : {kFunc, kPaper, kRc, kArea})
    ASSERT_EQ(::symlink(root.Path("victim").c_str(), root.Path(f + ".$$$").c_str()), 0);
  RunResult r = Tool({"-P", "q", "-d", "Price"});
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n", SettingsFile("29x90"), kShelfPaper,
              kShelfArea);
  EXPECT_EQ(root.Read("victim"), "precious\n");
  EXPECT_EQ(root.Mode("victim"), 0600);
}

}  // namespace
