// printconf_args_e2e_test.cpp - End-to-end runs of the settings tool: which
// model a program name serves, the argument pattern, and the order in which
// refusals come (see printconf_e2e.h).

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "printconf_e2e.h"

namespace {

using namespace printconf_e2e;

const std::string kNoOption = "Error: invalid option !!\n";

// ---------------------------------------------------------------------------
// Model recognition and the argument pattern

TEST_F(PrintconfTest, ProgramNameWithoutModelKeyIsRefusedWhateverTheArguments) {
  LayOut(kBaseFunc, kBaseRc);
  const auto before = Snapshot(kInf);
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"voprintconf", {}},
      {"voprintconf", {"-P", "shelf"}},
      {"/opt/bin/voprintconf_xj25", {"-x"}},
      {"vo_25_2_printconf", {"-P", "shelf", "-copy", "2"}},
  };
  for (const auto &[prog, args] : cases) {
    SCOPED_TRACE(prog);
    RunResult r = RunAs(prog, args);
    EXPECT_EQ(r.out, prog + " is invalid.\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(Snapshot(kInf), before);
}

// Which model a name serves shows in the function file path that a run
// without any model files fails to open.
TEST_F(PrintconfTest, ModelIsTheFirstKeyInTableOrderAnywhereInTheName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"voprintconf_xj252mk", "xj252mk"},
      {"voprintconf_xj262mkt_240", "xj240"},  // 240 precedes 262 in the table
      {"/home/u240/voprintconf", "xj240"},    // key in a directory part
      {"voprintconf12503", "xj250"},          // key inside a longer digit run
      {"voprintconf_xj230", "xj230"},
      {"voprintconf_261", "xj261k"},
  };
  for (const auto &[prog, code] : cases) {
    SCOPED_TRACE(prog);
    RunResult r = RunAs(prog, {"-P", "shelf"});
    EXPECT_EQ(r.err,
              "Error: vo-root/" + code + "/inf/vo" + code + "func :cannot open file !!\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
}

// The program's own name is searched before its folders: a key in a
// folder's name decides only when the program's name holds none.
TEST_F(PrintconfTest, ProgramsOwnNameIsSearchedBeforeItsFolders) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/srv/site-2401/voprintconf_xj252mk", "xj252mk"},
      {"/srv/240/262/voprintconf_xj230", "xj230"},
      {"/opt/252/voprintconf_xj262mkt_240", "xj240"},  // table order within the name
      {"/srv/site-2401/voprintconf", "xj240"},         // no key in the name itself
  };
  for (const auto &[prog, code] : cases) {
    SCOPED_TRACE(prog);
    RunResult r = RunAs(prog, {"-P", "shelf"});
    EXPECT_EQ(r.err,
              "Error: vo-root/" + code + "/inf/vo" + code + "func :cannot open file !!\n");
    EXPECT_EQ(r.status, 1);
  }
}

// Output that cannot be written (standard output on /dev/full) fails the
// run with status 1 and the system's reason on standard error; a save that
// prints nothing is not affected.
TEST_F(PrintconfTest, UnwritableOutputFailsTheRun) {
  LayOut(kBaseFunc, kBaseRc);
  ASSERT_EQ(::symlink(PrintconfBinary(), root.Path(kProg).c_str()), 0);
  const std::string failed = "Error: cannot write standard output: No space left on device\n";
  struct Case {
    std::string args;
    std::string err;
    int status;
  } const cases[] = {
      {"", failed, 1},              // short usage
      {"-P shelf", failed, 1},      // full listing
      {"-P shelf -copy 3", "", 0},  // a save prints nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r =
        root.Run("/bin/sh", {"sh", "-c", "exec ./" + kProg + " " + c.args + " >/dev/full"});
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_NE(root.Read(kRc).find("\nCopies=3\n"), std::string::npos);
}

// Refusals of the argument pattern come before any file is opened: the
// scratch root holds no model at all.
TEST_F(PrintconfTest, MalformedArgumentPatternIsRefusedBeforeAnyFileIsRead) {
  struct Case {
    std::string prog;
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  const std::vector<Case> cases = {
      {kProg,
       {},
       "Usage:\n" + kProg + " -P [printer name] <[option command] [setting]>...\n\n",
       "",
       0},
      {"/usr/local/bin/" + kProg,
       {},
       "Usage:\n/usr/local/bin/" + kProg +
           " -P [printer name] <[option command] [setting]>...\n\n",
       "",
       0},
      {kProg, {"-P"}, "", kNoOption, 2},
      {kProg, {"shelf"}, "", kNoOption, 2},
      {kProg, {"-p", "shelf"}, "", "Error: -p shelf :invalid option !!\n", 2},
      {kProg, {"-x", "shelf"}, "", "Error: -x shelf :invalid option !!\n", 2},
      {kProg, {"P", "shelf", "-copy", "2"}, "", "Error: P shelf :invalid option !!\n", 2},
      {kProg, {"-PP", "shelf"}, "", "Error: -PP shelf :invalid option !!\n", 2},
      {kProg,
       {"-rcfile", "a.rc", "-copy", "2"},
       "",
       "Error: -rcfile a.rc :invalid option !!\n",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prog + " with " + std::to_string(c.args.size()) + " arguments" +
                 (c.args.empty() ? "" : ", first " + c.args[0]));
    RunResult r = RunAs(c.prog, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_EQ(root.List(""), std::vector<std::string>{});
}

// The count of the arguments is judged only after both files are loaded, so
// a missing file wins over an even count, and the settings file named by
// -rcfile is loaded even when the pairs are incomplete.
TEST_F(PrintconfTest, FileErrorsComeBeforeTheArgumentCountCheck) {
  const std::string noFunc = "Error: " + kFunc + " :cannot open file !!\n";
  const std::string noRc = "Error: " + kRc + " :cannot open file !!\n";
  struct Case {
    bool func, rc;
    std::vector<std::string> pairs;
    std::string err;
    int status;
  };
  const std::vector<Case> cases = {
      {true, false, {}, noRc, 1},  // no listing without a settings file
      {false, true, {"-copy"}, noFunc, 1},
      {false, true, {"-copy", "2"}, noFunc, 1},
      {true, false, {"-copy", "2"}, noRc, 1},
      {true, true, {"-copy"}, kNoOption, 2},
      {true, true, {"-copy", "2", "-cutend"}, kNoOption, 2},
      {true, true, {"-rcfile", "other.rc", "-copy"}, kNoOption, 2},
      {true,
       true,
       {"-rcfile", "missing.rc", "-copy"},
       "Error: missing.rc :cannot open file !!\n",
       1},
      {true,
       true,
       {"-rcfile", "missing.rc", "-copy", "2"},
       "Error: missing.rc :cannot open file !!\n",
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "func " << c.func << " rc " << c.rc << " pairs " << c.pairs.size());
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    if (c.func) fresh.Write(kFunc, kBaseFunc);
    if (c.rc) fresh.Write(kRc, kBaseRc);
    fresh.Write("other.rc", kBaseRc);
    std::vector<std::string> argv = {kProg, "-P", "shelf"};
    argv.insert(argv.end(), c.pairs.begin(), c.pairs.end());
    RunResult r = fresh.Run(PrintconfBinary(), argv);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (c.rc) {
      EXPECT_EQ(fresh.Read(kRc), kBaseRc);
    }
    EXPECT_EQ(fresh.Read("other.rc"), kBaseRc);
    EXPECT_FALSE(fresh.Exists("missing.rc"));
  }
}

// A -rcfile path that does not fit the 1024-character path buffer is never
// opened under a cut name; the message shows it cut.
TEST_F(PrintconfTest, OverlongRcfilePathIsRefusedWithItsFirst1024Characters) {
  LayOut(kBaseFunc, kBaseRc);
  const auto before = Snapshot(kInf);
  const std::string path = "deep/" + std::string(1020, 'p');  // 1025 characters
  RunResult r = RunShelf({"-rcfile", path, "-copy", "2"});
  EXPECT_EQ(r.err, "Error: " + path.substr(0, 1024) + " :cannot open file !!\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Snapshot(kInf), before);
  EXPECT_FALSE(root.Exists("deep"));
}

}  // namespace
