// papertool_delete_e2e_test.cpp - End-to-end runs of the label format tool:
// deleting a format (see papertool_e2e.h).

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "papertool_e2e.h"

namespace {

using namespace papertool_e2e;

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
