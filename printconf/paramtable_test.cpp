// paramtable_test.cpp - The parameter table operations.

#include "paramtable.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "customtape.h"
#include "settings_fixture.h"

namespace {

using ParamTableTest = SettingsTest;

// The match covers the whole option and respects case, so a capital letter or a trailing blank
// makes it fail. The empty text must fail too, although one row (Language) has no option at all.
TEST_F(ParamTableTest, CommandSearch) {
  EXPECT_EQ(CommandSearch("-copy"), 0);
  EXPECT_EQ(CommandSearch("-media"), 13);
  EXPECT_EQ(CommandSearch("-Media"), -1);
  EXPECT_EQ(CommandSearch("-collate"), 14);
  EXPECT_EQ(CommandSearch("-copy "), -1);
  EXPECT_EQ(CommandSearch(""), -1);
}

// The cases separate three outcomes: a known key, an unknown key whose value is still copied out,
// and a line without "=" that leaves the buffer alone. "Copie" shows that a key's prefix names no
// row.
TEST_F(ParamTableTest, ParamSearchSplitsAtTheFirstEquals) {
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
    // The marker is set afresh for each case, so "Copies=" (buffer emptied) can be told from
    // "Copies" (buffer not written).
    char value[kLineBufferSize] = "(unchanged)";
    EXPECT_EQ(ParamSearch(c.line, value), c.row) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
}

// The kinds of the rows show in how a settings file is read (rcfile_test.cpp).
TEST_F(ParamTableTest, GetParamTypeOutsideTheTableIsInvalid) {
  // The loader hands the result of ParamSearch() to GetParamType() without testing it, so an index
  // outside the table has to give the invalid kind instead of reading past the rows.
  EXPECT_EQ(GetParamType(kParamCount, &g_rcInfo), PARAM_TYPE_INVALID);
  EXPECT_EQ(GetParamType(-1, &g_rcInfo), PARAM_TYPE_INVALID);
}

// EXPECT_DEATH runs the call in a child process and passes only if that process dies with
// "paramtable" in its error output.
TEST_F(ParamTableTest, NullRecordStopsTheProcess) {
  EXPECT_DEATH(GetParamType(0, nullptr), "paramtable");
}

TEST_F(ParamTableTest, SetNumericalParamReadsLikeStrtolAndChecksRange) {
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
    // No case expects 77 except a refused one, so a stray write shows.
    Row(0).nValue = 77;
    EXPECT_EQ(SetNumericalParam(0, c.text, &g_rcInfo, c.check), c.result) << c.text;
    EXPECT_EQ(Row(0).nValue, c.value) << c.text;
  }
}

// The steps build on each other: the two failures differ in what they leave behind, -1 keeping the
// earlier selection and -2 dropping it.
TEST_F(ParamTableTest, SetSelectionParamUnderTheEnableFlags) {
  ParamEntry &media = Row(PARAM_ROW_MEDIASIZE);
  media.nSelected = 4;
  EXPECT_EQ(SetSelectionParam(13, "62x29", &g_rcInfo, 0), 0);  // not enabled, no check
  EXPECT_EQ(media.nSelected, 10);
  EXPECT_EQ(SetSelectionParam(13, "nosuch", &g_rcInfo, 1), -1);
  EXPECT_EQ(media.nSelected, 10);                               // kept
  EXPECT_EQ(SetIndicatedCmdParam(13, "29x90", &g_rcInfo), -2);  // not enabled
  EXPECT_EQ(media.nSelected, -1);                               // lost
  // Enabling this one item is the only change before the same call is repeated, so the flag alone
  // turns -2 into 0.
  media.nEnable[4] = 1;
  EXPECT_EQ(SetIndicatedCmdParam(13, "29x90", &g_rcInfo), 0);
  EXPECT_EQ(media.nSelected, 4);
  EXPECT_EQ(SetSelectionParam(0, "1", &g_rcInfo, 0), -1);  // a row without items
}

TEST_F(ParamTableTest, GetParamItemValue) {
  char buf[64];
  // The size limit is one byte stricter than the text and its terminator need: 15 characters are
  // refused at size 16, since 15 >= 16 - 1, and pass at 17.
  Row(8).nSelected = 0;  // Halftone: "Error Diffusion", 15 characters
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
  EXPECT_EQ(GetParamItemValue(0, &g_rcInfo, buf, 5), 0);
  EXPECT_STREQ(buf, "120");
  EXPECT_EQ(GetParamItemValue(0, &g_rcInfo, buf, 4), -1);
  // The range is tested again on reading: 1000 lies above nMax 999 and gives -1 even with ample
  // room. A number stored without a check can therefore fail here.
  Row(0).nValue = 1000;
  EXPECT_EQ(GetParamItemValue(0, &g_rcInfo, buf, sizeof buf), -1);
  Row(8).nSelected = -1;
  EXPECT_EQ(GetParamItemValue(8, &g_rcInfo, buf, sizeof buf), -1);
  EXPECT_EQ(GetParamItemValue(15, &g_rcInfo, buf, sizeof buf), -1);
}

TEST_F(ParamTableTest, GetParamInnerValue) {
  Row(8).nSelected = 2;
  EXPECT_EQ(GetParamInnerValue(8, &g_rcInfo), 2);
  Row(13).nSelected = 38;
  EXPECT_EQ(GetParamInnerValue(13, &g_rcInfo), 38);
  Row(13).nSelected = -1;
  EXPECT_EQ(GetParamInnerValue(13, &g_rcInfo), -1);
  // A numeric value comes back as unsigned 16 bits, -2 as 65536 - 2 = 65534, so a negative setting
  // is not mistaken for the -1 of a failure.
  Row(6).nValue = -2;
  EXPECT_EQ(GetParamInnerValue(6, &g_rcInfo), 65534);
  // Item 1 gives 2 here, so an inner value is not simply the item's index.
  Row(1).nSelected = 1;  // Language "canada"
  EXPECT_EQ(GetParamInnerValue(1, &g_rcInfo), 2);
  EXPECT_EQ(GetParamInnerValue(15, &g_rcInfo), -1);
}

// In kind 1 the bounds of a range may stand in either order, so {10~1} admits 5. A range without
// an end is not read as ending at 0: {1,7~} would then admit 5 as well. An empty list still holds
// one item, the empty text.
TEST_F(ParamTableTest, IsItemHit) {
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
    // IsItemHit() cuts the list text in place, so each case works on a writable copy; the literal
    // itself must not be written to and is still needed for the failure message.
    std::string list = c.list;
    EXPECT_EQ(IsItemHit(c.kind, c.value, list.data()), c.hit) << c.value << " in " << c.list;
  }
  EXPECT_EQ(IsItemHit(0, nullptr, nullptr), 0);
}

}  // namespace
