// voprintconf.cpp - The settings tool's driver.
//
// The tool learns its model from its program name, checks the shape of the
// command line and runs its phases in one order: function file, settings
// file (the model's own or the one named by -rcfile), then either the full
// usage listing or the option pairs and the write-back. The first refusal
// ends the run; its error code is the exit status.
//
// From the function file's load to the end of the save the tool holds the
// model's lock, so that two runs against one model (or a run and the label
// format tool) never interleave and never lose an update.

#include "voprintconf.h"

#include <cstdio>
#include <cstring>

#include "file_read.h"
#include "file_util.h"
#include "funcfile.h"
#include "options.h"
#include "rcfile.h"
#include "usage.h"
#include "voerror.h"
#include "vomodel.h"

namespace {

// 'FitPath()' - Copy a path into the path buffer; false (buffer holding the
// path cut to fit, for the message) when it is longer than 1024 characters.
bool FitPath(char *pszBuf, std::size_t nSize, const char *pszPath) {
  int n = std::snprintf(pszBuf, nSize, "%s", pszPath);
  return n >= 0 && static_cast<std::size_t>(n) < nSize;
}

}  // namespace

// 'VoPrintConfMain()' - Run the settings tool; returns the exit status.
int VoPrintConfMain(int argc, char **argv) {
  const char *program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";

  const VoModel *model = VoFindModel(program, VO_TOOL_PRINTCONF);
  if (model == nullptr) {
    std::printf("%s is invalid.\n\n", program);
    return 0;
  }

  // The argument pattern: -P, a printer name, then option/value pairs.
  if (argc <= 1) return VoCaption(program, stdout, nullptr, nullptr, 1);
  if (argc == 2) return VoError(VO_ERR_INVALID_OPTION, nullptr);
  if (std::strcmp(argv[1], "-P") != 0) {
    char subject[kPathBufferSize];
    std::snprintf(subject, sizeof subject, "%s %s", argv[1], argv[2]);
    return VoError(VO_ERR_INVALID_OPTION, subject);
  }

  std::snprintf(g_rcInfo.szName, sizeof g_rcInfo.szName, "%s", model->pszCode);

  ModelLock lock = VoLockModel(g_rcInfo.szName);
  char path[kPathBufferSize];

  // Function file.
  if (VoModelPath(VO_FILE_FUNC, g_rcInfo.szName, path, sizeof path) != 0)
    return VoError(VO_ERR_OPEN_FILE, path);
  {
    UniqueFd funcFile(VoOpenRegular(path));
    if (!funcFile.valid() || LoadFuncFile(funcFile.get(), path) != 0)
      return VoError(VO_ERR_OPEN_FILE, path);
  }

  // Settings file: the model's own, unless the last -rcfile pair names one.
  bool pathFits = VoModelPath(VO_FILE_RC, g_rcInfo.szName, path, sizeof path) == 0;
  char ownPath[kPathBufferSize];
  std::snprintf(ownPath, sizeof ownPath, "%s", path);
  for (int p = 1; p + 1 < argc; p += 2) {
    if (std::strcmp(argv[p], "-rcfile") == 0)
      pathFits = FitPath(path, sizeof path, argv[p + 1]);
  }
  // A file named with -rcfile keeps its own mode; the model's own gets 0666.
  const bool modelsOwn = std::strcmp(path, ownPath) == 0;
  if (!pathFits) return VoError(VO_ERR_OPEN_FILE, path);  // never open a cut path

  int result = LoadRcFile(path, &g_rcInfo);
  ResolveCustomMedia();
  if (result != 0) return result;

  if (argc == 3) return VoCaption(program, stdout, argv[2], &g_rcInfo, 0);
  if (argc % 2 == 0) return VoError(VO_ERR_INVALID_OPTION, nullptr);

  result = ApplyCommandParameters(argc, argv);
  if (result != 0) return result;
  return SaveRcFile(path, modelsOwn ? AtomicFile::Mode::kDataFile : AtomicFile::Mode::kKeep);
}
