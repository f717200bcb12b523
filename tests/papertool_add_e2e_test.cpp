// papertool_add_e2e_test.cpp - End-to-end runs of the label format tool:
// adding a format, and the identifier it is given (see papertool_e2e.h).

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "papertool_e2e.h"

namespace {

using namespace papertool_e2e;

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
    FreshModel();
    root.Write(kLog, "");
    RunResult r = Tool({"-P", "q", "-n", name, "-w", "29", "-h", "70"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    const std::string id = SpecId(Log(), IdPrefix(name.size(), 29, 70));
    EXPECT_EQ(root.Read(kFunc), kFuncHead + id + "/" + name + "\n" + kFuncLabels);
  }

  // A format of such a name that the files hold already is deleted alone.
  FreshModel();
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

}  // namespace
