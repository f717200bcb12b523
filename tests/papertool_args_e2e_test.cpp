// papertool_args_e2e_test.cpp - End-to-end runs of the label format tool:
// which model a program name serves, the help, and the command lines it
// accepts (see papertool_e2e.h).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "papertool_e2e.h"

namespace {

using namespace papertool_e2e;

// ---------------------------------------------------------------------------
// Model recognition and the help

TEST_F(PaperToolTest, MisusedCommandLineShowsHelpAndStartsNothing) {
  const Snap before = Snapshot();
  const std::string name33(33, 'n');
  const std::string printer1024(1024, 'p');
  const std::vector<std::vector<std::string>> cases = {
      {},                                                   // no arguments
      {"-P"},                                               // even count
      {"-P", "q", "-d"},                                    // even count
      {"-P", "q", "-n", "L", "-w", "29", "-h", "70", "x"},  // even count
      {"-P", "q"},                                          // neither -n nor -d
      {"-n", "L", "-w", "29", "-h", "70"},                  // no -P
      {"-d", "Price"},                                      // no -P
      {"-P", "q", "-n", "L", "-w", "29"},                   // no -h
      {"-P", "q", "-n", "L", "-h", "70"},                   // no -w
      {"-P", "q", "-n", "L", "-d", "L", "-w", "29", "-h", "70"},
      {"-P", "q", "-d", "Price", "-n", "Price", "-w", "29", "-h", "70"},
      {"-p", "q", "-d", "Price"},  // options are case-sensitive
      {"-P", "q", "-x", "Price"},  // no such option
      {"P", "q", "-d", "Price"},   // no dash
      {"-P", "", "-d", "Price"},
      {"-P", printer1024, "-d", "Price"},
      {"-P", "q", "-d", ""},
      {"-P", "q", "-d", name33},
      {"-P", "q", "-n", name33, "-w", "29", "-h", "70"},
      {"-P", "q", "-n", "", "-w", "29", "-h", "70"},
      {"-P", "q", "-n", "two\nlines", "-w", "29", "-h", "70"},
      // A refused width or height ends the reading even beside -d.
      {"-P", "q", "-d", "Price", "-w", "0"},
      {"-P", "q", "-d", "Price", "-w", "abc"},
      {"-P", "q", "-d", "Price", "-h", "-5"},
      {"-P", "q", "-d", "Price", "-h", std::string(33, '1')},
      {"-P", "q", "-n", "L", "-w", "0", "-h", "70"},
      {"-P", "q", "-n", "L", "-w", "-5", "-h", "70"},
      {"-P", "q", "-n", "L", "-w", "abc", "-h", "70"},
      {"-P", "q", "-n", "L", "-w", "", "-h", "70"},
      {"-P", "q", "-n", "L", "-w", "mm29", "-h", "70"},
      {"-P", "q", "-n", "L", "-w", "0x1D", "-h", "70"},  // base 10 only: reads 0
      {"-P", "q", "-n", "L", "-w", "256", "-h", "70"},   // beyond two hex digits
      {"-P", "q", "-n", "L", "-w", "99999999999999999999999", "-h", "70"},
      {"-P", "q", "-n", "L", "-w", std::string(31, '0') + "29", "-h", "70"},  // 33 bytes
      {"-P", "q", "-n", "L", "-w", "29", "-h", "0"},
      {"-P", "q", "-n", "L", "-w", "29", "-h", "-70"},
      {"-P", "q", "-n", "L", "-w", "29", "-h", "182096573"},  // length beyond 32 bits
      {"-P", "q", "-n", "L", "-w", "29", "-h", "9223372036854775807"},
  };
  for (const auto &args : cases) {
    std::string shown;
    for (const std::string &a : args) shown += "[" + a.substr(0, 40) + "]";
    SCOPED_TRACE(shown);
    RunResult r = Tool(args);
    ExpectHelp(r, kCode, "XJ-252MK");
    EXPECT_FALSE(root.Exists(kLog)) << Log();
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(PaperToolTest, HelpShowsTheModelOfTheProgramName) {
  const std::vector<std::vector<std::string>> cases = {
      // program name, model code, display name
      {"vopapertoollpr_xj240", "xj240", "XJ240"},
      {"vopapertoollpr_xj250", "xj250", "XJ-250"},
      {"vopapertoollpr_xj251k", "xj251k", "XJ-251K"},
      {"vopapertoollpr_xj252mk", "xj252mk", "XJ-252MK"},
      {"vopapertoollpr_xj260", "xj260", "XJ-260"},
      {"vopapertoollpr_xj261k", "xj261k", "XJ-261K"},
      {"vopapertoollpr_xj262mkt", "xj262mkt", "XJ-262MKT"},
      {"vopapertoollpr_xj262mkt_240", "xj240", "XJ240"},    // first key in table order
      {"/opt/u252/vopapertoollpr", "xj252mk", "XJ-252MK"},  // directory part counts
      {"x12503", "xj250", "XJ-250"},                        // inside a run of digits
      {"vopapertoollpr_xj230_261", "xj261k", "XJ-261K"},    // 230 is not this tool's
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    ExpectHelp(RunAs(c[0], {}), c[1], c[2]);
  }
}

// The program's own name is searched before its folders, with the keys of
// this tool: a folder's key decides only when the name holds none of them.
TEST_F(PaperToolTest, ProgramsOwnNameIsSearchedBeforeItsFolders) {
  const std::vector<std::vector<std::string>> cases = {
      {"/srv/site-2401/vopapertoollpr_xj252mk", "xj252mk", "XJ-252MK"},
      {"/srv/250/vopapertoollpr_xj262mkt_261", "xj261k", "XJ-261K"},
      {"/srv/251/vopapertoollpr_xj230", "xj251k", "XJ-251K"},  // 230 is not this tool's
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    ExpectHelp(RunAs(c[0], {}), c[1], c[2]);
  }
}

TEST_F(PaperToolTest, ProgramNameWithoutKeyIsRefusedBeforeTheArguments) {
  const Snap before = Snapshot();
  for (const std::string &prog :
       {"vopapertoollpr_xj230"s, "vopapertoollpr"s, "/opt/25/2/x"s}) {
    for (const auto &args : {std::vector<std::string>{}, {"-P", "q", "-d", "Price"}}) {
      SCOPED_TRACE(prog + " with " + std::to_string(args.size()) + " arguments");
      RunResult r = RunAs(prog, args);
      EXPECT_EQ(r.out, prog + " is invalid.\n\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_FALSE(root.Exists(kLog)) << Log();
      EXPECT_EQ(Snapshot(), before);
    }
  }
}

// ---------------------------------------------------------------------------
// Accepted command lines

// A width or height beside -d passes the value rule and is then ignored: the
// limits of what an added format can record do not apply to a delete.
TEST_F(PaperToolTest, WidthAndHeightBesideDeleteAreIgnored) {
  const std::vector<std::vector<std::string>> sizes = {
      {"-w", "29", "-h", "7x"},
      {"-w", "300"},
      {"-h", "182096573"},
      {"-w", "99999999999999999999999", "-h", "9223372036854775807"},
  };
  for (const auto &size : sizes) {
    SCOPED_TRACE(size[1]);
    FreshModel();
    root.Write(kLog, "");
    std::vector<std::string> args = {"-P", "q", "-d", "Price"};
    args.insert(args.end(), size.begin(), size.end());
    RunResult r = Tool(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Log(), DeleteCall("q", "Price"));
    ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n", SettingsFile("29x90"), kShelfPaper,
                kShelfArea);
  }
}

// Command lines that are accepted at the edges of what they allow: each
// tells the outside program of the delete and the add and writes the
// format's lines with the size it was given.
TEST_F(PaperToolTest, AcceptedCommandLines) {
  const std::string name32(32, 'N');
  const std::string printer1023(1023, 'p');
  const std::string width32 = std::string(29, '0') + "255";  // 32 bytes
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string printer, name, width, height;  // as the outside program gets them
    std::string idPrefix;
    std::string paperNumbers;  // the paper information line after "<id>/<name>:"
    std::string areaNumbers;   // the imaging-area line after "<id>:", or "" (not checked)
  } const cases[] = {
      {"options known by their first two characters",
       {"-Pfoo", "q", "-name", "L", "-width", "29mm", "-height", "+70"},
       "q",
       "L",
       "29",
       "70",
       IdPrefix(1, 29, 70),
       "\t306\t754",
       ""},
      {"the last name given wins",
       {"-P", "q", "-n", "first-name", "-w", "54", "-n", "x", "-h", "29"},
       "q",
       "x",
       "54",
       "29",
       IdPrefix(1, 54, 29),
       "\t590\t271",
       ""},
      {"largest accepted values",
       {"-P", printer1023, "-n", name32, "-w", width32, "-h", "4097"},
       printer1023,
       name32,
       "255",
       "4097",
       "VoL20FF001",
       "\t2971\t48245",
       "\t4.32\t8.40\t717.42\t11587.52"},
      // (182096572 - 6) mm is 2147483640 dots: the tallest printable length
      // that fits 32 bits.
      {"tallest label whose length fits",
       {"-P", "q", "-n", "Tall", "-w", "29", "-h", "182096572"},
       "q",
       "Tall",
       "29",
       "182096572",
       IdPrefix(4, 29, 182096572),
       "\t306\t2147483640",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FreshModel();
    root.Write(kLog, "");
    RunResult r = Tool(c.args);
    ASSERT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string log = Log();
    const std::string id = SpecId(log, c.idPrefix);
    EXPECT_EQ(log, DeleteCall(c.printer, c.name) +
                       AddCall(c.printer, c.name, c.width, c.height, id));
    EXPECT_EQ(root.Read(kFunc), kFuncHead + id + "/" + c.name + "\n" + kFuncLabels);
    EXPECT_EQ(root.Read(kPaper), kBasePaper + id + "/" + c.name + ":" + c.paperNumbers + "\n");
    if (!c.areaNumbers.empty()) {
      EXPECT_EQ(root.Read(kArea), kBaseArea + id + ":" + c.areaNumbers + "\n");
    }
  }
}

}  // namespace
