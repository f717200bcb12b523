// printconf_e2e.h - What the end-to-end files of the settings tool share:
// the sample model's files, the settings file as the tool writes it, the
// usage listing, and the fixture.
//
// Every test lays out one model (xj252mk unless it says otherwise) in its own
// scratch install root, runs the real program under a name that holds the
// model key and compares standard output, standard error, the exit status and
// the model's files byte for byte. A refused run must leave every file as it
// was; an accepted one must leave exactly the fifteen-line settings file.

#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_harness.h"

namespace printconf_e2e {

using namespace sample;

inline const std::string kProg = "voprintconf_xj252mk";

// The two custom label formats of the sample model.
inline const std::string kShelfId = "VoL0B3E0647A2B1";  // "Shelf label", 11 bytes
inline const std::string kPriceId = "VoL051D04631234";  // "Price", 5 bytes

// A sample function file: every option allowed except some halftones and most
// media, Feed left without a range (so only 0 is allowed), two custom labels.
inline const std::string kBaseFunc =
    "# sample model\n"
    "[SelectionItem]\n"
    "Copies = {\"1~255\"}\n"
    "CutLabel={\"0~99\"}\n"
    "Brightness={\"5~-5\"}\n"
    "Contrast={\"-5~5\"}\n"
    "CutAtEnd={OFF,ON}\n"
    "Trimtape={OFF,ON}\n"
    "Compress={OFF,ON}\n"
    "Halftone={ERROR,DITHER}\n"
    "MirrorPrinting={OFF,ON}\n"
    "Quality={SPEED,QUALITY}\n"
    "Resolution={300}\n"
    "MediaSize={17x54,29x90,62x29}\n"
    "Collate={OFF,ON}\n"
    "[CustomTape]\n" +
    kShelfId + "/Shelf label\n" + kPriceId + "/Price\n";

// A hand-edited settings file: comments, blanks, a Language line and a key of
// no parameter, none of which survive a rewrite.
inline const std::string kBaseRc =
    "# shelf printer defaults\n"
    "[ shelf ]\n"
    "\n"
    "Copies = 2\n"
    "Language=canada\n"
    "CutLabel=1\n"
    "CutAtEnd=ON\n"
    "Trimtape=OFF\n"
    "Compress=ON\n"
    "\t# tuned by hand\n"
    "Brightness=-1\n"
    "Contrast=1\n"
    "Halftone=DITHER\n"
    "MirrorPrinting=OFF\n"
    "Quality=QUALITY\n"
    "Resolution=300\n"
    "Feed=0\n"
    "Bogus=7\n"
    "MediaSize=29x90\n"
    "Collate=ON\n";

// The values of the fourteen written lines; the defaults are the table's.
struct RcValues {
  std::string copies = "1", cutLabel = "0", cutAtEnd = "OFF", trimtape = "OFF",
              compress = "OFF", brightness = "0", contrast = "0", halftone = "ERROR",
              mirror = "OFF", quality = "SPEED", resolution = "300", feed = "0",
              media = "17x54", collate = "OFF";

  // The settings file exactly as the tool writes it.
  std::string Text(const std::string &section) const {
    return "[" + section + "]\n" + "Copies=" + copies + "\n" + "CutLabel=" + cutLabel + "\n" +
           "CutAtEnd=" + cutAtEnd + "\n" + "Trimtape=" + trimtape + "\n" +
           "Compress=" + compress + "\n" + "Brightness=" + brightness + "\n" +
           "Contrast=" + contrast + "\n" + "Halftone=" + halftone + "\n" +
           "MirrorPrinting=" + mirror + "\n" + "Quality=" + quality + "\n" +
           "Resolution=" + resolution + "\n" + "Feed=" + feed + "\n" + "MediaSize=" + media +
           "\n" + "Collate=" + collate + "\n";
  }
};

// What kBaseRc holds.
inline RcValues BaseValues() {
  RcValues v;
  v.copies = "2";
  v.cutLabel = "1";
  v.cutAtEnd = "ON";
  v.compress = "ON";
  v.brightness = "-1";
  v.contrast = "1";
  v.halftone = "DITHER";
  v.quality = "QUALITY";
  v.media = "29x90";
  v.collate = "ON";
  return v;
}

// A custom label line: identifier (name length, a fixed size, the given four
// clock digits), "/", name.
inline std::string LabelId(const std::string &name, const std::string &clock) {
  char length[3];
  std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(name.size()));
  return "VoL" + std::string(length) + "1D0463" + clock;
}
inline std::string LabelLine(const std::string &name, const std::string &clock) {
  return LabelId(name, clock) + "/" + name + "\n";
}

class PrintconfTest : public ::testing::Test {
 protected:
  // Run the tool as kProg with "-P shelf" and the given pairs.
  RunResult RunShelf(const std::vector<std::string> &pairs) const {
    std::vector<std::string> argv = {kProg, "-P", "shelf"};
    argv.insert(argv.end(), pairs.begin(), pairs.end());
    return root.Run(PrintconfBinary(), argv);
  }
  RunResult RunAs(const std::string &prog, const std::vector<std::string> &args) const {
    std::vector<std::string> argv = {prog};
    argv.insert(argv.end(), args.begin(), args.end());
    return root.Run(PrintconfBinary(), argv);
  }
  void LayOut(const std::string &func, const std::string &rc) const {
    root.MakeModel(kCode);
    root.Write(kFunc, func);
    root.Write(kRc, rc);
  }
  // Mode and content of every file of a directory, to show that a refused
  // run changed nothing.
  ScratchRoot::Snap Snapshot(const std::string &dir) const { return root.Snapshot(dir); }

  ScratchRoot root;
};

}  // namespace printconf_e2e
