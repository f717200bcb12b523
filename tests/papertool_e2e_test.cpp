// papertool_e2e_test.cpp - End-to-end runs of the label format tool.
//
// Every test lays out model xj252mk in its own scratch install root, with a
// stand-in vopapertoolcups that logs its arguments (one bracketed argument
// after the other, one line per call) to cups.log in the scratch directory
// and ends with the status the test chooses. The tool runs under a name that
// holds the model key; the tests compare standard output, standard error,
// the exit status, the stand-in's log and the model's files byte for byte.
// A refused or failed run must leave every file byte-identical.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_harness.h"

using namespace std::string_literals;

namespace {

using namespace sample;

const std::string kProg = "vopapertoollpr_xj252mk";
const std::string kLog = "cups.log";

// The two formats the sample model already holds.
const std::string kShelfId = "VoL0B3E0647A2B1";  // "Shelf label", 62 x 100 mm
const std::string kPriceId = "VoL051D04631234";  // "Price", 29 x 70 mm

const std::string kFuncHead =
    "# sample model\n"
    "[SelectionItem]\n"
    "Copies={\"1~255\"}\n"
    "MediaSize={17x54,29x90,62x29}\n"
    "Halftone={ERROR,DITHER}\n"
    "[CustomTape]\n";
const std::string kFuncLabels = kShelfId + "/Shelf label\n" + kPriceId + "/Price\n";
const std::string kBaseFunc = kFuncHead + kFuncLabels;

const std::string kShelfPaper = kShelfId + "/Shelf label:\t695\t1108\n";
const std::string kPricePaper = kPriceId + "/Price:\t306\t754\n";
const std::string kBasePaper = kShelfPaper + kPricePaper;

const std::string kShelfArea = kShelfId + ":\t4.32\t8.40\t171.16\t274.63\n";
const std::string kPriceArea = kPriceId + ":\t4.32\t8.40\t77.76\t189.72\n";
const std::string kBaseArea = kShelfArea + kPriceArea;

// A settings file whose media is the custom format Price.
std::string SettingsFile(const std::string &media) {
  return "[shelf]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=OFF\n"
         "Brightness=0\nContrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nQuality=SPEED\n"
         "Resolution=300\nFeed=0\nMediaSize=" +
         media + "\nCollate=OFF\n";
}
const std::string kBaseRc = SettingsFile(kPriceId);

// How the stand-in logs one call.
std::string Call(const std::vector<std::string> &args) {
  std::string line;
  for (const std::string &arg : args) line += "[" + arg + "]";
  return line + "\n";
}
std::string DeleteCall(const std::string &printer, const std::string &name) {
  return Call({"-P", printer, "-d", name, "-show", "1"});
}
std::string AddCall(const std::string &printer, const std::string &name,
                    const std::string &width, const std::string &height,
                    const std::string &id) {
  return Call(
      {"-P", printer, "-n", name, "-w", width, "-h", height, "-specid", id, "-show", "1"});
}

// The first ten characters of an identifier: magic, name length, width, height.
std::string IdPrefix(std::size_t nameLength, long width, long height) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "VoL%02zX%02lX%03lX", nameLength, width, height % 4096);
  return buf;
}

// The identifier handed to the outside program with "-specid", checked for
// its form: the expected ten leading characters, then five upper-case
// hexadecimal clock digits, then the end of the argument.
std::string SpecId(const std::string &log, const std::string &prefix) {
  const std::string tag = "[-specid][";
  std::size_t pos = log.find(tag);
  if (pos == std::string::npos) {
    ADD_FAILURE() << "no -specid argument in the log:\n" << log;
    return "<no identifier>";
  }
  std::string id = log.substr(pos + tag.size(), 15);
  EXPECT_EQ(id.substr(0, 10), prefix) << log;
  for (char c : id.substr(10))
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << id;
  EXPECT_EQ(log.substr(pos + tag.size() + 15, 1), "]") << log;
  return id;
}

// The help text. The rights notice in the banner is free text; it is taken
// from the output, checked to be there, and everything else compared whole.
void ExpectHelp(const RunResult &r, const std::string &code, const std::string &display) {
  const std::string rule = "===========================\n";
  const std::string banner = " LPRng Paper Size Tool (v 1.0)\t";
  std::string notice;
  if (r.out.compare(0, rule.size() + banner.size(), rule + banner) == 0) {
    std::size_t start = rule.size() + banner.size();
    notice = r.out.substr(start, r.out.find('\n', start) - start);
  }
  EXPECT_FALSE(notice.empty()) << "no banner with a rights notice in:\n" << r.out;
  const std::string expected =
      rule + banner + notice + "\n" +
      " Usage: vopapertoollpr_xxxx -P XJ-xxxx Printer Name [-n add a Lable Format Name (<=32 "
      "bytes) -w Media Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Lable Format "
      "Name]\n"
      " For example:\n"
      " 1. Add a new Label Format with \"New Label Format\" name and 29mm width and 70mm "
      "length:\n"
      "\t\"vopapertoollpr_" +
      code + " -P " + display + " -n New\\ Label\\ Format -w 29 -h 70\" [enter]\n\n" +
      " 2. Remove the Label Format with \"New Label Format\" name:\n"
      "\t\"vopapertoollpr_" +
      code + " -P " + display + " -d New\\ Label\\ Format\" [enter]\n\n" + rule;
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

using Snap = ScratchRoot::Snap;

class PaperToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.MakeModel(kCode);
    root.Write(kFunc, kBaseFunc);
    root.Write(kRc, kBaseRc);
    root.Write(kPaper, kBasePaper);
    root.Write(kArea, kBaseArea);
    InstallCups(0, 0);
  }

  // The stand-in outside program: logs its arguments, then ends with
  // deleteStatus for a delete call and addStatus for an add call.
  void InstallCups(int deleteStatus, int addStatus) const {
    root.Write(kCups,
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> " +
                   kLog + "\n" + "echo >> " + kLog + "\n" + "case \"$3\" in -d) exit " +
                   std::to_string(deleteStatus) + ";; *) exit " + std::to_string(addStatus) +
                   ";; esac\n",
               0755);
  }

  RunResult Tool(const std::vector<std::string> &args) const { return RunAs(kProg, args); }
  RunResult RunAs(const std::string &prog, const std::vector<std::string> &args) const {
    std::vector<std::string> argv = {prog};
    argv.insert(argv.end(), args.begin(), args.end());
    return root.Run(PapertoolBinary(), argv);
  }

  std::string Log() const { return root.Exists(kLog) ? root.Read(kLog) : "<not started>"; }

  // Mode and content of every entry of the model's inf/ directory.
  Snap Snapshot() const { return root.Snapshot(kInf); }

  void MakeDir(const std::string &rel) const {
    ASSERT_EQ(::mkdir(root.Path(rel).c_str(), 0755), 0) << rel;
  }

  // Make a file missing (missing, or "") and put a directory where the
  // copy of another (blocked, or "") would be made, so that it cannot be
  // rewritten; Unblock() takes that directory away again.
  void Break(const std::string &missing, const std::string &blocked) const {
    if (!missing.empty()) {
      ASSERT_EQ(std::remove(root.Path(missing).c_str()), 0) << missing;
    }
    if (!blocked.empty()) MakeDir(blocked + ".$$$");
  }
  void Unblock(const std::string &blocked) const {
    if (!blocked.empty()) {
      ASSERT_EQ(::rmdir(root.Path(blocked + ".$$$").c_str()), 0) << blocked;
    }
  }

  // The four data files hold exactly these contents, and nothing else lies
  // in inf/ (no ".$$$" copy left behind).
  void ExpectFiles(const std::string &func, const std::string &rc, const std::string &paper,
                   const std::string &area) const {
    EXPECT_EQ(root.Read(kFunc), func);
    EXPECT_EQ(root.Read(kRc), rc);
    EXPECT_EQ(root.Read(kPaper), paper);
    EXPECT_EQ(root.Read(kArea), area);
    EXPECT_EQ(root.List(kInf), (std::vector<std::string>{"ImagingArea", "paperinfxj252mk",
                                                         "voxj252mkfunc", "voxj252mkrc"}));
  }

  ScratchRoot root;
};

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
    SetUp();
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
    SetUp();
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

// ---------------------------------------------------------------------------
// Adding a format

// A name that holds an identifier's shape would lose its lines with the
// format whose identifier it holds: an add of it is refused like any
// unusable name, while a delete of it works.
TEST_F(PaperToolTest, NameHoldingAnIdentifierCannotBeAddedButCanBeDeleted) {
  const Snap before = Snapshot();
  for (const std::string &name : {kShelfId, "x " + kPriceId + " y", "VoL000000000000"s}) {
    SCOPED_TRACE(name);
    ExpectHelp(Tool({"-P", "q", "-n", name, "-w", "29", "-h", "70"}), kCode, "XJ-252MK");
    EXPECT_FALSE(root.Exists(kLog)) << Log();
    EXPECT_EQ(Snapshot(), before);
  }
  // Near misses are names like any other.
  for (const std::string &name :
       {"VoL0b3e0647a2b1"s, "VoL0B3E0647A2B"s, "VoL 0B3E0647A2B1"s}) {
    SCOPED_TRACE(name);
    SetUp();
    root.Write(kLog, "");
    RunResult r = Tool({"-P", "q", "-n", name, "-w", "29", "-h", "70"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    const std::string id = SpecId(Log(), IdPrefix(name.size(), 29, 70));
    EXPECT_EQ(root.Read(kFunc), kFuncHead + id + "/" + name + "\n" + kFuncLabels);
  }

  // A format of such a name that the files hold already is deleted alone.
  SetUp();
  const std::string oddId = "VoL0F1D0461111F";
  root.Write(kFunc, kBaseFunc + oddId + "/" + kShelfId + "\n");
  root.Write(kPaper, kBasePaper + oddId + "/" + kShelfId + ":\t306\t754\n");
  root.Write(kArea, kBaseArea + oddId + ":\t4.32\t8.40\t77.76\t189.72\n");
  RunResult r = Tool({"-P", "q", "-d", kShelfId});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kBaseFunc, kBaseRc, kBasePaper, kBaseArea);
}

TEST_F(PaperToolTest, AddTellsTheOutsideProgramThenWritesThreeFiles) {
  RunResult r = Tool({"-P", "shelf", "-n", "New Label", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The removal of an earlier format of that name asks first.
  const std::string log = Log();
  const std::string id = SpecId(log, "VoL091D046");
  EXPECT_EQ(log,
            DeleteCall("shelf", "New Label") + AddCall("shelf", "New Label", "29", "70", id));
  // The newest format comes first under the header; the settings file is
  // not the add's business.
  ExpectFiles(kFuncHead + id + "/New Label\n" + kFuncLabels, kBaseRc,
              kBasePaper + id + "/New Label:\t306\t754\n",
              kBaseArea + id + ":\t4.32\t8.40\t77.76\t189.72\n");
  EXPECT_EQ(root.Mode(kFunc), 0666);
  EXPECT_EQ(root.Mode(kPaper), 0666);
  EXPECT_EQ(root.Mode(kArea), 0666);
  EXPECT_EQ(root.Mode(kRc), 0644);
}

TEST_F(PaperToolTest, SizesBecomeDotsAndPoints) {
  struct Case {
    const char *width, *height;
    const char *id;      // first ten characters, for the one-byte name "L"
    const char *dots;    // printable width and length
    const char *points;  // left, bottom, right, top
  };
  const Case cases[] = {
      {"29", "70", "VoL011D046", "306\t754", "4.32\t8.40\t77.76\t189.72"},
      {"54", "29", "VoL013601D", "590\t271", "5.76\t8.40\t147.08\t73.68"},  // fixed values
      {"62", "100", "VoL013E064", "695\t1108", "4.32\t8.40\t171.16\t274.63"},
      {"53", "29", "VoL013501D", "589\t271", "4.32\t8.40\t145.69\t73.68"},
      {"1", "6", "VoL0101006", "-23\t0", "4.32\t8.40\t-1.49\t8.58"},  // toward zero
      {"100", "5", "VoL0164005", "1143\t-11", "4.32\t8.40\t278.71\t5.75"},
      {"255", "4096", "VoL01FF000", "2971\t48233", "4.32\t8.40\t717.42\t11584.69"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    root.Write(kFunc, kBaseFunc);
    root.Write(kPaper, "");
    root.Write(kArea, "");
    root.Write(kLog, "");
    RunResult r = Tool({"-P", "q", "-n", "L", "-w", c.width, "-h", c.height});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string log = Log();
    const std::string id = SpecId(log, c.id);
    EXPECT_EQ(log, DeleteCall("q", "L") + AddCall("q", "L", c.width, c.height, id));
    EXPECT_EQ(root.Read(kFunc), kFuncHead + id + "/L\n" + kFuncLabels);
    EXPECT_EQ(root.Read(kPaper), id + "/L:\t" + c.dots + "\n");
    EXPECT_EQ(root.Read(kArea), id + ":\t" + c.points + "\n");
  }
}

TEST_F(PaperToolTest, NamesReachTheOutsideProgramAsOneUnchangedArgument) {
  const std::string name = "a \"b\" 'c' $HOME;$(touch pw)|*\\/:";
  const std::string printer = "my printer; `touch pp` &";
  ASSERT_EQ(name.size(), 32u);
  RunResult r = Tool({"-P", printer, "-n", name, "-w", "29", "-h", "70"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string log = Log();
  const std::string id = SpecId(log, IdPrefix(name.size(), 29, 70));
  EXPECT_EQ(log, DeleteCall(printer, name) + AddCall(printer, name, "29", "70", id));
  EXPECT_FALSE(root.Exists("pw"));
  EXPECT_FALSE(root.Exists("pp"));
  EXPECT_EQ(root.Read(kFunc), kFuncHead + id + "/" + name + "\n" + kFuncLabels);
  EXPECT_EQ(root.Read(kPaper), kBasePaper + id + "/" + name + ":\t306\t754\n");

  // Deleting it again finds it by the same bytes.
  root.Write(kLog, "");
  r = Tool({"-P", printer, "-d", name});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Log(), DeleteCall(printer, name));
  ExpectFiles(kBaseFunc, kBaseRc, kBasePaper, kBaseArea);
}

TEST_F(PaperToolTest, EveryCustomTapeHeaderGetsTheNewLine) {
  const std::string func = "[SelectionItem]\nMediaSize={29x90}\n[CustomTape]\n" + kPriceId +
                           "/Price\n# copy [CustomTape] kept\n  [CustomTape]  \n";
  root.Write(kFunc, func);
  RunResult r = Tool({"-P", "q", "-n", "Tag", "-w", "62", "-h", "100"});
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(3, 62, 100));
  const std::string line = id + "/Tag\n";
  EXPECT_EQ(root.Read(kFunc), "[SelectionItem]\nMediaSize={29x90}\n[CustomTape]\n" + line +
                                  kPriceId + "/Price\n# copy [CustomTape] kept\n" + line +
                                  "  [CustomTape]  \n" + line);
}

// A custom label line whose name holds "[CustomTape]" is no header; any
// other line holding the text is one, whatever else it holds.
TEST_F(PaperToolTest, CustomLabelNamedLikeTheHeaderIsNoHeader) {
  const std::string odd = "VoL0E1D0463ABCD/[CustomTape] x\n";
  const std::vector<std::string> headers = {
      "# [CustomTape] copy\n",
      "VoL0e1d0463abcd/[CustomTape] x\n",  // lower-case digits: no identifier
      "VoL0E1D0463ABCD [CustomTape]\n",    // no "/" behind the identifier
      "x" + odd,                           // the identifier not at the start
  };
  std::string func = kFuncHead + odd + kFuncLabels;
  for (const std::string &h : headers) func += h;
  root.Write(kFunc, func);
  RunResult r = Tool({"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.status, 0);
  const std::string line = SpecId(Log(), IdPrefix(3, 29, 70)) + "/Tag\n";
  std::string expected = kFuncHead + line + odd + kFuncLabels;
  for (const std::string &h : headers) expected += h + line;
  EXPECT_EQ(root.Read(kFunc), expected);
}

TEST_F(PaperToolTest, FunctionFileWithoutCustomTapeGetsNoLineButTheOthersDo) {
  const std::string func = "[SelectionItem]\nMediaSize={29x90}\n[customtape]\n[Custom Tape]\n";
  root.Write(kFunc, func);
  RunResult r = Tool({"-P", "q", "-n", "Tag", "-w", "62", "-h", "100"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(3, 62, 100));
  ExpectFiles(func, kBaseRc, kBasePaper + id + "/Tag:\t695\t1108\n",
              kBaseArea + id + ":\t4.32\t8.40\t171.16\t274.63\n");
  EXPECT_EQ(root.Mode(kFunc), 0666);  // rewritten all the same
}

TEST_F(PaperToolTest, EmptyFilesHoldTheNewLineAlone) {
  root.Write(kPaper, "");
  root.Write(kArea, "");
  RunResult r = Tool({"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(3, 29, 70));
  EXPECT_EQ(root.Read(kPaper), id + "/Tag:\t306\t754\n");
  EXPECT_EQ(root.Read(kArea), id + ":\t4.32\t8.40\t77.76\t189.72\n");
}

TEST_F(PaperToolTest, LastLineWithoutLineFeedIsEndedBeforeNewLines) {
  root.Write(kFunc, kFuncLabels + "[CustomTape]");
  root.Write(kPaper, kShelfPaper + "# trailing note");
  root.Write(kArea, "# trailing note");
  RunResult r = Tool({"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(3, 29, 70));
  ExpectFiles(kFuncLabels + "[CustomTape]\n" + id + "/Tag\n", kBaseRc,
              kShelfPaper + "# trailing note\n" + id + "/Tag:\t306\t754\n",
              "# trailing note\n" + id + ":\t4.32\t8.40\t77.76\t189.72\n");
}

TEST_F(PaperToolTest, LongLinesAndUnusualBytesAreCopiedWhole) {
  const std::string longLine = "#" + std::string(2998, 'x') + "\n";  // 3000 bytes
  const std::string odd = "a\0b [CustomTape]\n"s + "crlf line\r\n" + "\xff\xfe bytes\n";
  // The header text past 1023 bytes of one line still marks the section.
  const std::string farHeader = std::string(1500, ' ') + "[CustomTape]\n";
  root.Write(kFunc, longLine + odd + farHeader + kFuncLabels + "no line feed at end");
  root.Write(kPaper, longLine + odd + kBasePaper);
  root.Write(kArea, odd + longLine);
  RunResult r = Tool({"-P", "q", "-n", "Tag", "-w", "29", "-h", "70"});
  EXPECT_EQ(r.status, 0);
  const std::string id = SpecId(Log(), IdPrefix(3, 29, 70));
  // The header after a zero byte is not seen.
  EXPECT_EQ(root.Read(kFunc),
            longLine + odd + farHeader + id + "/Tag\n" + kFuncLabels + "no line feed at end");
  EXPECT_EQ(root.Read(kPaper), longLine + odd + kBasePaper + id + "/Tag:\t306\t754\n");
  EXPECT_EQ(root.Read(kArea), odd + longLine + id + ":\t4.32\t8.40\t77.76\t189.72\n");
}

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
    SetUp();
    root.Write(kLog, "");
    Break(c.missing, c.blocked);
    const Snap before = Snapshot();
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
    if (c.args == add) SpecId(Log(), IdPrefix(3, 29, 70));  // the outside program accepted it
    EXPECT_EQ(Snapshot(), before);
    Unblock(c.blocked);
  }
}

// Two adds of one name at once, with an outside program slow enough that
// both have asked it before either writes a file, leave one format of that
// name in every file; one delete then leaves none.
TEST_F(PaperToolTest, TwoAddsOfOneNameAtOnceLeaveOneFormat) {
  root.Write(kCups,
             "#!/bin/sh\n"
             "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> " +
                 kLog + "\necho >> " + kLog + "\ncase \"$3\" in -d) exit 0;; esac\nsleep 1\n",
             0755);
  RunResult a, b;
  std::thread first([&] { a = Tool({"-P", "q", "-n", "Dup", "-w", "29", "-h", "70"}); });
  std::thread second([&] { b = Tool({"-P", "q", "-n", "Dup", "-w", "30", "-h", "70"}); });
  first.join();
  second.join();
  EXPECT_EQ(a.status, 0) << a.out;
  EXPECT_EQ(b.status, 0) << b.out;

  // One of the two, whichever committed last, in all three files.
  const std::string func = root.Read(kFunc);
  const std::size_t at = func.find("/Dup\n");
  ASSERT_NE(at, std::string::npos) << func;
  const std::string id = func.substr(at - 15, 15);
  const bool wide = id.substr(5, 2) == "1E";
  EXPECT_EQ(func, kFuncHead + id + "/Dup\n" + kFuncLabels);
  EXPECT_EQ(root.Read(kPaper),
            kBasePaper + id + (wide ? "/Dup:\t318\t754\n" : "/Dup:\t306\t754\n"));
  EXPECT_EQ(root.Read(kArea),
            kBaseArea + id +
                (wide ? ":\t4.32\t8.40\t80.59\t189.72\n" : ":\t4.32\t8.40\t77.76\t189.72\n"));

  RunResult r = Tool({"-P", "q", "-d", "Dup"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kBaseFunc, kBaseRc, kBasePaper, kBaseArea);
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
      {"new identifier taken", "", "", 0, ""},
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
    SetUp();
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
    EXPECT_EQ(log, DeleteCall("q", "Price") + AddCall("q", "Price", "62", "29", takenId));
    if (c.addStatus == 0) {
      EXPECT_EQ(Snapshot(), before);
    } else {
      ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n", SettingsFile("29x90"), kShelfPaper,
                  kShelfArea);
    }
    Unblock(c.blocked);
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
  const Snap before = Snapshot();
  RunResult taken = Tool({"-P", "q", "-n", "New", "-w", "40", "-h", "25"});
  EXPECT_EQ(taken.status, 255);
  EXPECT_EQ(taken.out, "");
  EXPECT_EQ(taken.err, "");
  EXPECT_EQ(Snapshot(), before);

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

// The clock digits of an identifier are right at any clock reading: the
// last second a 32-bit time_t holds, the first one after it (January 2038),
// and a reading in 2100. Built with a 32-bit time_t, a 32-bit system's clock
// fails with EOVERFLOW past 2038 (the preloaded clock does as the C
// library's), and the identifier would carry no clock digits at all.
TEST_F(PaperToolTest, AnIdentifierMadePast2038HasTheClockDigits) {
  std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  ASSERT_EQ(::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1), 0);
  ASSERT_EQ(::setenv("LD_PRELOAD", VO_TEST_FIXED_CLOCK, 1), 0);
  struct Case {
    const char *usec;  // the clock reading, in microseconds since the epoch
    const char *name;
    const char *digits;  // seconds modulo 16, microseconds modulo 65536
  } cases[] = {
      {"2147483647999999", "End", "F423F"},       // 2038-01-19 03:14:07.999999
      {"2147483648000001", "Past", "00001"},      // 2038-01-19 03:14:08.000001
      {"4102444805004660", "Year2100", "51234"},  // 2100-01-01 00:00:05.004660
  };
  for (const Case &c : cases) {
    ASSERT_EQ(::setenv("VO_TEST_CLOCK_USEC", c.usec, 1), 0);
    RunResult r = Tool({"-P", "q", "-n", c.name, "-w", "40", "-h", "25"});
    EXPECT_EQ(r.status, 0) << c.usec << "\n" << r.out << r.err;
    const std::string id = IdPrefix(std::strlen(c.name), 40, 25) + c.digits;
    EXPECT_NE(root.Read(kFunc).find(id + "/" + c.name + "\n"), std::string::npos)
        << c.usec << "\n"
        << root.Read(kFunc);
  }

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

// ---------------------------------------------------------------------------
// Deleting a format

TEST_F(PaperToolTest, DeleteRemovesTheFormatFromAllFourFiles) {
  // The format is listed under two headers and named in a comment; the
  // settings file selects it and mentions it once more in a comment.
  root.Write(kFunc, kBaseFunc + "[CustomTape]\n" + kPriceId + "/Price\n# old " + kPriceId +
                        " entry\n# Price stays\n");
  root.Write(kRc, "# picked " + kPriceId + "\n" + kBaseRc + "\n# end\n");
  root.Write(kArea, kBaseArea + "note: " + kPriceId + ":\n");
  RunResult r = Tool({"-P", "shelf", "-d", "Price"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Log(), DeleteCall("shelf", "Price"));
  ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n[CustomTape]\n# Price stays\n",
              "MediaSize=29x90\n" + SettingsFile("29x90") + "\n# end\n", kShelfPaper,
              kShelfArea);
  for (const std::string &f : {kFunc, kRc, kPaper, kArea}) EXPECT_EQ(root.Mode(f), 0666) << f;
}

TEST_F(PaperToolTest, DeletingAnUnknownNameChangesNoFile) {
  const Snap before = Snapshot();
  // Names compare exactly and whole; ids and partial names are no names. A
  // name with a line feed, which no file can hold, is deleted as any other.
  for (const std::string &name :
       {"Nope"s, "price"s, "Price "s, "Pric"s, "Shelf"s, kPriceId, "Price:"s, "two\nlines"s}) {
    SCOPED_TRACE(name);
    root.Write(kLog, "");
    RunResult r = Tool({"-P", "q", "-d", name});
    EXPECT_EQ(r.out, "Not found '" + name + "'\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Log(), DeleteCall("q", name));  // asked all the same
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(PaperToolTest, MissingFunctionFileMeansNotFound) {
  ASSERT_EQ(std::remove(root.Path(kFunc).c_str()), 0);
  const Snap before = Snapshot();
  RunResult r = Tool({"-P", "q", "-d", "Price"});
  EXPECT_EQ(r.out, "Not found 'Price'\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Log(), DeleteCall("q", "Price"));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PaperToolTest, PaperInfoWithoutTheFormatStopsAfterTheFunctionFile) {
  root.Write(kPaper, kShelfPaper);
  RunResult r = Tool({"-P", "q", "-d", "Price"});
  EXPECT_EQ(r.out, "Not found 'Price'\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n", kBaseRc, kShelfPaper, kBaseArea);
  EXPECT_EQ(root.Mode(kFunc), 0666);
  EXPECT_EQ(root.Mode(kPaper), 0644);
  EXPECT_EQ(root.Mode(kRc), 0644);
  EXPECT_EQ(root.Mode(kArea), 0644);
}

// The function file loses the lines of its own identifier for the name; the
// paper information file's identifier for the name serves the other three.
TEST_F(PaperToolTest, PaperInfoIdentifierServesTheLaterFiles) {
  const std::string otherId = "VoL051D0463FFFF";
  root.Write(kFunc, kBaseFunc + "# " + otherId + "/Price\n");
  root.Write(kPaper, kShelfPaper + otherId + "/Price:\t306\t754\n" + kPricePaper);
  root.Write(kRc, SettingsFile(otherId) + "#" + kPriceId + "\n");
  root.Write(kArea, kBaseArea + otherId + ":\t4.32\t8.40\t77.76\t189.72\n");
  RunResult r = Tool({"-P", "q", "-d", "Price"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n" + "# " + otherId + "/Price\n",
              SettingsFile("29x90") + "#" + kPriceId + "\n", kShelfPaper + kPricePaper,
              kBaseArea);
}

TEST_F(PaperToolTest, FirstOfTwoLinesWithTheNameDecides) {
  const std::string secondId = "VoL051D04635678";
  root.Write(kFunc, kBaseFunc + secondId + "/Price\n");
  root.Write(kPaper, kBasePaper + secondId + "/Price:\t306\t754\n");
  root.Write(kArea, kBaseArea + secondId + ":\t4.32\t8.40\t77.76\t189.72\n");
  RunResult r = Tool({"-P", "q", "-d", "Price"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n" + secondId + "/Price\n",
              SettingsFile("29x90"), kShelfPaper + secondId + "/Price:\t306\t754\n",
              kShelfArea + secondId + ":\t4.32\t8.40\t77.76\t189.72\n");
}

// Lines are searched whole, as far as a zero byte: an identifier past byte
// 1023 is found, one behind a zero byte is not.
TEST_F(PaperToolTest, IdentifierIsFoundAnywhereInALongLine) {
  const std::string pad(1500, '.');
  root.Write(kPaper, kShelfPaper + pad + kPricePaper);
  root.Write(kArea, kShelfArea + pad + kPriceArea + "x\0"s + kPriceArea);
  RunResult r = Tool({"-P", "q", "-d", "Price"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n", SettingsFile("29x90"), kShelfPaper,
              kShelfArea + "x\0"s + kPriceArea);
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
  // Devices of the test's own, so that a fault can only replace these.
  if (!root.MakeCharDevice("null", 1, 3) || !root.MakeCharDevice("zero", 1, 5))
    GTEST_SKIP() << "cannot make device nodes (not root?)";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file + " -> " + c.target);
    SetUp();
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
  }
  struct stat st {};
  ASSERT_EQ(::lstat(root.Path("null").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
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

// A format that the settings tool lists is one that -d finds: a custom
// label line that starts in the second 1023-byte piece of a long line is
// listed there, so the lookup reads long lines in the same pieces.
TEST_F(PaperToolTest, FormatInTheSecondPieceOfALongLineIsFoundAndRemoved) {
  const std::string id = "VoL051D046300FA";
  const std::string longLine = "VoLzz" + std::string(1018, '.') + id + "/Price\n";
  root.Write(kFunc, kFuncHead + kShelfId + "/Shelf label\n" + longLine);
  root.Write(kPaper, kShelfPaper + id + "/Price:\t306\t754\n");
  root.Write(kRc, SettingsFile(id));
  root.Write(kArea, kShelfArea + id + ":\t4.32\t8.40\t77.76\t189.72\n");

  RunResult listing = root.Run(PrintconfBinary(), {"voprintconf_xj252mk", "-P", "q"});
  EXPECT_NE(listing.out.find("   Price     : Price\n"), std::string::npos) << listing.out;

  RunResult r = Tool({"-P", "q", "-d", "Price"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  ExpectFiles(kFuncHead + kShelfId + "/Shelf label\n", SettingsFile("29x90"), kShelfPaper,
              kShelfArea);
}

}  // namespace
