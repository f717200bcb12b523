// rcfile.cpp - The settings file: its load, the resolution of a custom
// media it names, and its save.
//
// The settings file is rewritten through a ".old" backup: the backup is made
// as a second name of the current file, the new content is written to an
// atomic file beside it and committed over the file in one step before the
// backup is removed. The file under its own name therefore always holds
// either the old or the new complete settings.
//
// The new copy has one fixed hidden name per settings file, so that one left
// behind by a killed run is removed by the next save instead of piling up,
// and a length that does not depend on the settings file's name, so that
// every name whose ".old" name fits the file system can be saved.

#include "rcfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "customtape.h"
#include "file_read.h"
#include "file_util.h"
#include "line_piece.h"
#include "paramtable.h"
#include "text_copy.h"
#include "voerror.h"
#include "vomodel.h"

int LoadRcFile(const char *pszPath, RcInfo *pRcInfo) {
  // A failed read is no end of file: the lines after it would never be seen.
  FileText file;
  if (VoReadWholePath(pszPath, &file) != 0) return VoError(VO_ERR_OPEN_FILE, pszPath);
  PieceCutter lines(file.bytes.get(), file.size);

  bool headerSeen = false;
  char line[kLineBufferSize];
  char value[kValueBufferSize];
  while (ReadLine(line, sizeof line, &lines) != nullptr) {
    EraseSpace(line);
    if (line[0] == '\0' || line[0] == '#') continue;

    if (line[0] == '[') {
      // One header per file, naming a section of 1 to 31 characters.
      const char *name = line + 1;
      std::size_t nameLength = std::strcspn(name, "]");
      if (headerSeen || nameLength == 0 || nameLength >= sizeof pRcInfo->szName)
        return VoError(VO_ERR_INVALID_PRINTER, nullptr);
      VoCopyText(pRcInfo->szName, sizeof pRcInfo->szName, name, nameLength);
      headerSeen = true;
      continue;
    }
    if (!headerSeen) return VoError(VO_ERR_INVALID_PRINTER, nullptr);

    int index = ParamSearch(line, value);
    const int kind = GetParamType(index, pRcInfo);
    if (kind == PARAM_TYPE_NUMERIC) {
      SetNumericalParam(index, value, pRcInfo, 0);
    } else if (kind == PARAM_TYPE_SELECT) {
      if (SetSelectionParam(index, value, pRcInfo, 0) == -1 && index == PARAM_ROW_MEDIASIZE) {
        // No standard media: keep the text for ResolveCustomMedia(). A value
        // too long for the field is cut; it can name no identifier anyway.
        pRcInfo->pParams[index].nSelected = -1;
        VoCopyText(pRcInfo->szCustomMedia, sizeof pRcInfo->szCustomMedia, value,
                   std::strlen(value));
      }
    }
  }
  return 0;
}

int LoadSettingsFile(const char *pszPath) {
  int result = LoadRcFile(pszPath, &g_rcInfo);
  ResolveCustomMedia();
  return result;
}

void ResolveCustomMedia() {
  g_tapelist.selected = -1;
  ParamEntry &media = g_rcInfo.pParams[PARAM_ROW_MEDIASIZE];
  if (media.nSelected != -1) return;

  // The settings file names a custom label by its identifier only.
  g_tapelist.selected = FindLabel(&g_tapelist, g_rcInfo.szCustomMedia, LabelKey::kIdentifier);
  if (g_tapelist.selected < 0) media.nSelected = kFallbackMediaItem;
}

namespace {

// 'FormatRcContent()' - The settings file's text: header and fourteen lines.
std::string FormatRcContent() {
  std::string text;
  char line[kValueBufferSize];
  std::snprintf(line, sizeof line, "[%s]\n", g_rcInfo.szName);
  text += line;
  for (int j = 0; j < g_rcInfo.nParamCount && j < kParamCount; ++j) {
    const ParamEntry &row = g_rcInfo.pParams[j];
    const int kind = GetParamType(j, &g_rcInfo);
    if (kind == PARAM_TYPE_NUMERIC) {
      std::snprintf(line, sizeof line, "%s=%d\n", row.pszParam, row.nValue);
    } else if (kind == PARAM_TYPE_SELECT) {
      std::string_view value;
      if (j == PARAM_ROW_MEDIASIZE && g_tapelist.selected >= 0 &&
          g_tapelist.selected < g_tapelist.count)
        value = g_tapelist.Identifier(g_tapelist.selected);
      else if (row.nSelected >= 0 && row.nSelected < row.nItemCount)
        value = row.ppszCmdItem[row.nSelected];
      else
        value = row.ppszCmdItem[0];  // unreachable: selections stay valid
      std::snprintf(line, sizeof line, "%s=%.*s\n", row.pszParam,
                    static_cast<int>(value.size()), value.data());
    } else {
      continue;  // Language is never written
    }
    text += line;
  }
  return text;
}

}  // namespace

// The file keeps its old content under its ".old" name until the new one is
// in place; a file that cannot be replaced (an immutable one) is named by
// that ".old" path, as when it cannot be given that name, and a new content
// that cannot be written by the file's own path.
int SaveRcFile(const char *pszPath, CopyMode mode) {
  const std::string content = FormatRcContent();
  std::string failedPath;
  {
    AtomicFile copy;
    AtomicFile::Result step =
        copy.Create(pszPath, {.mode = mode, .name = CopyName::kHidden, .backup = true});
    if (step.ok()) {
      copy.Write(content.data(), content.size());
      step = copy.Commit();
      if (step.ok()) return 0;
    }
    failedPath = step.failed == AtomicFile::Step::kCopy ? pszPath : copy.backup();
  }
  return VoError(VO_ERR_OPEN_FILE, failedPath.c_str());
}
