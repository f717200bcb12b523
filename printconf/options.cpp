// options.cpp - Applying the command line's option/value pairs.
//
// Every value must lie within what the function file allows. The first
// refused pair ends the run with its code; nothing is written then.

#include "options.h"

#include <cstdio>
#include <cstring>

#include "customtape.h"
#include "debugtool.h"
#include "paramtable.h"
#include "text_copy.h"
#include "voerror.h"
#include "vomodel.h"

namespace {

// The option that names another settings file.
constexpr char kRcFileOption[] = "-rcfile";

// Setter result (-3, -2, -1) + 3 -> error code.
const int tblResultCodes[] = {VO_ERR_OUT_OF_SETTING_RANGE, VO_ERR_PROHIBITED_ITEM,
                              VO_ERR_INVALID_OPTION};

// 'RefusePair()' - Report a refused pair with the subject "option value".
int RefusePair(int nCode, const char *pszOption, const char *pszValue) {
  char subject[kErrorSubjectSize];
  std::snprintf(subject, sizeof subject, "%s %s", pszOption, pszValue);
  return VoError(nCode, subject);
}

}  // namespace

int SettingsFilePath(const char *pszModelCode, int argc, char **argv, char *pszPath,
                     std::size_t nSize) {
  int fits = VoModelPath(VO_FILE_RC, pszModelCode, pszPath, nSize);
  for (int p = 1; p + 1 < argc; p += 2) {
    if (std::strcmp(argv[p], kRcFileOption) == 0)
      fits = VoCopyText(pszPath, nSize, argv[p + 1], std::strlen(argv[p + 1])) ? 0 : -1;
  }
  return fits == 0 ? 0 : VoError(VO_ERR_OPEN_FILE, pszPath);
}

int ApplyCommandParameters(int argc, char **argv) {
  for (int j = 3; j + 1 < argc; j += 2) {
    const char *option = argv[j];
    const char *value = argv[j + 1];

    // The settings file path was taken by SettingsFilePath() already.
    if (std::strcmp(option, kRcFileOption) == 0) continue;

    int row = CommandSearch(option);
    if (row < 0 || row >= kParamCount) {
      VO_TRACE("ApplyCommandParameters: index(%d) nRet(%d)\n", row, -1);
      return RefusePair(VO_ERR_INVALID_OPTION, option, value);
    }

    int result = -1;
    const int kind = GetParamType(row, &g_rcInfo);
    if (kind == PARAM_TYPE_NUMERIC) {
      result = SetNumericalParam(row, value, &g_rcInfo, 1);
    } else if (kind == PARAM_TYPE_SELECT) {
      result = SetIndicatedCmdParam(row, value, &g_rcInfo);
      if (row == PARAM_ROW_MEDIASIZE) {
        if (result == -1) {
          // No standard media of that name: a custom label, chosen by name.
          int k = FindLabel(&g_tapelist, value, LabelKey::kName);
          VO_TRACE("ApplyCommandParameters: index(%d) nRet(%d)\n", row, k >= 0 ? 0 : -1);
          if (k < 0) return RefusePair(VO_ERR_INVALID_OPTION, option, value);
          g_tapelist.selected = k;
          continue;
        }
        g_tapelist.selected = -1;
      }
    }

    VO_TRACE("ApplyCommandParameters: index(%d) nRet(%d)\n", row, result);
    if (result == 0) continue;
    int code =
        (result >= -3 && result <= -1) ? tblResultCodes[result + 3] : VO_ERR_INVALID_OPTION;
    return RefusePair(code, option, value);
  }
  return 0;
}
