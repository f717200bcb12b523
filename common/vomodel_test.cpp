// vomodel_test.cpp - Model recognition, display names and model paths.

#include "vomodel.h"

#include <gtest/gtest.h>

#include <string>

// Row order decides, not the place in the name: "voprintconf_xj262mkt_240" gives xj240 because
// that row comes before the one for 262. The label format tool skips rows without bPaperTool, so
// 230 is passed over and 261 found. A key also counts inside longer digits, as 250 in "tool12503",
// and "/home/u240/voprintconf" matches only through the whole path.
TEST(VoModel, RecognisesTheFirstKeyInTableOrder) {
  struct Case {
    const char *program;
    VoTool tool;
    const char *code;  // null: refused
  } cases[] = {
      {"voprintconf_xj252mk", VO_TOOL_PRINTCONF, "xj252mk"},
      {"voprintconf_xj230", VO_TOOL_PRINTCONF, "xj230"},
      {"vopapertoollpr_xj230", VO_TOOL_PAPERTOOL, nullptr},
      {"voprintconf_xj262mkt_240", VO_TOOL_PRINTCONF, "xj240"},
      {"/home/u240/voprintconf", VO_TOOL_PRINTCONF, "xj240"},
      {"tool12503", VO_TOOL_PRINTCONF, "xj250"},
      {"vopapertoollpr_230_261", VO_TOOL_PAPERTOOL, "xj261k"},
      {"voprintconf", VO_TOOL_PRINTCONF, nullptr},
      {"", VO_TOOL_PAPERTOOL, nullptr},
  };
  for (const Case &c : cases) {
    const VoModel *model = VoFindModel(c.program, c.tool);
    if (c.code == nullptr) {
      EXPECT_EQ(model, nullptr) << c.program;
    } else {
      // A null row must end the test here, since the next check reads through it.
      ASSERT_NE(model, nullptr) << c.program;
      EXPECT_STREQ(model->pszCode, c.code) << c.program;
    }
  }
}

TEST(VoModel, DisplayNames) {
  EXPECT_STREQ(VoDisplayName("xj240"), "XJ240");
  EXPECT_STREQ(VoDisplayName("xj252mk"), "XJ-252MK");
  EXPECT_STREQ(VoDisplayName("xj262mkt"), "XJ-262MKT");
  // xj230 has a row but no display name, nosuch has no row; both give an empty string, not null.
  EXPECT_STREQ(VoDisplayName("xj230"), "");
  EXPECT_STREQ(VoDisplayName("nosuch"), "");
}

TEST(VoModel, PathsPutTheCodeInEveryPlace) {
  // The unit tests link the scratch install root "vo-root".
  struct Case {
    VoModelFile file;
    const char *path;
  } cases[] = {
      {VO_FILE_FUNC, "vo-root/xj262mkt/inf/voxj262mktfunc"},
      {VO_FILE_RC, "vo-root/xj262mkt/inf/voxj262mktrc"},
      {VO_FILE_PAPERINF, "vo-root/xj262mkt/inf/paperinfxj262mkt"},
      {VO_FILE_IMAGINGAREA, "vo-root/xj262mkt/inf/ImagingArea"},
      {VO_FILE_PAPERTOOLCUPS, "vo-root/xj262mkt/lpd/vopapertoolcups"},
      {VO_DIR_INF, "vo-root/xj262mkt/inf"},
  };
  for (const Case &c : cases) {
    char buf[1025];
    EXPECT_EQ(VoModelPath(c.file, "xj262mkt", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, c.path);
  }
}

TEST(VoModel, PathThatDoesNotFitIsRefusedAndCut) {
  const std::string exact = "vo-root/xj240/inf/voxj240func";
  char buf[64];
  // The path has 29 characters, so 30 bytes just hold it with its terminator.
  EXPECT_EQ(VoModelPath(VO_FILE_FUNC, "xj240", buf, exact.size() + 1), 0);
  EXPECT_EQ(buf, exact);
  // In 29 bytes the length 29 is no longer below the size, so the call fails and leaves the first
  // 28 characters.
  EXPECT_EQ(VoModelPath(VO_FILE_FUNC, "xj240", buf, exact.size()), -1);
  EXPECT_EQ(buf, exact.substr(0, exact.size() - 1));
}
