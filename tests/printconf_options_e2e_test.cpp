// printconf_options_e2e_test.cpp - End-to-end runs of the settings tool: how
// options are checked against the function file and applied, and how media
// names a custom label (see printconf_e2e.h).

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "printconf_e2e.h"

namespace {

using namespace printconf_e2e;

// The message of a refused option pair (code 0: accepted, no message).
std::string Refusal(int code, const std::string &option, const std::string &value) {
  const std::string subject = option + " " + value;
  // The codes are also the exit statuses the tests expect: 2 for an option or item name the tool
  // does not know, 11 for a known item that the function file does not enable, 12 for a number
  // outside its range.
  switch (code) {
    case 0:
      return "";
    case 2:
      return "Error: " + subject + " :invalid option !!\n";
    case 11:
      return "Error: " + subject + " :prohibited item is selected !!\n";
    case 12:
      return "Error: " + subject + " :out of setting range !!\n";
  }
  // A code without a message is a mistake in a test table. This records a failure without stopping
  // the test, and the empty text returned below lets the caller go on to its own comparison.
  ADD_FAILURE() << "no message for code " << code;
  return {};
}

// ---------------------------------------------------------------------------
// Option application

TEST_F(PrintconfTest, RefusedOptionLeavesEveryFileByteIdentical) {
  // The pairs are a flat list of option, value, option, value, passed to the tool as they stand;
  // err is the complete expected error output, not a part of it.
  struct Case {
    std::vector<std::string> pairs;
    std::string err;
    int status;
  };
  // "-half BINARY" is a known item that is not enabled (11), while "-half binary" matches no item
  // because case counts (2). With several pairs the first refused one decides: "-copy 5 -copy 0
  // -foo 1" reports "-copy 0" with 12 and says nothing of "-foo". An accepted pair in front of a
  // refused one must not reach the file either. "Shelf" fails because a label name has to match
  // whole, and the label is called "Shelf label".
  const std::vector<Case> cases = {
      {{"-copy", "0"}, "Error: -copy 0 :out of setting range !!\n", 12},
      {{"-copy", "256"}, "Error: -copy 256 :out of setting range !!\n", 12},
      {{"-copy", "abc"}, "Error: -copy abc :out of setting range !!\n", 12},  // reads as 0
      {{"-brit", "-6"}, "Error: -brit -6 :out of setting range !!\n", 12},
      {{"-feed", "1"}, "Error: -feed 1 :out of setting range !!\n", 12},  // no range line
      {{"-half", "BINARY"}, "Error: -half BINARY :prohibited item is selected !!\n", 11},
      {{"-media", "38x90"}, "Error: -media 38x90 :prohibited item is selected !!\n", 11},
      {{"-half", "binary"}, "Error: -half binary :invalid option !!\n", 2},
      {{"-media", "99x99"}, "Error: -media 99x99 :invalid option !!\n", 2},
      {{"-media", kShelfId}, "Error: -media " + kShelfId + " :invalid option !!\n", 2},
      {{"-media", "price"}, "Error: -media price :invalid option !!\n", 2},
      {{"-foo", "1"}, "Error: -foo 1 :invalid option !!\n", 2},
      {{"-Media", "62x29"}, "Error: -Media 62x29 :invalid option !!\n", 2},
      {{"-copy", "2", "-foo", "1"}, "Error: -foo 1 :invalid option !!\n", 2},
      {{"-cutend", "OFF", "-half", "BINARY"},
       "Error: -half BINARY :prohibited item is selected !!\n",
       11},
      {{"-copy", "5", "-copy", "0", "-foo", "1"},
       "Error: -copy 0 :out of setting range !!\n",
       12},
      {{"-media", "Price", "-media", "Shelf"}, "Error: -media Shelf :invalid option !!\n", 2},
  };
  LayOut(kBaseFunc, kBaseRc);
  // A successful save removes this leftover, as the accepted-options test checks, so its survival
  // here shows that a refused run does not even begin to save.
  root.Write(kRc + ".old", "left from an earlier run\n");
  // Taken once, after the leftover is written, so that it is part of the comparison. The runs
  // share one tree, which works because none of them may change it.
  const auto before = Snapshot(kInf);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.err);
    RunResult r = RunShelf(c.pairs);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Snapshot(kInf), before);
  }
}

// A number from the command line is checked whole: one whose low 32 bits
// would pass (4294967301 is 5 there; a saturated reading is -1 there) is out
// of range all the same.
TEST_F(PrintconfTest, NumbersBeyond32BitsAreOutOfRange) {
  LayOut(kBaseFunc, kBaseRc);
  const auto before = Snapshot(kInf);
  // Modulo 2^32 these values turn into small ones: -4294967295 and 18446744073709551617 become 1,
  // -4294967297 becomes -1 and 4294967296 becomes 0. A check made after narrowing to 32 bits would
  // therefore judge the wrong number.
  for (const auto &[option, value] : std::vector<std::pair<std::string, std::string>>{
           {"-copy", "4294967301"},
           {"-copy", "-4294967295"},
           {"-copy", "18446744073709551617"},
           {"-brit", "99999999999999999999"},
           {"-brit", "-4294967297"},
           {"-cont", "4294967296"},
       }) {
    SCOPED_TRACE(option + " " + value);
    RunResult r = RunShelf({option, value});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: " + option + " " + value + " :out of setting range !!\n");
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(Snapshot(kInf), before);
  }
}

// The whole text of the settings file is compared, so a key that is lost, reordered or changed
// without being named in the pairs fails the test too.
TEST_F(PrintconfTest, AcceptedOptionsRewriteTheFileInItsFifteenLines) {
  struct Case {
    std::vector<std::string> pairs;
    RcValues want;
  };
  RcValues copies5 = BaseValues();
  copies5.copies = "5";
  // Starts from the RcValues defaults, not from the base file, since the long case below sets the
  // keys itself. Options whose field is not assigned here, such as "-cutend OFF" and "-quality
  // SPEED", are expected to equal those defaults; changing a default means changing the pairs as
  // well.
  RcValues all;
  // Given as "7x": the number is read up to the first character that is no digit, just as "abc"
  // reads as 0 in the refusal cases.
  all.copies = "7";
  // "-cutlabel" appears twice in the pairs, first 5 and then 99; the later one counts.
  all.cutLabel = "99";
  all.trimtape = "ON";
  all.brightness = "-5";
  all.contrast = "5";
  all.mirror = "ON";
  all.media = "62x29";
  const std::vector<Case> cases = {
      {{"-copy", "5"}, copies5},
      {{"-copy",     "7x",    "-cutlabel", "5",     "-cutend",   "OFF", "-trimtape", "ON",
        "-compress", "OFF",   "-brit",     "-5",    "-cont",     "5",   "-half",     "ERROR",
        "-mirro",    "ON",    "-quality",  "SPEED", "-reso",     "300", "-feed",     "0",
        "-media",    "62x29", "-collate",  "OFF",   "-cutlabel", "99"},
       all},
      {{"-rcfile", kRc}, BaseValues()},  // a -rcfile pair alone just normalises the file
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pairs[0] + " ...");
    // Laid out anew for every case, because an accepted run rewrites the settings file.
    LayOut(kBaseFunc, kBaseRc);
    root.Write(kRc + ".old", "left from an earlier run\n");
    RunResult r = RunShelf(c.pairs);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(root.Read(kRc), c.want.Text("shelf"));
    // A usual umask such as 022 would cut 0666 down to 0644 when a file is created, so the mode
    // has to come out complete whatever the umask is.
    EXPECT_EQ(root.Mode(kRc), 0666);
    // Exactly these two names may remain: the ".old" leftover and any working file of the save
    // must be gone.
    EXPECT_EQ(root.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
    EXPECT_EQ(root.Read(kFunc), kBaseFunc);
  }
}

// ---------------------------------------------------------------------------
// Custom media

TEST_F(PrintconfTest, CustomLabelIsChosenByNameAndStoredByIdentifier) {
  // Laid out once for all steps: each run starts from the file the previous one saved, which is
  // how the second and last steps test that a stored identifier survives an unrelated change.
  LayOut(kBaseFunc, kBaseRc);
  RcValues want = BaseValues();
  struct Step {
    std::vector<std::string> pairs;
    std::string media;
  };
  const std::vector<Step> steps = {
      {{"-media", "Shelf label"}, kShelfId},
      {{"-copy", "2"}, kShelfId},  // the stored identifier is found again
      {{"-media", "62x29"}, "62x29"},
      {{"-media", "Price", "-media", "29x90"}, "29x90"},  // the last -media counts
      {{"-media", "29x90", "-media", "Price"}, kPriceId},
      {{"-cutend", "OFF"}, kPriceId},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.pairs[1]);
    RunResult r = RunShelf(s.pairs);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The "-copy 2" step has no such line, so it passes only while BaseValues() already holds 2
    // copies.
    if (s.pairs[0] == "-cutend") want.cutAtEnd = "OFF";
    want.media = s.media;
    EXPECT_EQ(root.Read(kRc), want.Text("shelf"));
  }
}

// A standard item of the same name always wins over a custom label, enabled
// or not; of two labels with one name, the first line's identifier counts.
TEST_F(PrintconfTest, StandardMediaShadowsACustomLabelOfTheSameName) {
  // The first two labels borrow standard names, 62x29 being enabled and 38x90 not; the two Alpha
  // labels differ in their clock digits alone.
  const std::string func = "[SelectionItem]\nMediaSize={62x29}\n[CustomTape]\n" +
                           LabelLine("62x29", "0001") + LabelLine("38x90", "0002") +
                           LabelLine("Alpha", "0003") + LabelLine("Alpha", "0004");
  LayOut(func, "[shelf]\n");

  RunResult r = RunShelf({"-media", "62x29"});
  EXPECT_EQ(r.status, 0);
  RcValues want;
  want.media = "62x29";
  EXPECT_EQ(root.Read(kRc), want.Text("shelf"));

  r = RunShelf({"-media", "38x90"});
  EXPECT_EQ(r.err, "Error: -media 38x90 :prohibited item is selected !!\n");
  EXPECT_EQ(r.status, 11);
  // The refused run must leave the result of the run before it, so want is not touched in between.
  EXPECT_EQ(root.Read(kRc), want.Text("shelf"));

  r = RunShelf({"-media", "Alpha"});
  EXPECT_EQ(r.status, 0);
  want.media = LabelId("Alpha", "0003");
  EXPECT_EQ(root.Read(kRc), want.Text("shelf"));
}

// The settings file names a custom label by identifier only; anything else
// that is no standard media falls back to 62x29 on the next save.
TEST_F(PrintconfTest, MediaOfTheSettingsFileIsResolvedOrFallsBackTo62x29) {
  struct Case {
    std::string func, mediaLines, written;
  };
  // The base label set without the shelf label, so an identifier stored earlier no longer
  // resolves.
  const std::string withoutShelf =
      "[SelectionItem]\nCopies={\"1~9\"}\n[CustomTape]\n" + kPriceId + "/Price\n";
  // When the key is repeated, the last line wins, whether it holds an identifier or a standard
  // name. The 38x90 case shows that being enabled matters for options, not for a value already
  // stored.
  const std::vector<Case> cases = {
      {kBaseFunc, "MediaSize=" + kShelfId + "\n", kShelfId},
      {withoutShelf, "MediaSize=" + kShelfId + "\n", "62x29"},  // label removed since
      {kBaseFunc, "MediaSize=Price\n", "62x29"},                // a name is no identifier
      {kBaseFunc, "MediaSize=VoL0B3E0647FFFF\n", "62x29"},
      {kBaseFunc, "MediaSize=62x29\nMediaSize=" + kPriceId + "\n", kPriceId},
      {kBaseFunc, "MediaSize=" + kPriceId + "\nMediaSize=29x90\n", "29x90"},
      {kBaseFunc, "MediaSize=38x90\n", "38x90"},  // not enabled, kept as it is
      {"[SelectionItem]\nCopies={\"1~9\"}\n", "MediaSize=" + kShelfId + "\n", "62x29"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mediaLines);
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, c.func);
    fresh.Write(kRc, "[shelf]\n" + c.mediaLines);
    // "-copy 2" has nothing to do with media; it is there to cause a save, so every function file
    // in the table must allow 2 copies.
    RunResult r = fresh.Run(PrintconfBinary(), {kProg, "-P", "shelf", "-copy", "2"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    RcValues want;
    want.copies = "2";
    want.media = c.written;
    EXPECT_EQ(fresh.Read(kRc), want.Text("shelf"));
  }
}

// ---------------------------------------------------------------------------
// Function file, as the options see it

TEST_F(PrintconfTest, FunctionFileRangesListsAndSections) {
  // The code is compared with the exit status and also selects the expected message through
  // Refusal().
  struct Probe {
    std::string option, value;
    int code;  // 0: accepted
  };
  struct Case {
    std::string what, func;
    std::vector<Probe> probes;
  };
  // Bounds are sorted, and a missing or unreadable one counts as 0: "3~x" gives 3 and 0, hence 0
  // to 3. Without a usable range line just 0 passes, which is why "{1~9}" without quotes refuses
  // 1. A second range replaces the first, whereas item lists accumulate. An item counts once a
  // comma or the closing brace ends it, so in "{62x29,29x90" the 29x90 is lost. A carriage return
  // behind the header is text like any other and keeps the section shut.
  const std::vector<Case> cases = {
      {"bounds in either order",
       "[SelectionItem]\nCopies={\"10~2\"}\n",
       {{"-copy", "2", 0}, {"-copy", "10", 0}, {"-copy", "1", 12}, {"-copy", "11", 12}}},
      {"no lower bound",
       "[SelectionItem]\nCopies={\"~7\"}\n",
       {{"-copy", "0", 0}, {"-copy", "7", 0}, {"-copy", "8", 12}, {"-copy", "-1", 12}}},
      {"upper bound no number",
       "[SelectionItem]\nCopies={\"3~x\"}\n",
       {{"-copy", "0", 0}, {"-copy", "3", 0}, {"-copy", "4", 12}}},
      {"negative bounds with blanks",
       "[SelectionItem]\nBrightness = { \" -5 ~ 5 \" }\n",
       {{"-brit", "-5", 0}, {"-brit", "5", 0}, {"-brit", "6", 12}}},
      {"unquoted range ignored",
       "[SelectionItem]\nCopies={1~9}\n",
       {{"-copy", "1", 12}, {"-copy", "0", 0}}},
      {"list for a numeric key ignored",
       "[SelectionItem]\nCopies={1,2,3}\n",
       {{"-copy", "1", 12}}},
      {"last range wins",
       "[SelectionItem]\nCopies={\"1~9\"}\nCopies={\"20~30\"}\n",
       {{"-copy", "5", 12}, {"-copy", "25", 0}}},
      {"empty item skipped",
       "[SelectionItem]\nMediaSize={62x29,,29x90}\n",
       {{"-media", "62x29", 0}, {"-media", "29x90", 0}, {"-media", "17x54", 11}}},
      {"no closing brace",
       "[SelectionItem]\nMediaSize={62x29,29x90\n",
       {{"-media", "62x29", 0}, {"-media", "29x90", 11}}},
      {"empty list", "[SelectionItem]\nMediaSize={}\n", {{"-media", "62x29", 11}}},
      {"quoted names match nothing",
       "[SelectionItem]\nMediaSize={\"62x29\"}\n",
       {{"-media", "62x29", 11}}},
      {"lists add up",
       "[SelectionItem]\nMediaSize={62x29}\nMediaSize={29x90}\n",
       {{"-media", "62x29", 0}, {"-media", "29x90", 0}, {"-media", "17x54", 11}}},
      {"unknown names skipped",
       "[SelectionItem]\nHalftone={DITHER,FOO,binary,BINARY}\n",
       {{"-half", "BINARY", 0}, {"-half", "DITHER", 0}, {"-half", "ERROR", 11}}},
      {"header with blanks opens",
       "[ SelectionItem ]\nHalftone={DITHER}\n",
       {{"-half", "DITHER", 0}, {"-half", "BINARY", 11}}},
      {"comments keep it open",
       "[SelectionItem]\n# note\n\n \t\nHalftone={DITHER}\n",
       {{"-half", "DITHER", 0}}},
      {"CRLF header does not open",
       "[SelectionItem]\r\nHalftone={DITHER}\n",
       {{"-half", "DITHER", 11}}},
      {"lower-case header", "[selectionitem]\nHalftone={DITHER}\n", {{"-half", "DITHER", 11}}},
      {"text behind the header",
       "[SelectionItem]x\nHalftone={DITHER}\n",
       {{"-half", "DITHER", 11}}},
      {"no header",
       "Halftone={DITHER}\nCopies={\"1~9\"}\n",
       {{"-half", "DITHER", 11}, {"-copy", "5", 12}, {"-copy", "0", 0}}},
      {"another header closes",
       "[SelectionItem]\nCopies={\"1~9\"}\n[CustomTape]\nHalftone={DITHER}\nCopies={\"20~30\"}"
       "\n",
       {{"-half", "DITHER", 11}, {"-copy", "5", 0}, {"-copy", "25", 12}}},
      {"no custom labels",
       "[SelectionItem]\nMediaSize={62x29}\n",
       {{"-media", "Price", 2}, {"-media", "62x29", 0}}},
  };
  for (const Case &c : cases) {
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, c.func);
    for (const Probe &p : c.probes) {
      SCOPED_TRACE(c.what + ": " + p.option + " " + p.value);
      // Reset before every probe, since an accepted one rewrites the file and the check below
      // expects the bare section. The function file can stay for the whole case.
      fresh.Write(kRc, "[shelf]\n");
      RunResult r = fresh.Run(PrintconfBinary(), {kProg, "-P", "shelf", p.option, p.value});
      EXPECT_EQ(r.err, Refusal(p.code, p.option, p.value));
      EXPECT_EQ(r.status, p.code);
      // For accepted probes the saved text is not compared here; the tests above cover what a save
      // writes.
      if (p.code != 0) {
        EXPECT_EQ(fresh.Read(kRc), "[shelf]\n");
      }
    }
  }
}

}  // namespace
