// rcfile_test.cpp - The settings file loader and the custom media resolution.

#include "rcfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "customtape.h"
#include "settings_fixture.h"

namespace {

using RcFileTest = SettingsTest;

// Loads a settings file text; returns the loader's result.
class LoadRcTest : public RcFileTest {
 protected:
  // The text goes through a real temporary file because the loader takes a path. Nothing is reset
  // here, so a test that loads twice calls VoResetSettings() in between, or values from the first
  // load would remain.
  int Load(const std::string &text) {
    char path[] = "/tmp/vo-rc-XXXXXX";
    int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    // A known name is put in first, so a test can see whether the loader replaced it or left it
    // alone.
    std::snprintf(g_rcInfo.szName, sizeof g_rcInfo.szName, "xj252mk");
    ::testing::internal::CaptureStderr();
    int result = LoadRcFile(path, &g_rcInfo);
    err_ = ::testing::internal::GetCapturedStderr();
    ::unlink(path);
    return result;
  }
  std::string err_;
};

// Blanks are erased before the header is examined, which turns "[ my shelf ]" into "myshelf", and
// a missing "]" lets the name run to the line's end. 31 characters fit the name field with its
// terminator, 32 do not. A carriage return is not erased, so "\r\n" counts as a setting ahead of
// the header and is refused. After a second header the first name stays.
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

// A line that cannot be used is passed over and the load still returns 0: an unknown key and a
// line without "=" both get the invalid kind. For a repeated key the last usable line counts, and
// "Copies = 300" works because its blanks are erased first.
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

// Each row is read as its kind says: a row with items and an option takes
// an item's command text, a row without items a number, and the fixed row
// (items, no option) no file line at all.
TEST_F(LoadRcTest, EachRowIsReadAsItsKind) {
  std::string text = "[shelf]\n";
  for (int i = 0; i < kParamCount; ++i) {
    ParamEntry &row = Row(i);
    // Starting from no selection makes a row whose line was ignored visible as -1, which is what
    // the fixed row must show although its line names one of its own items.
    row.nSelected = -1;
    text += std::string(row.pszParam) + "=" +
            (row.nItemCount > 0 ? row.ppszCmdItem[row.nItemCount - 1] : "7") + "\n";
  }
  ASSERT_EQ(Load(text), 0);
  for (int i = 0; i < kParamCount; ++i) {
    const ParamEntry &row = Row(i);
    SCOPED_TRACE(row.pszParam);
    if (row.nItemCount == 0) {
      EXPECT_EQ(row.nValue, 7);
    } else if (row.pszCommand != nullptr) {
      EXPECT_EQ(row.nSelected, row.nItemCount - 1);
    } else {
      EXPECT_EQ(row.nSelected, -1);
    }
  }
}

// The loader itself sets nSelected to -1 for an unknown media text, since SetSelectionParam()
// would keep the 62x29 of the line before. In the opposite order the standard media wins, because
// ResolveCustomMedia() ignores the custom text unless nSelected is -1.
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
  // The label list is empty here, so the cut text matches nothing and the fallback media is
  // chosen.
  ResolveCustomMedia();
  EXPECT_EQ(Row(13).nSelected, kFallbackMediaItem);
}

// LoadRcFile() is called directly because Load() creates the file that it reads.
TEST_F(LoadRcTest, MissingFileIsError1) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadRcFile("/nonexistent/dir/rc", &g_rcInfo), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: /nonexistent/dir/rc :cannot open file !!\n");
}

// After the call exactly one of the two choices is set: either a label index with nSelected at -1,
// or a standard media with the label index at -1. SaveRcFile() relies on this, as it writes the
// label's identifier whenever a label is selected.
TEST_F(RcFileTest, ResolveCustomMediaMatchesIdentifiersOnly) {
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
    // The stale index 7 lies outside the two labels, so each case shows that the old choice is
    // cleared, even where a standard media makes the function return early.
    g_tapelist.selected = 7;
    ResolveCustomMedia();
    EXPECT_EQ(g_tapelist.selected, c.tape) << c.custom;
    EXPECT_EQ(Row(13).nSelected, c.media) << c.custom;
  }
}

}  // namespace
