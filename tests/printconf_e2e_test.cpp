// printconf_e2e_test.cpp - End-to-end runs of the settings tool.
//
// Every test lays out one model (xj252mk unless it says otherwise) in its own
// scratch install root, runs the real program under a name that holds the
// model key and compares standard output, standard error, the exit status and
// the model's files byte for byte. A refused run must leave every file as it
// was; an accepted one must leave exactly the fifteen-line settings file.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_harness.h"

namespace {

using namespace sample;

const std::string kProg = "voprintconf_xj252mk";

// The two custom label formats of the sample model.
const std::string kShelfId = "VoL0B3E0647A2B1";  // "Shelf label", 11 bytes
const std::string kPriceId = "VoL051D04631234";  // "Price", 5 bytes

// A sample function file: every option allowed except some halftones and most
// media, Feed left without a range (so only 0 is allowed), two custom labels.
const std::string kBaseFunc =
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
const std::string kBaseRc =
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
RcValues BaseValues() {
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

// The standard media: command text and display text, in table order.
std::vector<std::pair<std::string, std::string>> MediaItems() {
  std::vector<std::pair<std::string, std::string>> items = {
      {"17x54", "17mmx54mm"}, {"17x87", "17mmx87mm"}, {"23x23", "23mmx23mm"},
      {"29x42", "29mmx42mm"}, {"29x90", "29mmx90mm"}, {"38x90", "38mmx90mm"},
      {"39x48", "39mmx48mm"}, {"52x29", "52mmx29mm"}, {"54x29", "54mmx29mm"},
      {"60x86", "60mmx86mm"}, {"62x29", "62mmx29mm"}, {"62x100", "62mmx100mm"},
      {"12Dia", "12mmDia"},   {"24Dia", "24mmDia"},   {"58Dia", "58mmDia"}};
  // The continuous rolls, then their 2- to 4-lane forms.
  for (int lanes = 1; lanes <= 4; ++lanes) {
    for (const char *width : {"12", "29", "38", "50", "54", "62"}) {
      std::string w = width;
      items.emplace_back(w + "X" + std::to_string(lanes),
                         w + "mm" + (lanes > 1 ? "x" + std::to_string(lanes) : ""));
    }
  }
  return items;
}

// "   %-9s : %s\n"
std::string ItemLine(const std::string &command, const std::string &display) {
  std::string padded = command;
  if (padded.size() < 9) padded.resize(9, ' ');
  return "   " + padded + " : " + display + "\n";
}

// The full usage listing for a printer name and the custom label names.
std::string ExpectedListing(const std::string &prog, const std::string &printer,
                            const std::vector<std::string> &labels) {
  std::string text = "Usage on " + printer + ":\n" + prog + " -P " + printer +
                     " <[option command] [setting]>...\n\n"
                     " -cutend : CutAtEnd\n"
                     "   OFF       : OFF\n"
                     "   ON        : ON\n"
                     " -trimtape : Trimtape\n"
                     "   OFF       : OFF\n"
                     "   ON        : ON\n"
                     " -compress : Compress\n"
                     "   OFF       : Immediately after starting to receive data.\n"
                     "   ON        : After one page of data is received\n"
                     " -brit  : Brightness\n"
                     "   numerical value\n"
                     " -cont  : Contrast\n"
                     "   numerical value\n"
                     " -half  : Halftone\n"
                     "   ERROR     : Error Diffusion\n"
                     "   BINARY    : Binary\n"
                     "   DITHER    : Dither\n"
                     " -mirro : MirrorPrinting\n"
                     "   OFF       : OFF\n"
                     "   ON        : ON\n"
                     " -quality : Quality\n"
                     "   SPEED     : Give priority to print speed\n"
                     "   QUALITY   : Give priority to print quality\n"
                     " -reso  : Resolution\n"
                     "   300       : Normal(300 x 300 dpi)\n"
                     " -feed  : Feed\n"
                     "   numerical value\n"
                     " -media : MediaSize\n";
  for (const auto &[command, display] : MediaItems()) text += ItemLine(command, display);
  text +=
      " -collate : Collate\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n";
  for (const std::string &name : labels) text += ItemLine(name, name);
  text +=
      " -rcfile \n"
      "   The rc file full path\n";
  return text;
}

// The first line in which two long outputs differ, for a failure message.
std::string FirstDifferentLine(const std::string &out, const std::string &expected) {
  std::size_t start = 0;
  int line = 1;
  while (start < out.size() && start < expected.size()) {
    std::size_t end = out.find('\n', start);
    std::size_t expectedEnd = expected.find('\n', start);
    if (end != expectedEnd ||
        out.compare(start, end - start, expected, start, end - start) != 0)
      break;
    start = end == std::string::npos ? out.size() : end + 1;
    ++line;
  }
  auto lineAt = [start](const std::string &text) {
    return start < text.size() ? text.substr(start, text.find('\n', start) - start)
                               : std::string("(end)");
  };
  return "line " + std::to_string(line) + ": \"" + lineAt(out) + "\", expected \"" +
         lineAt(expected) + "\"";
}

// The message of a refused option pair (code 0: accepted, no message).
std::string Refusal(int code, const std::string &option, const std::string &value) {
  const std::string subject = option + " " + value;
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
  ADD_FAILURE() << "no message for code " << code;
  return {};
}

// A custom label line: identifier (name length, a fixed size, the given four
// clock digits), "/", name.
std::string LabelId(const std::string &name, const std::string &clock) {
  char length[3];
  std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(name.size()));
  return "VoL" + std::string(length) + "1D0463" + clock;
}
std::string LabelLine(const std::string &name, const std::string &clock) {
  return LabelId(name, clock) + "/" + name + "\n";
}

const std::string kBadHeader = "Error: invalid printer name at rc-file !!\n";
const std::string kNoOption = "Error: invalid option !!\n";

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

// ---------------------------------------------------------------------------
// Usage listing

TEST_F(PrintconfTest, FullListingShowsEveryItemAndTheCustomLabels) {
  LayOut(kBaseFunc, kBaseRc);
  const auto before = Snapshot(kInf);
  RunResult r = RunShelf({});
  EXPECT_EQ(r.out, ExpectedListing(kProg, "shelf", {"Shelf label", "Price"}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Snapshot(kInf), before);  // a listing writes nothing

  // The printer name is only a heading; "-rcfile" there is no option.
  r = RunAs("/usr/bin/" + kProg, {"-P", "-rcfile"});
  EXPECT_EQ(r.out, ExpectedListing("/usr/bin/" + kProg, "-rcfile", {"Shelf label", "Price"}));
  EXPECT_EQ(r.status, 0);
}

// Custom label lines count wherever the magic stands; the name is cut by the
// length recorded in the identifier and needs "/" right behind it.
TEST_F(PrintconfTest, CustomLabelLinesAsTheListingShowsThem) {
  const std::string name32(32, 'n');
  const std::string name33(33, 'm');

  // A few thousand labels, some of them repeating an earlier name or an
  // earlier identifier (same name length and clock digits), some with names
  // too long for the list, spread through the file. The listing shows the
  // first of equal names or identifiers; a label left out holds neither.
  std::string many = "[CustomTape]\n";
  std::vector<std::string> manyListed;
  {
    std::set<std::string> names, ids;
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    char text[64], clock[8];
    for (unsigned i = 0; i < 4000; ++i) {
      unsigned pick = next(50);
      unsigned digits = i;
      if (pick == 0 && i > 0) {  // an earlier label's name
        std::snprintf(text, sizeof text, "Label %04u", next(i));
      } else if (pick == 1 && i > 0) {  // an earlier label's identifier
        std::snprintf(text, sizeof text, "Again %04u", i);
        digits = next(i);
      } else if (pick == 2) {  // a name too long for the list
        std::snprintf(text, sizeof text, "%040u", i);
      } else {
        std::snprintf(text, sizeof text, "Label %04u", i);
      }
      std::snprintf(clock, sizeof clock, "%04X", digits);
      const std::string name = text;
      const std::string id = LabelId(name, clock);
      many += (next(8) == 0 ? "# " : "") + id + "/" + name + "\n";
      if (name.size() <= 32 && names.count(name) == 0 && ids.count(id) == 0) {
        names.insert(name);
        ids.insert(id);
        manyListed.push_back(name);
      }
    }
  }

  struct Case {
    std::string what, func;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"any place, file order",
       LabelLine("Before", "0001") + "#" + LabelLine("Commented", "0002") +
           "[SelectionItem]\nMediaSize={62x29}\n" + LabelLine("In selection", "0003") +
           "[CustomTape]\n" + "text before " + LabelLine("Prefixed", "0004"),
       {"Before", "Commented", "In selection", "Prefixed"}},
      {"duplicates keep the first",
       LabelLine("Alpha", "0001") + LabelLine("Alpha", "0002") + LabelId("Bravo", "0001") +
           "/Bravo\n" + LabelLine("Bravo", "0003"),
       {"Alpha", "Bravo"}},
      {"name cut by recorded length",
       "VoL031D04631234/Pricey\nVoL0A1D04630001/Short\n" +
           LabelLine("Crlf", "0002").insert(20, "\r"),
       {"Pri", "Short", "Crlf"}},
      {"32 bytes listed, 33 not",
       LabelLine(name32, "0001") + LabelLine(name33, "0002"),
       {name32}},
      {"no slash behind the identifier",
       "VoL051D04631234:Price\nVoL051D0463123/Price\nVoL051D\n" + LabelLine("Good", "0009"),
       {"Good"}},
      {"thousands of labels with repeats", many, manyListed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, c.func);
    fresh.Write(kRc, "[shelf]\n");
    RunResult r = fresh.Run(PrintconfBinary(), {kProg, "-P", "shelf"});
    const std::string expected = ExpectedListing(kProg, "shelf", c.labels);
    if (c.labels.size() <= 10)
      EXPECT_EQ(r.out, expected);
    else  // too many lines for a readable diff
      EXPECT_TRUE(r.out == expected) << FirstDifferentLine(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// A listing of a hundred thousand custom labels shows every one, in order.
TEST_F(PrintconfTest, HundredThousandCustomLabelsAreListed) {
  constexpr int kLabels = 100000;
  std::string func = "[SelectionItem]\nMediaSize={62x29}\n[CustomTape]\n";
  std::vector<std::string> names;
  names.reserve(kLabels);
  char line[64];
  for (int i = 0; i < kLabels; ++i) {
    std::snprintf(line, sizeof line, "VoL06%010X/L%05d\n", static_cast<unsigned>(i), i);
    func += line;
    names.push_back(line + 16);
    names.back().pop_back();
  }
  LayOut(func, "[shelf]\n");

  RunResult r = RunShelf({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string expected = ExpectedListing(kProg, "shelf", names);
  EXPECT_TRUE(r.out == expected)
      << "listing of " << r.out.size() << " bytes, expected " << expected.size();
}

// ---------------------------------------------------------------------------
// Option application

TEST_F(PrintconfTest, RefusedOptionLeavesEveryFileByteIdentical) {
  struct Case {
    std::vector<std::string> pairs;
    std::string err;
    int status;
  };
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
  root.Write(kRc + ".old", "left from an earlier run\n");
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

TEST_F(PrintconfTest, AcceptedOptionsRewriteTheFileInItsFifteenLines) {
  struct Case {
    std::vector<std::string> pairs;
    RcValues want;
  };
  RcValues copies5 = BaseValues();
  copies5.copies = "5";
  RcValues all;
  all.copies = "7";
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
    LayOut(kBaseFunc, kBaseRc);
    root.Write(kRc + ".old", "left from an earlier run\n");
    RunResult r = RunShelf(c.pairs);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(root.Read(kRc), c.want.Text("shelf"));
    EXPECT_EQ(root.Mode(kRc), 0666);
    EXPECT_EQ(root.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
    EXPECT_EQ(root.Read(kFunc), kBaseFunc);
  }
}

// ---------------------------------------------------------------------------
// Custom media

TEST_F(PrintconfTest, CustomLabelIsChosenByNameAndStoredByIdentifier) {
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
    if (s.pairs[0] == "-cutend") want.cutAtEnd = "OFF";
    want.media = s.media;
    EXPECT_EQ(root.Read(kRc), want.Text("shelf"));
  }
}

// A standard item of the same name always wins over a custom label, enabled
// or not; of two labels with one name, the first line's identifier counts.
TEST_F(PrintconfTest, StandardMediaShadowsACustomLabelOfTheSameName) {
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
  const std::string withoutShelf =
      "[SelectionItem]\nCopies={\"1~9\"}\n[CustomTape]\n" + kPriceId + "/Price\n";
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
// Settings file load and save

// Values are loaded without the model's ranges or enable flags and written
// back as loaded; a value that is no item leaves the earlier one.
TEST_F(PrintconfTest, LoadedValuesAreTakenUncheckedAndWrittenBack) {
  LayOut(kBaseFunc,
         "# comment line\n"
         "   \n"
         "[ my shelf ]\n"
         "Copies = 300\n"
         "CutLabel=99999\n"
         "Brightness=3x\n"
         "Contrast=\n"
         "Feed=-4\n"
         "Halftone=DITHER\n"
         "Halftone=dither\n"
         "Quality\n"
         "MediaSize=38x90\n"
         "Language=canada\n"
         "=ON\n"
         "Bogus=1\n"
         "\t# indented comment\n"
         "Collate=ON\n"
         "Collate=on\n");
  RunResult r = RunShelf({"-cutend", "ON"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  RcValues want;
  want.copies = "300";
  want.cutLabel = "-31073";  // the low 16 bits of 99999
  want.cutAtEnd = "ON";
  want.brightness = "3";
  want.feed = "-4";
  want.halftone = "DITHER";
  want.media = "38x90";
  want.collate = "ON";
  EXPECT_EQ(root.Read(kRc), want.Text("myshelf"));
}

TEST_F(PrintconfTest, SectionNameIsKeptOrTakenFromTheModel) {
  const std::string name31(31, 's');
  struct Case {
    std::string rc, section;
    RcValues values;
  };
  RcValues copies4;
  copies4.copies = "4";
  RcValues crlf;  // the returns stay: Copies still reads, the rest is no item
  crlf.copies = "4";
  crlf.media = "62x29";
  const std::vector<Case> cases = {
      {"", kCode, {}},
      {"# nothing but a comment\n\n", kCode, {}},
      {"[shelf]\n", "shelf", {}},
      {"[ my  shelf\t]\n", "myshelf", {}},
      {"[abc\nCopies=4\n", "abc", copies4},
      {"[abc]xyz\nCopies=4\n", "abc", copies4},
      {"[" + name31 + "]\n", name31, {}},
      {"[shelf]\r\nCopies=4\r\nHalftone=DITHER\r\nMediaSize=29x90\r\n", "shelf", crlf},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rc);
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, kBaseFunc);
    fresh.Write(kRc, c.rc);
    RunResult r = fresh.Run(PrintconfBinary(), {kProg, "-P", "shelf", "-rcfile", kRc});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fresh.Read(kRc), c.values.Text(c.section));
  }
}

TEST_F(PrintconfTest, MalformedSettingsFileIsRefusedWithoutListingOrWriting) {
  const std::vector<std::string> cases = {
      "Copies=2\n[shelf]\n",           // setting before the header
      "[shelf]\nCopies=2\n[other]\n",  // second header
      "[" + std::string(32, 's') + "]\n",
      "[\n",
      "[]\n",
      "\r\n[shelf]\n",  // a return alone is not a blank line
  };
  for (const std::string &rc : cases) {
    SCOPED_TRACE(rc);
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, kBaseFunc);
    fresh.Write(kRc, rc);
    for (const std::vector<std::string> &pairs :
         {std::vector<std::string>{}, std::vector<std::string>{"-copy", "3"}}) {
      RunResult r = fresh.Run(PrintconfBinary(), [&] {
        std::vector<std::string> argv = {kProg, "-P", "shelf"};
        argv.insert(argv.end(), pairs.begin(), pairs.end());
        return argv;
      }());
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, kBadHeader);
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(fresh.Read(kRc), rc);
      EXPECT_EQ(fresh.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
    }
  }
}

TEST_F(PrintconfTest, LastRcfileWinsAndOnlyThatFileIsWritten) {
  LayOut(kBaseFunc, kBaseRc);
  root.Write("elsewhere/b.rc", kBaseRc);
  RunResult r = RunShelf({"-rcfile", "a.rc", "-rcfile", "elsewhere/b.rc", "-copy", "2"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(root.Read("elsewhere/b.rc"), BaseValues().Text("shelf"));
  EXPECT_EQ(root.Mode("elsewhere/b.rc"), 0644);
  EXPECT_EQ(root.List("elsewhere"), std::vector<std::string>{"b.rc"});
  EXPECT_FALSE(root.Exists("a.rc"));
  EXPECT_EQ(root.Read(kRc), kBaseRc);

  // "-rcfile" as the printer name is no option: the model's own file is used.
  r = RunAs(kProg, {"-P", "-rcfile", "-copy", "3"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  RcValues want = BaseValues();
  want.copies = "3";
  EXPECT_EQ(root.Read(kRc), want.Text("shelf"));
}

// A settings file named with -rcfile keeps its own mode when it is rewritten,
// so that a private one never becomes world-writable; the model's own
// settings file, named or not, gets the data file mode 0666.
TEST_F(PrintconfTest, NamedSettingsFileKeepsItsModeTheModelsOwnGetsTheDataFileMode) {
  struct Case {
    std::string rcfile;  // the -rcfile value, or "" for the model's own file
    std::string file;    // the file that is rewritten
    unsigned before;
    int after;
  };
  const std::vector<Case> cases = {
      {"private.rc", "private.rc", 0600, 0600},
      {"elsewhere/group.rc", "elsewhere/group.rc", 0640, 0640},
      {"", kRc, 0600, 0666},
      {kRc, kRc, 0600, 0666},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    LayOut(kBaseFunc, kBaseRc);
    root.Write(c.file, kBaseRc, c.before);
    std::vector<std::string> pairs = {"-copy", "4"};
    if (!c.rcfile.empty()) pairs.insert(pairs.begin(), {"-rcfile", c.rcfile});
    RunResult r = RunShelf(pairs);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    RcValues want = BaseValues();
    want.copies = "4";
    EXPECT_EQ(root.Read(c.file), want.Text("shelf"));
    EXPECT_EQ(root.Mode(c.file), c.after);
  }
}

// A directory standing at the backup path stops the save before anything is
// changed.
TEST_F(PrintconfTest, FailedBackupLeavesTheSettingsFileIntact) {
  LayOut(kBaseFunc, kBaseRc);
  root.Write(kRc + ".old/keep", "");
  RunResult r = RunShelf({"-copy", "3"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: " + kRc + ".old :cannot open file !!\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(root.Read(kRc), kBaseRc);
  EXPECT_EQ(root.Mode(kRc), 0644);
  EXPECT_EQ(root.List(kInf),
            (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc", "voxj252mkrc.old"}));
  EXPECT_EQ(root.List(kRc + ".old"), std::vector<std::string>{"keep"});
}

// A settings file that cannot be replaced (immutable) is named by its
// ".old" path, as for every other failure to move it aside, and stays as
// it was.
TEST_F(PrintconfTest, ImmutableSettingsFileIsNamedByItsBackupPath) {
  LayOut(kBaseFunc, kBaseRc);
  auto setImmutable = [this](bool on) {
    int fd = ::open(root.Path(kRc).c_str(), O_RDONLY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
  };
  if (!setImmutable(true)) GTEST_SKIP() << "cannot make a file immutable here";
  RunResult r = RunShelf({"-copy", "3"});
  ASSERT_TRUE(setImmutable(false));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: " + kRc + ".old :cannot open file !!\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(root.Read(kRc), kBaseRc);
  EXPECT_EQ(root.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
}

// Every settings file whose ".old" name still fits the 255-byte limit on a
// file name is saved; the temporary file's name does not depend on it.
TEST_F(PrintconfTest, SettingsFileNamesUpTo251BytesAreSaved) {
  LayOut(kBaseFunc, kBaseRc);
  for (std::size_t length = 248; length <= 252; ++length) {
    SCOPED_TRACE(length);
    const std::string name(length, 'r');
    root.Write(name, kBaseRc);
    RunResult r = RunShelf({"-rcfile", root.Path(name), "-copy", "3"});
    RcValues want = BaseValues();
    want.copies = "3";
    if (length <= 251) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(root.Read(name), want.Text("shelf"));
    } else {
      EXPECT_EQ(r.err, "Error: " + root.Path(name) + ".old :cannot open file !!\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(root.Read(name), kBaseRc);
    }
    ASSERT_EQ(std::remove(root.Path(name).c_str()), 0);
  }
  // Nothing was left beside the files.
  EXPECT_EQ(root.List(""), (std::vector<std::string>{"vo-root"}));
}

// A settings or function file that exists but cannot be read is error 1
// naming it, and nothing is written: a failed read is no end of file.
// Anything but a regular file is refused before it is opened, so that a
// device is never replaced and a FIFO never blocks the run. (Reading
// /proc/self/mem from its start fails with EIO.)
TEST_F(PrintconfTest, UnreadableOrSpecialFilesAreRefusedWithoutWriting) {
  LayOut(kBaseFunc, kBaseRc);
  ASSERT_EQ(::mkfifo(root.Path("fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir(root.Path("dir").c_str(), 0755), 0);
  const std::string dir = root.Path("dir");
  const std::string fifo = root.Path("fifo");
  // Devices of the test's own, so that a fault can only replace these.
  const std::string null = root.Path("null"), zero = root.Path("zero");
  if (!root.MakeCharDevice("null", 1, 3) || !root.MakeCharDevice("zero", 1, 5))
    GTEST_SKIP() << "cannot make device nodes (not root?)";
  struct Case {
    std::string rcfile;    // the -rcfile value, or "" for the model's own file
    std::string funcLink;  // what the function file is made a link to, or ""
    std::string subject;   // the file the message names
  } const cases[] = {
      {"/proc/self/mem", "", "/proc/self/mem"},
      {null, "", null},
      {fifo, "", fifo},
      {dir, "", dir},
      {"", "/proc/self/mem", kFunc},
      {"", zero, kFunc},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rcfile + c.funcLink);
    root.Write(kFunc, kBaseFunc);
    if (!c.funcLink.empty()) {
      ASSERT_EQ(std::remove(root.Path(kFunc).c_str()), 0);
      ASSERT_EQ(::symlink(c.funcLink.c_str(), root.Path(kFunc).c_str()), 0);
    }
    const auto before = Snapshot(kInf);
    for (const std::vector<std::string> &pairs :
         {std::vector<std::string>{"-copy", "3"}, std::vector<std::string>{}}) {
      std::vector<std::string> args = pairs;
      if (!c.rcfile.empty()) args.insert(args.begin(), {"-rcfile", c.rcfile});
      RunResult r = RunShelf(args);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: " + c.subject + " :cannot open file !!\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(Snapshot(kInf), before);
    }
    ASSERT_EQ(std::remove(root.Path(kFunc).c_str()), 0);
  }
  struct stat st {};
  ASSERT_EQ(::lstat(null.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(root.List(""),
            (std::vector<std::string>{"dir", "fifo", "null", "vo-root", "zero"}));
}

// A symbolic link planted at the ".old" name is replaced, never written
// through.
TEST_F(PrintconfTest, PlantedLinkAtTheBackupIsNeverFollowed) {
  LayOut(kBaseFunc, kBaseRc);
  ASSERT_EQ(::chmod(root.Path(kInf).c_str(), 0777), 0);
  root.Write("victim", "precious\n", 0600);
  ASSERT_EQ(::symlink(root.Path("victim").c_str(), root.Path(kRc + ".old").c_str()), 0);
  RunResult r = RunShelf({"-copy", "3"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  RcValues want = BaseValues();
  want.copies = "3";
  EXPECT_EQ(root.Read(kRc), want.Text("shelf"));
  EXPECT_EQ(root.Read("victim"), "precious\n");
  EXPECT_EQ(root.Mode("victim"), 0600);
  EXPECT_EQ(root.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
}

// ---------------------------------------------------------------------------
// Function file, as the options see it

TEST_F(PrintconfTest, FunctionFileRangesListsAndSections) {
  struct Probe {
    std::string option, value;
    int code;  // 0: accepted
  };
  struct Case {
    std::string what, func;
    std::vector<Probe> probes;
  };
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
      fresh.Write(kRc, "[shelf]\n");
      RunResult r = fresh.Run(PrintconfBinary(), {kProg, "-P", "shelf", p.option, p.value});
      EXPECT_EQ(r.err, Refusal(p.code, p.option, p.value));
      EXPECT_EQ(r.status, p.code);
      if (p.code != 0) {
        EXPECT_EQ(fresh.Read(kRc), "[shelf]\n");
      }
    }
  }
}

}  // namespace
