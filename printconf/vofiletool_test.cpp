// vofiletool_test.cpp - Parameter table operations, line procedures and the
// settings file loader.

#include "vofiletool.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "customtape.h"

namespace {

// The functions under test work on the global settings record and tape list, so both are put back
// to a known state before each test. The tape list is cleared again afterwards, so tapes added by
// one test do not outlive it.
class VoFileToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VoResetSettings();
    clear_tapelist(&g_tapelist);
  }
  void TearDown() override { clear_tapelist(&g_tapelist); }
  // Changes made through this row are seen by calls given g_rcInfo, as the tests below rely on.
  ParamEntry &Row(int i) { return tblVoParams[i]; }
};

// The match is exact: a different case, a trailing blank or an empty text finds no row.
TEST_F(VoFileToolTest, CommandSearch) {
  EXPECT_EQ(CommandSearch("-copy"), 0);
  EXPECT_EQ(CommandSearch("-media"), 13);
  EXPECT_EQ(CommandSearch("-Media"), -1);
  EXPECT_EQ(CommandSearch("-collate"), 14);
  EXPECT_EQ(CommandSearch("-copy "), -1);
  EXPECT_EQ(CommandSearch(""), -1);
}

// The value is copied before the key is looked up, so an unknown key still fills the buffer; only
// a line without "=" (-2) leaves it alone. "Copie=1" agrees with "Copies" over five characters but
// fails because the key does not end there, and the empty key of "=5" fails the same way.
TEST_F(VoFileToolTest, ParamSearchSplitsAtTheFirstEquals) {
  struct Case {
    const char *line;
    int row;
    const char *value;  // what the value buffer holds afterwards
  } cases[] = {
      {"MediaSize=a=b", 13, "a=b"},
      {"Bogus=1", -1, "1"},
      {"Copies", -2, "(unchanged)"},
      {"=5", -1, "5"},
      {"Copies=", 0, ""},
      {"Language=us", 1, "us"},
      {"Copie=1", -1, "1"},
  };
  for (const Case &c : cases) {
    char value[kLineBufferSize] = "(unchanged)";
    EXPECT_EQ(ParamSearch(c.line, value), c.row) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
}

TEST_F(VoFileToolTest, GetParamTypeByPosition) {
  // 0 is a selection row, 1 a numeric row and 2 the fixed Language row, which is neither numeric
  // nor selectable.
  const int kinds[kParamCount] = {1, 2, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < kParamCount; ++i) {
    EXPECT_EQ(GetParamType(i, &g_rcInfo), kinds[i]) << i;
    EXPECT_EQ(IsNumericRow(i), kinds[i] == PARAM_TYPE_NUMERIC) << i;
    EXPECT_EQ(IsSelectRow(i), kinds[i] == PARAM_TYPE_SELECT) << i;
  }
  EXPECT_EQ(GetParamType(15, &g_rcInfo), PARAM_TYPE_INVALID);
  EXPECT_EQ(GetParamType(-1, &g_rcInfo), PARAM_TYPE_INVALID);
}

TEST_F(VoFileToolTest, NullRecordStopsTheProcess) {
  // The pattern is looked for in the standard error of the dying process, where VO_ASSERT writes
  // its "vofiletool:" prefix before aborting.
  EXPECT_DEATH(GetParamType(0, nullptr), "vofiletool");
}

// Without a check the reading is cut to 16 signed bits: 65541 - 65536 = 5, and 99999 - 65536 =
// 34463, which wraps to -31073. With a check the range test comes before the store, so a refused
// value leaves the row at 77.
TEST_F(VoFileToolTest, SetNumericalParamReadsLikeStrtolAndChecksRange) {
  struct Case {
    std::int16_t min, max;
    const char *text;
    int check;
    int result;
    std::int16_t value;  // nValue afterwards (starts at 77)
  } cases[] = {
      {0, 0, "0", 1, 0, 0},        // a range never set admits only 0
      {0, 0, "abc", 1, 0, 0},      // no digits reads as 0
      {0, 0, "12abc", 1, -3, 77},  // reads as 12: refused, unchanged
      {1, 999, "5", 1, 0, 5},        {1, 999, "0", 1, -3, 77},   {1, 999, " +7x", 1, 0, 7},
      {-5, 5, "-5", 1, 0, -5},       {1, 255, "300", 0, 0, 300},  // no check, no range test
      {0, 0, "65541", 0, 0, 5},                                   // low 16 bits
      {0, 0, "99999", 0, 0, -31073},
  };
  for (const Case &c : cases) {
    Row(0).nMin = c.min;
    Row(0).nMax = c.max;
    Row(0).nValue = 77;
    EXPECT_EQ(SetNumericalParam(0, c.text, &g_rcInfo, c.check), c.result) << c.text;
    EXPECT_EQ(Row(0).nValue, c.value) << c.text;
  }
}

// The two failures differ in what they leave behind: an unknown text (-1) keeps the current
// selection, while a known but disabled item (-2) sets it to -1.
TEST_F(VoFileToolTest, SetSelectionParamUnderTheEnableFlags) {
  ParamEntry &media = Row(PARAM_ROW_MEDIASIZE);
  media.nSelected = 4;
  EXPECT_EQ(SetSelectionParam(13, "62x29", &g_rcInfo, 0), 0);  // not enabled, no check
  EXPECT_EQ(media.nSelected, 10);
  EXPECT_EQ(SetSelectionParam(13, "nosuch", &g_rcInfo, 1), -1);
  EXPECT_EQ(media.nSelected, 10);                               // kept
  EXPECT_EQ(SetIndicatedCmdParam(13, "29x90", &g_rcInfo), -2);  // not enabled
  EXPECT_EQ(media.nSelected, -1);                               // lost
  media.nEnable[4] = 1;
  EXPECT_EQ(SetIndicatedCmdParam(13, "29x90", &g_rcInfo), 0);
  EXPECT_EQ(media.nSelected, 4);
  EXPECT_EQ(SetSelectionParam(0, "1", &g_rcInfo, 0), -1);  // a row without items
}

TEST_F(VoFileToolTest, GetParamItemValue) {
  char buf[64];
  Row(8).nSelected = 0;  // Halftone: "Error Diffusion", 15 characters
  // 15 characters and the terminator take 16 bytes, and one more must stay free, so 17 is the
  // smallest size that works. A refusal leaves the buffer as it was.
  EXPECT_EQ(GetParamItemValue(8, &g_rcInfo, buf, 17), 0);
  EXPECT_STREQ(buf, "Error Diffusion");
  std::strcpy(buf, "kept");
  EXPECT_EQ(GetParamItemValue(8, &g_rcInfo, buf, 16), -1);
  EXPECT_STREQ(buf, "kept");

  EXPECT_EQ(GetParamItemValue(1, &g_rcInfo, buf, sizeof buf), 0);  // Language
  EXPECT_STREQ(buf, "LANG_USA");

  Row(0).nMin = 1;
  Row(0).nMax = 999;
  Row(0).nValue = 120;
  // The same rule for a number: "120" needs 4 bytes plus the free one.
  EXPECT_EQ(GetParamItemValue(0, &g_rcInfo, buf, 5), 0);
  EXPECT_STREQ(buf, "120");
  EXPECT_EQ(GetParamItemValue(0, &g_rcInfo, buf, 4), -1);
  // A value outside the row's own range has no text, even with ample room.
  Row(0).nValue = 1000;
  EXPECT_EQ(GetParamItemValue(0, &g_rcInfo, buf, sizeof buf), -1);
  Row(8).nSelected = -1;
  EXPECT_EQ(GetParamItemValue(8, &g_rcInfo, buf, sizeof buf), -1);
  EXPECT_EQ(GetParamItemValue(15, &g_rcInfo, buf, sizeof buf), -1);
}

TEST_F(VoFileToolTest, GetParamInnerValue) {
  Row(8).nSelected = 2;
  EXPECT_EQ(GetParamInnerValue(8, &g_rcInfo), 2);
  Row(13).nSelected = 38;
  EXPECT_EQ(GetParamInnerValue(13, &g_rcInfo), 38);
  Row(13).nSelected = -1;
  EXPECT_EQ(GetParamInnerValue(13, &g_rcInfo), -1);
  // Numeric values are returned as unsigned 16 bits, so -2 becomes 65534 and a negative setting
  // cannot be confused with the error result -1.
  Row(6).nValue = -2;
  EXPECT_EQ(GetParamInnerValue(6, &g_rcInfo), 65534);
  // The inner value comes from the item's own table and need not equal its position: item 1 gives
  // 2.
  Row(1).nSelected = 1;  // Language "canada"
  EXPECT_EQ(GetParamInnerValue(1, &g_rcInfo), 2);
  EXPECT_EQ(GetParamInnerValue(15, &g_rcInfo), -1);
}

// Numeric items may be ranges, and reversed bounds are swapped, so "10~1" admits 5. An open range
// such as "7~" counts as the single number 7. For the other kinds the item text must match in
// full, and "{}" holds one empty item.
TEST_F(VoFileToolTest, IsItemHit) {
  struct Case {
    int kind;
    const char *value;
    const char *list;
    int hit;
  } cases[] = {
      {0, "29x90", "{17x54,29x90}", 1},
      {0, "29x9", "{17x54,29x90}", 0},
      {0, "", "{}", 1},
      {0, "a", "}{a}", 0},  // "{" must come before "}"
      {0, "a", "{a", 0},
      {2, "us", "{us,canada}", 1},
      {1, "5", "{10~1}", 1},
      {1, "5", "{1,7~}", 0},
      {1, "7", "{1,7~}", 1},
      {1, "20", "{1~10,20}", 1},
      {1, "-3", "{-5~-1}", 1},
      {1, "11", "{1~10,20}", 0},
      {0, "b}c", "{a,b}c,d}", 1},  // a "," after the "}" runs the item past it
      {3, "a", "{a}", 0},
  };
  for (const Case &c : cases) {
    // A numeric search overwrites "," and "~" in the list with terminators, so each case needs its
    // own writable copy.
    std::string list = c.list;
    EXPECT_EQ(IsItemHit(c.kind, c.value, list.data()), c.hit) << c.value << " in " << c.list;
  }
  EXPECT_EQ(IsItemHit(0, nullptr, nullptr), 0);
}

TEST_F(VoFileToolTest, EraseSpaceAndReadLine) {
  // Only blanks and tabs go, also inside quotes; the carriage return stays.
  char text[64] = " Copies \t= {\"1 ~ 9\"}\r";
  EXPECT_EQ(EraseSpace(text), text);
  EXPECT_STREQ(text, "Copies={\"1~9\"}\r");

  // A line longer than the buffer arrives in pieces.
  std::string data = std::string(1030, 'a') + "\nshort\n";
  // The 1030 letters come back as 1023, which fill the buffer beside the terminator, and then the
  // remaining 7.
  std::FILE *fp = fmemopen(data.data(), data.size(), "r");
  ASSERT_NE(fp, nullptr);
  char line[kLineBufferSize];
  ASSERT_NE(ReadLine(line, sizeof line, fp), nullptr);
  EXPECT_EQ(std::strlen(line), 1023U);
  ASSERT_NE(ReadLine(line, sizeof line, fp), nullptr);
  EXPECT_STREQ(line, "aaaaaaa");
  ASSERT_NE(ReadLine(line, sizeof line, fp), nullptr);
  EXPECT_STREQ(line, "short");
  EXPECT_EQ(ReadLine(line, sizeof line, fp), nullptr);
  std::fclose(fp);
}

// Loads a settings file text; returns the loader's result.
class LoadRcTest : public VoFileToolTest {
 protected:
  // Does not reset the settings, so a test that loads twice must call VoResetSettings() in
  // between.
  int Load(const std::string &text) {
    char path[] = "/tmp/vo-rc-XXXXXX";
    int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    // A preset name shows whether the loader replaced it or left it alone.
    std::snprintf(g_rcInfo.szName, sizeof g_rcInfo.szName, "xj252mk");
    ::testing::internal::CaptureStderr();
    int result = LoadRcFile(path, &g_rcInfo);
    err_ = ::testing::internal::GetCapturedStderr();
    ::unlink(path);
    return result;
  }
  std::string err_;
};

// Blanks are erased before the header is examined, so "[ my shelf ]" names "myshelf", and the
// closing bracket may be missing. A name of 31 characters fits and one of 32 is refused. A line
// holding only a carriage return is not empty, so before the header it is an error. A second
// header fails but leaves the first name in place.
TEST_F(LoadRcTest, HeaderRules) {
  const char kInvalid[] = "Error: invalid printer name at rc-file !!\n";
  struct Case {
    const char *text;
    int result;
    const char *name;
  } cases[] = {
      {"", 0, "xj252mk"},
      {"# only a comment\n\n  \t\n", 0, "xj252mk"},
      {"[shelf]\n", 0, "shelf"},
      {"[ my shelf ]\n", 0, "myshelf"},
      {"[abc\n", 0, "abc"},
      {"[abc]tail\n", 0, "abc"},
      {"[1234567890123456789012345678901]\n", 0, "1234567890123456789012345678901"},
      {"[12345678901234567890123456789012]\n", 5, "xj252mk"},
      {"[\n", 5, "xj252mk"},
      {"[]\n", 5, "xj252mk"},
      {"Copies=3\n[shelf]\n", 5, "xj252mk"},
      {"[a]\n[b]\n", 5, "a"},
      {"\r\n[shelf]\n", 5, "xj252mk"},
  };
  for (const Case &c : cases) {
    VoResetSettings();
    EXPECT_EQ(Load(c.text), c.result) << c.text;
    EXPECT_STREQ(g_rcInfo.szName, c.name) << c.text;
    EXPECT_EQ(err_, c.result == 5 ? kInvalid : "") << c.text;
  }
}

// The loader passes no check flag, so values outside a model's range and disabled items are
// accepted here. Unknown keys, unknown items and lines without "=" are skipped without failing the
// load.
TEST_F(LoadRcTest, ValuesAreTakenWithoutModelChecks) {
  ASSERT_EQ(Load("[shelf]\n"
                 "Copies = 300\n"
                 "Brightness=3x\n"
                 "Contrast=\n"
                 "Feed=99999\n"
                 "Halftone=DITHER\n"
                 "Halftone=dither\n"
                 "MirrorPrinting=ON\r\n"
                 "Language=canada\n"
                 "Bogus=1\n"
                 "NoEquals\n"
                 "MediaSize=29x90\n"),
            0);
  EXPECT_EQ(Row(0).nValue, 300);
  EXPECT_EQ(Row(6).nValue, 3);
  EXPECT_EQ(Row(7).nValue, 0);
  EXPECT_EQ(Row(12).nValue, -31073);
  EXPECT_EQ(Row(8).nSelected, 2);   // the lower-case line is ignored
  EXPECT_EQ(Row(9).nSelected, 0);   // "ON\r" is no item
  EXPECT_EQ(Row(1).nSelected, 0);   // Language is never read
  EXPECT_EQ(Row(13).nSelected, 4);  // not enabled, taken all the same
}

// A custom text sets the selection to -1, and a later standard size sets it to an item again. In
// the second load that valid selection is what counts, since ResolveCustomMedia() looks at the
// custom text only when the selection is -1.
TEST_F(LoadRcTest, LastMediaLineDecides) {
  ASSERT_EQ(Load("[s]\nMediaSize=62x29\nMediaSize=VoL0B3E06471A2B\n"), 0);
  EXPECT_EQ(Row(13).nSelected, -1);
  EXPECT_STREQ(g_rcInfo.szCustomMedia, "VoL0B3E06471A2B");
  VoResetSettings();
  ASSERT_EQ(Load("[s]\nMediaSize=VoL0B3E06471A2B\nMediaSize=62x29\n"), 0);
  EXPECT_EQ(Row(13).nSelected, 10);
}

TEST_F(LoadRcTest, OverlongMediaValueStaysInsideItsField) {
  std::string value(900, 'v');
  ASSERT_EQ(Load("[s]\nMediaSize=" + value + "\n"), 0);
  EXPECT_EQ(std::strlen(g_rcInfo.szCustomMedia), kCustomMediaSize - 1);
  // The tape list is empty here, so the cut text matches nothing and the fallback item is
  // selected.
  ResolveCustomMedia();
  EXPECT_EQ(Row(13).nSelected, kFallbackMediaItem);
}

TEST_F(LoadRcTest, MissingFileIsError1) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadRcFile("/nonexistent/dir/rc", &g_rcInfo), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: /nonexistent/dir/rc :cannot open file !!\n");
}

// When a tape matches, MediaSize stays at -1 and the tape's position is the selection; otherwise
// MediaSize becomes the fallback item, 10.
TEST_F(VoFileToolTest, ResolveCustomMediaMatchesIdentifiersOnly) {
  add_tape(&g_tapelist, "Shelf", "VoL053E01D1A2B3");
  add_tape(&g_tapelist, "Box", "VoL033E0641A2B4");
  struct Case {
    int selectedBefore;
    const char *custom;
    int tape;   // g_tapelist.selected afterwards
    int media;  // MediaSize nSelected afterwards
  } cases[] = {
      {-1, "VoL033E0641A2B4", 1, -1},
      {-1, "Box", -1, 10},              // a name is no identifier
      {-1, "VoL999999999999", -1, 10},  // a format that is gone
      {4, "VoL033E0641A2B4", -1, 4},    // a standard media stands
  };
  for (const Case &c : cases) {
    Row(13).nSelected = static_cast<std::int16_t>(c.selectedBefore);
    std::snprintf(g_rcInfo.szCustomMedia, sizeof g_rcInfo.szCustomMedia, "%s", c.custom);
    // A stale position shows that the tape selection is cleared even when a standard media makes
    // the function return early.
    g_tapelist.selected = 7;
    ResolveCustomMedia();
    EXPECT_EQ(g_tapelist.selected, c.tape) << c.custom;
    EXPECT_EQ(Row(13).nSelected, c.media) << c.custom;
  }
}

}  // namespace
