// funcfile_test.cpp - Loading function file texts into the table and list.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>

#include "customtape.h"
#include "file_read.h"
#include "file_util.h"
#include "funcfile.h"
#include "line_piece.h"
#include "scratch_dir.h"
#include "voparams.h"

namespace {

class FuncFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VoResetSettings();
    clear_tapelist(&g_tapelist);
  }
  void TearDown() override { clear_tapelist(&g_tapelist); }

  // Load a text as the function file, the way the program does.
  void Load(const std::string &text) {
    scratch_.Put("func", text);
    UniqueFd fd(VoOpenRegular(scratch_.Path("func").c_str()));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(LoadFuncFile(fd.get(), "func"), 0);
  }

  ScratchDir scratch_;
  // Command texts of the enabled items of a row, joined by ",".
  static std::string Enabled(int row) {
    std::string out;
    const ParamEntry &r = tblVoParams[row];
    for (int i = 0; i < r.nItemCount; ++i) {
      if (r.nEnable[i] == 1) out += (out.empty() ? "" : ",") + std::string(r.ppszCmdItem[i]);
    }
    return out;
  }
  static std::pair<int, int> Range(int row) {
    return {tblVoParams[row].nMin, tblVoParams[row].nMax};
  }
};

TEST_F(FuncFileTest, RangeValues) {
  struct Case {
    const char *line;
    std::pair<int, int> range;
  } cases[] = {
      {"Copies={\"1~999\"}", {1, 999}},
      {"Copies = { \"10 ~ 2\" }", {2, 10}},
      {"Copies={\"~7\"}", {0, 7}},
      {"Copies={\"3~x\"}", {0, 3}},
      {"Copies={\"-5~5\"}trailing", {-5, 5}},
      {"Copies={1~9}", {0, 0}},    // no quotation marks
      {"Copies={1,2,3}", {0, 0}},  // a list for a numeric key
      {"Copies={\"1~9}", {0, 0}},  // no closing quotation mark
      {"Copies=\"1~9\"", {0, 0}},  // no brace
  };
  for (const Case &c : cases) {
    VoResetSettings();
    Load(std::string("[SelectionItem]\n") + c.line + "\n");
    EXPECT_EQ(Range(0), c.range) << c.line;
  }
}

TEST_F(FuncFileTest, ListValuesAddUp) {
  struct Case {
    const char *lines;
    const char *enabled;
  } cases[] = {
      {"MediaSize={62x29,,29x90}", "29x90,62x29"},
      {"MediaSize={62x29,29x90", "62x29"},
      {"MediaSize={}", ""},
      {"MediaSize={\"62x29\"}", ""},
      {"MediaSize={62x29,nosuch}\nMediaSize={17x54}", "17x54,62x29"},
      {"MediaSize=62x29", ""},
  };
  for (const Case &c : cases) {
    VoResetSettings();
    Load(std::string("[SelectionItem]\n") + c.lines + "\n");
    EXPECT_EQ(Enabled(13), c.enabled) << c.lines;
  }
}

TEST_F(FuncFileTest, OnlyTheSelectionSectionIsInterpreted) {
  Load(
      "Copies={\"1~5\"}\n"    // before any header
      "[ Selection Item ]\n"  // blanks removed: opens
      "Halftone={BINARY}\n"
      "# Halftone={DITHER}\n"
      "[selectionitem]\n"  // closes
      "Halftone={ERROR}\n"
      "[SelectionItem]x\n"
      "Halftone={ERROR}\n"
      "[SelectionItem]\r\n"  // the return stays: closed
      "Quality={SPEED}\n"
      "[CustomTape]\n"
      "Collate={ON}\n"
      "[SelectionItem]\n"
      "Language={other}\n"
      "Contrast={\"4~-4\"}\n"
      "Contrast={\"-1~1\"}\n");
  EXPECT_EQ(Range(0), std::make_pair(0, 0));
  EXPECT_EQ(Enabled(8), "BINARY");
  EXPECT_EQ(Enabled(10), "");
  EXPECT_EQ(Enabled(14), "");
  EXPECT_EQ(Range(7), std::make_pair(-1, 1));  // the last range line wins
  EXPECT_EQ(tblVoParams[1].nEnable[2], 1);     // Language keeps its flags
}

TEST_F(FuncFileTest, CustomLabelsAreTakenFromAnyLine) {
  Load(
      "VoL013E01D1A2B0/A\n"  // before any header
      "[SelectionItem]\n"
      "VoL023E01D1A2B1/BB\n"     // offered to the key test too
      "# VoL033E01D1A2B2/CCC\n"  // behind a comment
      "[CustomTape]\n"
      "VoL023E01D1A2B3/BB\n"  // same name: the first wins
      "VoL013E01D1A2B0/Z\n"   // same identifier
      "VoL21"
      "3E01D1A2B4/"
      "123456789012345678901234567890123\n"  // 33 bytes
      "VoL043E01D1A2B5:DDDD\n"               // no "/"
      "VoL043E01D1A2B6/D D \n");
  ASSERT_EQ(g_tapelist.count, 4);
  const char *names[] = {"A", "BB", "CCC", "D D "};
  const char *ids[] = {"VoL013E01D1A2B0", "VoL023E01D1A2B1", "VoL033E01D1A2B2",
                       "VoL043E01D1A2B6"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(g_tapelist.Name(k), names[k]);
    EXPECT_EQ(g_tapelist.Identifier(k), ids[k]);
  }
  EXPECT_EQ(Enabled(13), "");
}

TEST_F(FuncFileTest, LongLinesArriveInPieces) {
  // The 1023-byte first piece is no setting line; the second piece is.
  Load("[SelectionItem]\n" + std::string(1023, '#') + "Copies={\"1~9\"}\n");
  EXPECT_EQ(Range(0), std::make_pair(1, 9));
}

// Where the 1023-byte pieces of a long line end decides what its header
// opens: blanks, then "[SelectionItem]", then a setting on the next line.
TEST_F(FuncFileTest, PieceEndsDecideWhatAHeaderOpens) {
  struct Case {
    std::size_t blanks;
    std::pair<int, int> range;
  } cases[] = {
      {1007, {1, 9}},  // a 1022-byte line: one piece
      {1008, {1, 9}},  // 1023 bytes: one piece, then an empty one for its line feed
      {1009, {0, 0}},  // 1024 bytes: "[SelectionIte" ends the first piece
      {1022, {0, 0}},  // the first piece ends with "[": no header
      {1023, {1, 9}},  // the first piece is all blanks; the second is the header
      {1024, {1, 9}}, {3000, {1, 9}},  // the header in the third piece, behind a blank
  };
  for (const Case &c : cases) {
    VoResetSettings();
    Load(std::string(c.blanks, ' ') + "[SelectionItem]\nCopies={\"1~9\"}\n");
    EXPECT_EQ(Range(0), c.range) << c.blanks << " blanks";
  }
}

// A text with its zero bytes, without the literal's terminator.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST_F(FuncFileTest, ZeroBytesAndAMissingLastLineFeed) {
  struct Case {
    const char *what;
    std::string text;
    std::pair<int, int> range;
    std::vector<std::string> names;
  } cases[] = {
      {"no final line feed", "[SelectionItem]\nCopies={\"1~9\"}", {1, 9}, {}},
      {"label without final line feed", "VoL053E01D1A2B3/Shelf", {0, 0}, {"Shelf"}},
      {"a zero byte ends what the line shows",
       Bytes("[SelectionItem]\nCopies={\"1~9\"}\0junk\nVoL053E01D1A2B3/Sh\0elf\n"),
       {1, 9},
       {"Sh"}},
      {"a zero byte before the magic hides the label",
       Bytes("\0VoL053E01D1A2B3/Shelf\n[SelectionItem]\nCop\0ies={\"1~9\"}\n"),
       {0, 0},
       {}},
      {"only zero bytes", std::string(5000, '\0'), {0, 0}, {}},
      {"empty file", "", {0, 0}, {}},
  };
  for (const Case &c : cases) {
    VoResetSettings();
    clear_tapelist(&g_tapelist);
    Load(c.text);
    EXPECT_EQ(Range(0), c.range) << c.what;
    std::vector<std::string> names;
    for (int k = 0; k < g_tapelist.count; ++k) names.emplace_back(g_tapelist.Name(k));
    EXPECT_EQ(names, c.names) << c.what;
  }
}

// The custom labels of a text as the line-by-line definition finds them:
// every line of the standard line read (fgets into 1024 bytes, its line feed
// dropped), its custom label if it holds one, added in order.
std::vector<std::pair<std::string, std::string>> LabelsLineByLine(std::string text) {
  std::FILE *fp = fmemopen(text.data(), text.size(), "r");
  TapeList list{};
  char line[kLineBufferSize], name[kListRules.maxNameLength + 1], id[kLabelIdBufferSize];
  while (std::fgets(line, sizeof line, fp) != nullptr) {
    if (char *newline = std::strchr(line, '\n')) *newline = '\0';
    if (GetLabel_name_id(line, name, id) == 1) add_tape(&list, name, id);
  }
  std::fclose(fp);
  std::vector<std::pair<std::string, std::string>> out;
  for (int k = 0; k < list.count; ++k) out.emplace_back(list.Name(k), list.Identifier(k));
  clear_tapelist(&list);
  return out;
}

TEST_F(FuncFileTest, LabelsAcrossBlockAndPieceEndsMatchLineByLine) {
  // Several hundred kilobytes of lines of every length up to 3000 bytes,
  // custom labels at the start, in the middle and across piece ends, some
  // repeated, some zero bytes and no final line feed: the loader must find
  // exactly the labels that reading line by line finds.
  std::string text;
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 4000; ++i) {
    char label[64];
    std::snprintf(label, sizeof label, "VoL%02X3E01D%05X/Label %d", i % 50 < 3 ? 40 : 9,
                  next(3000), i);
    std::size_t filler = next(8) == 0 ? next(3000) : next(30);
    std::string line(filler, next(2) ? ' ' : '#');
    line.insert(next(static_cast<unsigned>(line.size()) + 1), label);
    if (next(50) == 0) line[next(static_cast<unsigned>(line.size()))] = '\0';
    text += line + "\n";
  }
  text += "VoL0A3E01D1A2B3/last label";  // no final line feed
  auto expected = LabelsLineByLine(text);
  ASSERT_GT(expected.size(), 1000u);
  Load(text);
  std::vector<std::pair<std::string, std::string>> loaded;
  for (int k = 0; k < g_tapelist.count; ++k)
    loaded.emplace_back(g_tapelist.Name(k), g_tapelist.Identifier(k));
  EXPECT_EQ(loaded, expected);
}

// A descriptor whose read fails (a directory's) is a failed load: nothing
// is taken for the end of the file.
TEST_F(FuncFileTest, ReadErrorFailsTheLoad) {
  UniqueFd dir(::open(scratch_.Path("").c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(dir.valid());
  errno = 0;
  EXPECT_EQ(LoadFuncFile(dir.get(), "func"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(g_tapelist.count, 0);
}

// The list keeps the bytes it read: the file may change, shrink or go
// away afterwards without touching what was loaded.
TEST_F(FuncFileTest, TheListOutlivesTheFile) {
  std::string text = "[SelectionItem]\nCopies={\"1~9\"}\n[CustomTape]\n";
  for (int i = 0; i < 20000; ++i)
    text += "VoL0B3E01D" + std::to_string(10000 + i) + "/Label " + std::to_string(10000 + i) +
            "\n";
  Load(text);
  ASSERT_EQ(g_tapelist.count, 20000);
  ASSERT_EQ(::truncate(scratch_.Path("func").c_str(), 10), 0);
  ASSERT_EQ(::unlink(scratch_.Path("func").c_str()), 0);
  EXPECT_EQ(g_tapelist.Name(19999), "Label 29999");
  EXPECT_EQ(g_tapelist.Identifier(19999), "VoL0B3E01D29999");
  EXPECT_EQ(Range(0), std::make_pair(1, 9));
}

}  // namespace
