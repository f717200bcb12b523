// voresource.cpp - The parameter table's data: the fifteen rows of
// tblVoParams, their item tables, and the settings record g_rcInfo.

#include "voparams.h"

#include <cstring>

namespace {

// Language: a fixed selection that no file line or option sets.
const char *const tblPrmItem_Language[] = {"LANG_USA", "LANG_CANADA", "LANG_OTHER"};
const char *const tblCmdItem_Language[] = {"us", "canada", "other"};
const std::uint16_t tblInnerVal_Language[] = {1, 2, 0};

const char *const tblItem_XJ_CutAtEnd[] = {"OFF", "ON"};
const std::uint16_t tblInnerVal_XJ_CutAtEnd[] = {0, 1};

const char *const tblItem_XJ_Trimtape[] = {"OFF", "ON"};
const std::uint16_t tblInnerVal_XJ_Trimtape[] = {0, 1};

const char *const tblPrmItem_XJ_Compress[] = {"Immediately after starting to receive data.",
                                              "After one page of data is received"};
const char *const tblCmdItem_XJ_Compress[] = {"OFF", "ON"};
const std::uint16_t tblInnerVal_XJ_Compress[] = {0, 1};

const char *const tblPrmItem_XJ_Halftone[] = {"Error Diffusion", "Binary", "Dither"};
const char *const tblCmdItem_XJ_Halftone[] = {"ERROR", "BINARY", "DITHER"};
const std::uint16_t tblInnerVal_XJ_Halftone[] = {0, 1, 2};

const char *const tblItem_XJ_MirrorPrinting[] = {"OFF", "ON"};
const std::uint16_t tblInnerVal_XJ_MirrorPrinting[] = {0, 1};

const char *const tblPrmItem_XJ_Quality[] = {"Give priority to print speed",
                                             "Give priority to print quality"};
const char *const tblCmdItem_XJ_Quality[] = {"SPEED", "QUALITY"};
const std::uint16_t tblInnerVal_XJ_Quality[] = {0, 1};

const char *const tblPrmItem_XJ_Resolution[] = {"Normal(300 x 300 dpi)"};
const char *const tblCmdItem_XJ_Resolution[] = {"300"};
const std::uint16_t tblInnerVal_XJ_Resolution[] = {0};

// MediaSize: the standard media; the inner value of each item is its index.
const char *const tblCmdItem_XJ_MediaSize[] = {
    "17x54", "17x87",  "23x23", "29x42", "29x90", "38x90", "39x48", "52x29", "54x29", "60x86",
    "62x29", "62x100", "12Dia", "24Dia", "58Dia", "12X1",  "29X1",  "38X1",  "50X1",  "54X1",
    "62X1",  "12X2",   "29X2",  "38X2",  "50X2",  "54X2",  "62X2",  "12X3",  "29X3",  "38X3",
    "50X3",  "54X3",   "62X3",  "12X4",  "29X4",  "38X4",  "50X4",  "54X4",  "62X4",
};
const char *const tblPrmItem_XJ_MediaSize[] = {
    "17mmx54mm", "17mmx87mm", "23mmx23mm", "29mmx42mm", "29mmx90mm",  "38mmx90mm", "39mmx48mm",
    "52mmx29mm", "54mmx29mm", "60mmx86mm", "62mmx29mm", "62mmx100mm", "12mmDia",   "24mmDia",
    "58mmDia",   "12mm",      "29mm",      "38mm",      "50mm",       "54mm",      "62mm",
    "12mmx2",    "29mmx2",    "38mmx2",    "50mmx2",    "54mmx2",     "62mmx2",    "12mmx3",
    "29mmx3",    "38mmx3",    "50mmx3",    "54mmx3",    "62mmx3",     "12mmx4",    "29mmx4",
    "38mmx4",    "50mmx4",    "54mmx4",    "62mmx4",
};
const std::uint16_t tblInnerVal_XJ_MediaSize[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38};

const char *const tblItem_XJ_Collate[] = {"OFF", "ON"};
const std::uint16_t tblInnerVal_XJ_Collate[] = {0, 1};

template <typename T, std::size_t N>
constexpr std::int16_t Count(const T (&)[N]) {
  static_assert(N <= kMaxParamItems, "a row has at most 40 items");
  return static_cast<std::int16_t>(N);
}

}  // namespace

// The four item fields of a row (nItemCount, ppszPrmItem, ppszCmdItem,
// pnInnerVal) from its item tables above: VO_ITEMS where the items have
// display texts of their own, VO_SAME_TEXT where the display texts are the
// command texts, VO_NO_ITEMS for a numeric row.
#define VO_ITEMS(name) \
  Count(tblCmdItem_##name), tblPrmItem_##name, tblCmdItem_##name, tblInnerVal_##name
#define VO_SAME_TEXT(name) \
  Count(tblItem_##name), tblItem_##name, tblItem_##name, tblInnerVal_##name
#define VO_NO_ITEMS 0, nullptr, nullptr, nullptr

// clang-format off
ParamEntry tblVoParams[kParamCount] = {
  // nIndex, pszParam, pszCommand, the four item fields, nEnable, nMax, nMin, nValue, nSelected
  {0,  "Copies",         "-copy",     VO_NO_ITEMS,                     {},        0, 0, 1, -1},
  {1,  "Language",       nullptr,     VO_ITEMS(Language),              {1, 1, 1}, 0, 0, 0,  0},
  {2,  "CutLabel",       "-cutlabel", VO_NO_ITEMS,                     {},        0, 0, 0,  0},
  {3,  "CutAtEnd",       "-cutend",   VO_SAME_TEXT(XJ_CutAtEnd),       {},        0, 0, 0,  0},
  {4,  "Trimtape",       "-trimtape", VO_SAME_TEXT(XJ_Trimtape),       {},        0, 0, 0,  0},
  {5,  "Compress",       "-compress", VO_ITEMS(XJ_Compress),           {},        0, 0, 0,  0},
  {6,  "Brightness",     "-brit",     VO_NO_ITEMS,                     {},        0, 0, 0,  0},
  {7,  "Contrast",       "-cont",     VO_NO_ITEMS,                     {},        0, 0, 0,  0},
  {8,  "Halftone",       "-half",     VO_ITEMS(XJ_Halftone),           {},        0, 0, 0,  0},
  {9,  "MirrorPrinting", "-mirro",    VO_SAME_TEXT(XJ_MirrorPrinting), {},        0, 0, 0,  0},
  {10, "Quality",        "-quality",  VO_ITEMS(XJ_Quality),            {},        0, 0, 0,  0},
  {11, "Resolution",     "-reso",     VO_ITEMS(XJ_Resolution),         {},        0, 0, 0,  0},
  {12, "Feed",           "-feed",     VO_NO_ITEMS,                     {},        0, 0, 0,  0},
  {13, "MediaSize",      "-media",    VO_ITEMS(XJ_MediaSize),          {},        0, 0, 0,  0},
  {14, "Collate",        "-collate",  VO_SAME_TEXT(XJ_Collate),        {},        0, 0, 0,  0},
};
// clang-format on

#undef VO_ITEMS
#undef VO_SAME_TEXT
#undef VO_NO_ITEMS

RcInfo g_rcInfo = {"", kParamCount, tblVoParams, ""};

namespace {

// The table as it stood at process start, for VoResetSettings(). The table
// above is constant-initialised, so this copy sees its initial contents.
struct InitialParams {
  ParamEntry rows[kParamCount];
  InitialParams() { std::memcpy(rows, tblVoParams, sizeof rows); }
};
const InitialParams s_initialParams;

}  // namespace

void VoResetSettings() {
  std::memcpy(tblVoParams, s_initialParams.rows, sizeof tblVoParams);
  g_rcInfo = RcInfo{"", kParamCount, tblVoParams, ""};
}
