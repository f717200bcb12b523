// papertool_e2e.h - What the end-to-end files of the label format tool share:
// the sample model's files and formats, the stand-in outside program and its
// log, the help text, and the fixture.
//
// Every test lays out model xj252mk in its own scratch install root, with a
// stand-in vopapertoolcups that logs its arguments (one bracketed argument
// after the other, one line per call) to cups.log in the scratch directory
// and ends with the status the test chooses. The tool runs under a name that
// holds the model key; the tests compare standard output, standard error,
// the exit status, the stand-in's log and the model's files byte for byte.
// A refused or failed run must leave every file byte-identical.

#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_harness.h"

namespace papertool_e2e {

using namespace std::string_literals;

using namespace sample;

inline const std::string kProg = "vopapertoollpr_xj252mk";
inline const std::string kLog = "cups.log";

// The two formats the sample model already holds.
inline const std::string kShelfId = "VoL0B3E0647A2B1";  // "Shelf label", 62 x 100 mm
inline const std::string kPriceId = "VoL051D04631234";  // "Price", 29 x 70 mm

inline const std::string kFuncHead =
    "# sample model\n"
    "[SelectionItem]\n"
    "Copies={\"1~255\"}\n"
    "MediaSize={17x54,29x90,62x29}\n"
    "Halftone={ERROR,DITHER}\n"
    "[CustomTape]\n";
inline const std::string kFuncLabels = kShelfId + "/Shelf label\n" + kPriceId + "/Price\n";
inline const std::string kBaseFunc = kFuncHead + kFuncLabels;

inline const std::string kShelfPaper = kShelfId + "/Shelf label:\t695\t1108\n";
inline const std::string kPricePaper = kPriceId + "/Price:\t306\t754\n";
inline const std::string kBasePaper = kShelfPaper + kPricePaper;

inline const std::string kShelfArea = kShelfId + ":\t4.32\t8.40\t171.16\t274.63\n";
inline const std::string kPriceArea = kPriceId + ":\t4.32\t8.40\t77.76\t189.72\n";
inline const std::string kBaseArea = kShelfArea + kPriceArea;

// A settings file whose media is the custom format Price.
inline std::string SettingsFile(const std::string &media) {
  return "[shelf]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=OFF\n"
         "Brightness=0\nContrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nQuality=SPEED\n"
         "Resolution=300\nFeed=0\nMediaSize=" +
         media + "\nCollate=OFF\n";
}
inline const std::string kBaseRc = SettingsFile(kPriceId);

// How the stand-in logs one call.
inline std::string Call(const std::vector<std::string> &args) {
  std::string line;
  for (const std::string &arg : args) line += "[" + arg + "]";
  return line + "\n";
}
inline std::string DeleteCall(const std::string &printer, const std::string &name) {
  return Call({"-P", printer, "-d", name, "-show", "1"});
}
inline std::string AddCall(const std::string &printer, const std::string &name,
                           const std::string &width, const std::string &height,
                           const std::string &id) {
  return Call(
      {"-P", printer, "-n", name, "-w", width, "-h", height, "-specid", id, "-show", "1"});
}

// The first ten characters of an identifier: magic, name length, width, height.
inline std::string IdPrefix(std::size_t nameLength, long width, long height) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "VoL%02zX%02lX%03lX", nameLength, width, height % 4096);
  return buf;
}

// The identifier handed to the outside program with "-specid", checked for
// its form: the expected ten leading characters, then five upper-case
// hexadecimal clock digits, then the end of the argument.
inline std::string SpecId(const std::string &log, const std::string &prefix) {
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
inline void ExpectHelp(const RunResult &r, const std::string &code,
                       const std::string &display) {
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
  void SetUp() override { LayOutModel(); }

  // 'FreshModel()' - Start again from what a test starts with, in a new
  // scratch directory: each row of a table of cases begins so.
  void FreshModel() {
    root.Renew();
    LayOutModel();
  }

  // The sample model's files and the stand-in outside program.
  void LayOutModel() const {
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
  // rewritten.
  void Break(const std::string &missing, const std::string &blocked) const {
    if (!missing.empty()) {
      ASSERT_EQ(std::remove(root.Path(missing).c_str()), 0) << missing;
    }
    if (!blocked.empty()) MakeDir(blocked + ".$$$");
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

}  // namespace papertool_e2e
