// papertool_replace_e2e_test.cpp - End-to-end runs of the label format tool:
// an add of a name the model already holds, which replaces its format (see
// papertool_e2e.h).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "papertool_e2e.h"

namespace {

using namespace papertool_e2e;

// ---------------------------------------------------------------------------
// Replacing a format

TEST_F(PaperToolTest, AddingAnExistingNameReplacesTheFormat) {
  RunResult r = Tool({"-P", "shelf", "-n", "Price", "-w", "62", "-h", "29"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string log = Log();
  const std::string id = SpecId(log, IdPrefix(5, 62, 29));
  EXPECT_EQ(log, DeleteCall("shelf", "Price") + AddCall("shelf", "Price", "62", "29", id));
  ExpectFiles(kFuncHead + id + "/Price\n" + kShelfId + "/Shelf label\n", SettingsFile("29x90"),
              kShelfPaper + id + "/Price:\t695\t271\n",
              kShelfArea + id + ":\t4.32\t8.40\t171.16\t73.68\n");
}

// Where the function file and the paper information file give the name two
// identifiers, the format that goes leaves by both, from every file (a -d
// takes the function file's lines by the one and the other files' by the
// other; see PaperInfoIdentifierServesTheLaterFiles).
TEST_F(PaperToolTest, ReplacedFormatLeavesEveryFileByBothItsIdentifiers) {
  const std::string otherId = "VoL051D0463FFFF";
  root.Write(kFunc, kBaseFunc + "# " + otherId + "/Price\n");
  root.Write(kPaper, kShelfPaper + otherId + "/Price:\t306\t754\n" + kPricePaper);
  root.Write(kRc, SettingsFile(otherId) + "#" + kPriceId + "\n");
  root.Write(kArea, kBaseArea + otherId + ":\t4.32\t8.40\t77.76\t189.72\n");
  RunResult r = Tool({"-P", "q", "-n", "Price", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(5, 29, 70));
  ExpectFiles(kFuncHead + id + "/Price\n" + kShelfId + "/Shelf label\n",
              SettingsFile("29x90") + "MediaSize=29x90\n",
              kShelfPaper + id + "/Price:\t306\t754\n",
              kShelfArea + id + ":\t4.32\t8.40\t77.76\t189.72\n");
}

// An add of a name the model holds removes the old format and adds the new
// one in one step: whatever file cannot be read or replaced, every file is
// left as it was, the old format included. Only when the outside program
// accepts the removal and refuses the addition is the removal alone made.
TEST_F(PaperToolTest, FailedAddOfAnExistingNameChangesNoFile) {
  // A file that fails the replaced format's removal is reported with the
  // system's text, as a failed removal always is.
  struct Case {
    std::string what;
    std::string missing;  // a file that is not there, or ""
    std::string blocked;  // a file whose copy a directory stands in the way of, or ""
    int addStatus;        // the outside program's status for the addition
    std::string out;
  } const cases[] = {
      {"new identifier taken", "", "", 0,
       "Not added 'Price': the model's files hold its new identifier already; add it again\n"},
      {"settings file missing", kRc, "", 0, "No such file or directory\n"},
      {"imaging-area file missing", kArea, "", 0, "No such file or directory\n"},
      {"function file's copy blocked", "", kFunc, 0, "Is a directory\n"},
      {"settings file's copy blocked", "", kRc, 0, "Is a directory\n"},
      {"imaging-area file's copy blocked", "", kArea, 0, "Is a directory\n"},
      {"paper information file's copy blocked", "", kPaper, 0, "Is a directory\n"},
      {"addition refused", "", "", 1, ""},
  };
  // Every run reads the clock the test sets; the identifier the add makes
  // then is held by another format in the first case.
  std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  ASSERT_EQ(::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1), 0);
  ASSERT_EQ(::setenv("LD_PRELOAD", VO_TEST_FIXED_CLOCK, 1), 0);
  ASSERT_EQ(::setenv("VO_TEST_CLOCK_USEC", "1700000005004660", 1), 0);
  const std::string takenId = IdPrefix(5, 62, 29) + "51234";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FreshModel();
    InstallCups(0, c.addStatus);
    if (c.what == "new identifier taken") {
      root.Write(kFunc, kBaseFunc + takenId + "/Other\n");
      root.Write(kPaper, kBasePaper + takenId + "/Other:\t695\t271\n");
      root.Write(kArea, kBaseArea + takenId + ":\t4.32\t8.40\t171.16\t73.68\n");
    }
    root.Write(kLog, "");
    Break(c.missing, c.blocked);
    const Snap before = Snapshot();
    RunResult r = Tool({"-P", "q", "-n", "Price", "-w", "62", "-h", "29"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    const std::string log = Log();
    // A taken identifier is known before the outside program hears of anything.
    EXPECT_EQ(log, c.what == "new identifier taken"
                       ? ""
                       : DeleteCall("q", "Price") + AddCall("q", "Price", "62", "29", takenId));
    if (c.addStatus == 0) {
      EXPECT_EQ(Snapshot(), before);
    } else {
      ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n", SettingsFile("29x90"), kShelfPaper,
                  kShelfArea);
    }
  }
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("VO_TEST_CLOCK_USEC");
  ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
}

// A format that the function file holds but the paper information file does
// not is replaced without the settings file, as a delete removes it: the
// settings file may then be missing.
TEST_F(PaperToolTest, ReplacingAFormatMissingFromThePaperFileNeedsNoSettingsFile) {
  root.Write(kPaper, kShelfPaper);
  ASSERT_EQ(std::remove(root.Path(kRc).c_str()), 0);
  RunResult r = Tool({"-P", "q", "-n", "Price", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(5, 29, 70));
  EXPECT_EQ(root.Read(kFunc), kFuncHead + id + "/Price\n" + kShelfId + "/Shelf label\n");
  EXPECT_EQ(root.Read(kPaper), kShelfPaper + id + "/Price:\t306\t754\n");
  EXPECT_FALSE(root.Exists(kRc));
}

}  // namespace
