// funcfile_test.cpp - Loading function file texts into the table and list.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "customtape.h"
#include "voprintconf.h"

namespace {

class FuncFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VoResetSettings();
    clear_tapelist(&g_tapelist);
  }
  void TearDown() override { clear_tapelist(&g_tapelist); }

  void Load(std::string text) {
    std::FILE *fp = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(fp, nullptr);
    LoadFuncFile(fp, "func");
    std::fclose(fp);
  }
  // Command texts of the enabled items of a row, joined by ",".
  static std::string Enabled(int row) {
    std::string out;
    const ParamEntry &r = tblVoParams[row];
    for (int i = 0; i < r.nItemCount; ++i) {
      if (r.nEnable[i] == 1) out += (out.empty() ? "" : ",") + std::string(r.ppszCmdItem[i]);
    }
    return out;
  }
  static std::pair<int, int> Range(int row) { return {tblVoParams[row].nMin, tblVoParams[row].nMax}; }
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
      {"Copies={1~9}", {0, 0}},       // no quotation marks
      {"Copies={1,2,3}", {0, 0}},     // a list for a numeric key
      {"Copies={\"1~9}", {0, 0}},     // no closing quotation mark
      {"Copies=\"1~9\"", {0, 0}},     // no brace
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
  Load("Copies={\"1~5\"}\n"                      // before any header
       "[ Selection Item ]\n"                    // blanks removed: opens
       "Halftone={BINARY}\n"
       "# Halftone={DITHER}\n"
       "[selectionitem]\n"                       // closes
       "Halftone={ERROR}\n"
       "[SelectionItem]x\n"
       "Halftone={ERROR}\n"
       "[SelectionItem]\r\n"                      // the return stays: closed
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
  Load("VoL013E01D1A2B0/A\n"                    // before any header
       "[SelectionItem]\n"
       "VoL023E01D1A2B1/BB\n"                   // offered to the key test too
       "# VoL033E01D1A2B2/CCC\n"                // behind a comment
       "[CustomTape]\n"
       "VoL023E01D1A2B3/BB\n"                   // same name: the first wins
       "VoL013E01D1A2B0/Z\n"                    // same identifier
       "VoL21" "3E01D1A2B4/" "123456789012345678901234567890123\n"  // 33 bytes
       "VoL043E01D1A2B5:DDDD\n"                 // no "/"
       "VoL043E01D1A2B6/D D \n");
  ASSERT_EQ(g_tapelist.count, 4);
  const char *names[] = {"A", "BB", "CCC", "D D "};
  const char *ids[] = {"VoL013E01D1A2B0", "VoL023E01D1A2B1", "VoL033E01D1A2B2",
                       "VoL043E01D1A2B6"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_STREQ(g_tapelist.entries[k].name(), names[k]);
    EXPECT_STREQ(g_tapelist.entries[k].identifier, ids[k]);
  }
  EXPECT_EQ(Enabled(13), "");
}

TEST_F(FuncFileTest, LongLinesArriveInPieces) {
  // The 1023-byte first piece is no setting line; the second piece is.
  Load("[SelectionItem]\n" + std::string(1023, '#') + "Copies={\"1~9\"}\n");
  EXPECT_EQ(Range(0), std::make_pair(1, 9));
}

}  // namespace
