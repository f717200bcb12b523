// vomodel.cpp - The model table, model recognition and the model paths.

#include "vomodel.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "install_root.h"

namespace {

// The order of the rows is the order of recognition. The rows are generated
// at configure time from models.tsv, the one list of the models, which also
// gives the install step the per-model program names.
const VoModel tblModels[] = {
#include "vomodel_table.inc"
};

}  // namespace

const VoModel *VoFindModel(const char *pszProgramName, VoTool tool) {
  if (pszProgramName == nullptr) return nullptr;
  // The program's own name first, so that a key in the name of a folder
  // that holds the program chooses no model; only a name without a key
  // lets the whole path decide.
  const char *slash = std::strrchr(pszProgramName, '/');
  for (const char *name : {slash != nullptr ? slash + 1 : pszProgramName, pszProgramName}) {
    for (const VoModel &model : tblModels) {
      if (tool == VO_TOOL_PAPERTOOL && !model.bPaperTool) continue;
      if (std::strstr(name, model.pszKey) != nullptr) return &model;
    }
  }
  return nullptr;
}

std::span<const VoModel> VoModels() { return tblModels; }

const char *VoDisplayName(const char *pszModelCode) {
  for (const VoModel &model : tblModels) {
    if (std::strcmp(model.pszCode, pszModelCode) == 0)
      return model.pszDisplay != nullptr ? model.pszDisplay : "";
  }
  return "";
}

int VoFormatPath(char *pszBuf, std::size_t nSize, const char *pszFormat, ...) {
  std::va_list args;
  va_start(args, pszFormat);
  int n = std::vsnprintf(pszBuf, nSize, pszFormat, args);
  va_end(args);
  if (n >= 0 && static_cast<std::size_t>(n) < nSize) return 0;
  errno = ENAMETOOLONG;
  return -1;
}

int VoModelPath(VoModelFile file, const char *pszModelCode, char *pszBuf, std::size_t nSize) {
  const char *root = kVoInstallRoot;
  const char *code = pszModelCode;
  switch (file) {
    case VO_FILE_FUNC:
      return VoFormatPath(pszBuf, nSize, "%s/%s/inf/vo%sfunc", root, code, code);
    case VO_FILE_RC:
      return VoFormatPath(pszBuf, nSize, "%s/%s/inf/vo%src", root, code, code);
    case VO_FILE_PAPERINF:
      return VoFormatPath(pszBuf, nSize, "%s/%s/inf/paperinf%s", root, code, code);
    case VO_FILE_IMAGINGAREA:
      return VoFormatPath(pszBuf, nSize, "%s/%s/inf/ImagingArea", root, code);
    case VO_FILE_PAPERTOOLCUPS:
      return VoFormatPath(pszBuf, nSize, "%s/%s/lpd/vopapertoolcups", root, code);
    case VO_FILE_LOCK:
      return VoFormatPath(pszBuf, nSize, "%s/%s/inf/.lock", root, code);
    case VO_DIR_INF:
      return VoFormatPath(pszBuf, nSize, "%s/%s/inf", root, code);
  }
  errno = EINVAL;
  return -1;
}
