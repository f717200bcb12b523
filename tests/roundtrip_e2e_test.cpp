// roundtrip_e2e_test.cpp - Both tools on one model: a label format added by
// the label format tool is offered and selected by the settings tool, and
// deleting it puts every file back and the media back to 29x90.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_harness.h"

namespace {

using namespace sample;

const std::string kShelfId = "VoL0B3E0647A2B1";  // "Shelf label", 62 x 100 mm
const std::string kFuncText =
    "[SelectionItem]\n"
    "MediaSize={17x54,29x90,62x29}\n"
    "Halftone={ERROR,DITHER}\n"
    "[CustomTape]\n" +
    kShelfId + "/Shelf label\n";
const std::string kPaperText = kShelfId + "/Shelf label:\t695\t1108\n";
const std::string kAreaText = kShelfId + ":\t4.32\t8.40\t171.16\t274.63\n";

// The settings file as the settings tool writes it.
std::string SettingsFile(const std::string &media) {
  return "[shelf]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=OFF\n"
         "Brightness=0\nContrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nQuality=SPEED\n"
         "Resolution=300\nFeed=0\nMediaSize=" +
         media + "\nCollate=OFF\n";
}

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.MakeModel(kCode);
    root.Write(kFunc, kFuncText);
    root.Write(kRc, SettingsFile("29x90"));
    root.Write(kPaper, kPaperText);
    root.Write(kArea, kAreaText);
    // The outside program accepts everything and logs its arguments.
    root.Write(ScratchRoot::LpdPath(kCode, "vopapertoolcups"),
               "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> cups.log\n"
               "echo >> cups.log\nexit 0\n",
               0755);
  }

  RunResult Settings(const std::vector<std::string> &args) const {
    std::vector<std::string> argv = {"voprintconf_xj252mk", "-P", "shelf"};
    argv.insert(argv.end(), args.begin(), args.end());
    return root.Run(PrintconfBinary(), argv);
  }
  RunResult Labels(const std::vector<std::string> &args) const {
    std::vector<std::string> argv = {"vopapertoollpr_xj252mk", "-P", "shelf"};
    argv.insert(argv.end(), args.begin(), args.end());
    return root.Run(PapertoolBinary(), argv);
  }

  ScratchRoot root;
};

TEST_F(RoundTripTest, AddedFormatIsListedSelectedAndDeletedAgain) {
  const RunResult listing = Settings({});
  ASSERT_EQ(listing.status, 0) << listing.err;
  const std::string shelfItem = "   Shelf label : Shelf label\n";
  const std::size_t shelfAt = listing.out.find(shelfItem);
  ASSERT_NE(shelfAt, std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("Price"), std::string::npos);

  // Add: the newest format comes first in the settings tool's list.
  RunResult r = Labels({"-n", "Price", "-w", "29", "-h", "70"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  const std::string func = root.Read(kFunc);
  const std::string header = "[CustomTape]\n";
  const std::size_t headerAt = func.find(header);
  ASSERT_NE(headerAt, std::string::npos) << func;
  const std::string id = func.substr(headerAt + header.size(), 15);
  EXPECT_EQ(id.substr(0, 10), "VoL051D046");
  EXPECT_EQ(func,
            "[SelectionItem]\nMediaSize={17x54,29x90,62x29}\nHalftone={ERROR,DITHER}\n"
            "[CustomTape]\n" +
                id + "/Price\n" + kShelfId + "/Shelf label\n");
  r = Settings({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, listing.out.substr(0, shelfAt) + "   Price     : Price\n" +
                       listing.out.substr(shelfAt));

  // Select it by name: the settings file stores its identifier.
  r = Settings({"-media", "Price"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(root.Read(kRc), SettingsFile(id));

  // Delete it: every file is as before and the media falls back to 29x90.
  r = Labels({"-d", "Price"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(root.Read("cups.log"),
            "[-P][shelf][-d][Price][-show][1]\n"
            "[-P][shelf][-n][Price][-w][29][-h][70][-specid][" +
                id +
                "][-show][1]\n"
                "[-P][shelf][-d][Price][-show][1]\n");
  EXPECT_EQ(root.Read(kFunc), kFuncText);
  EXPECT_EQ(root.Read(kRc), SettingsFile("29x90"));
  EXPECT_EQ(root.Read(kPaper), kPaperText);
  EXPECT_EQ(root.Read(kArea), kAreaText);
  EXPECT_EQ(root.List("vo-root/xj252mk/inf"),
            (std::vector<std::string>{"ImagingArea", "paperinfxj252mk", "voxj252mkfunc",
                                      "voxj252mkrc"}));

  // The settings tool no longer knows the name.
  r = Settings({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, listing.out);
  r = Settings({"-media", "Price"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Error: -media Price :invalid option !!\n");
  EXPECT_EQ(root.Read(kRc), SettingsFile("29x90"));
}

}  // namespace
