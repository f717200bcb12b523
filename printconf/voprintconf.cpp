// voprintconf.cpp - The settings tool's driver.
//
// The tool learns its model from its program name, checks the shape of the
// command line and runs its phases in one order: function file, settings
// file (the model's own or the one named by -rcfile), then either the full
// usage listing or the option pairs and the write-back. The first refusal
// ends the run; its error code is the exit status.
//
// The listing and every refusal take no lock: each file is read as one
// whole snapshot. A run whose options all pass takes the model's lock and
// then reads, applies and writes again under it, so that an update that
// another run made meanwhile is never lost.

#include "voprintconf.h"

#include <cstdio>
#include <cstring>

#include "customtape.h"
#include "file_read.h"
#include "file_util.h"
#include "funcfile.h"
#include "install_root.h"
#include "model_lock.h"
#include "options.h"
#include "rcfile.h"
#include "usage.h"
#include "voerror.h"
#include "vomodel.h"

namespace {

// 'LoadModelFiles()' - Load the function file and the settings file (the
// model's own, unless the last -rcfile pair names one) into the settings
// record and g_tapelist; pszRcPath (nSize bytes) receives the settings
// file's path. Returns 0 or the error code, its message printed.
int LoadModelFiles(int argc, char **argv, char *pszRcPath, std::size_t nSize) {
  char path[kVoPrintconfPathSize];
  if (VoModelPath(VO_FILE_FUNC, g_rcInfo.szName, path, sizeof path) != 0)
    return VoError(VO_ERR_OPEN_FILE, path);
  {
    UniqueFd funcFile(VoOpenRegular(path));
    if (!funcFile.valid() || LoadFuncFile(funcFile.get(), path) != 0)
      return VoError(VO_ERR_OPEN_FILE, path);
  }

  bool pathFits = VoModelPath(VO_FILE_RC, g_rcInfo.szName, pszRcPath, nSize) == 0;
  for (int p = 1; p + 1 < argc; p += 2) {
    if (std::strcmp(argv[p], "-rcfile") == 0)
      pathFits = VoFormatPath(pszRcPath, nSize, "%s", argv[p + 1]) == 0;
  }
  if (!pathFits) return VoError(VO_ERR_OPEN_FILE, pszRcPath);  // never open a cut path

  int result = LoadRcFile(pszRcPath, &g_rcInfo);
  ResolveCustomMedia();
  return result;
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
    char subject[kErrorSubjectSize];
    std::snprintf(subject, sizeof subject, "%s %s", argv[1], argv[2]);
    return VoError(VO_ERR_INVALID_OPTION, subject);
  }

  std::snprintf(g_rcInfo.szName, sizeof g_rcInfo.szName, "%s", model->pszCode);

  // Without the lock: the listing, or the options checked against the files.
  char path[kVoPrintconfPathSize];
  int result = LoadModelFiles(argc, argv, path, sizeof path);
  if (result != 0) return result;
  if (argc == 3) return VoCaption(program, stdout, argv[2], &g_rcInfo, 0);
  if (argc % 2 == 0) return VoError(VO_ERR_INVALID_OPTION, nullptr);
  result = ApplyCommandParameters(argc, argv);
  if (result != 0) return result;

  // The change: under the lock, from the files as they are now.
  ModelLock lock;
  char folder[kVoPrintconfPathSize];
  if (VoLockModel(model->pszCode, &lock, folder, sizeof folder) != 0) {
    std::fprintf(stderr, "Error: %s :%s (waited %d s) !!\n", folder, kVoLockBusyText,
                 kVoLockWaitSeconds);
    return VO_ERR_OPEN_FILE;
  }
  VoResetSettings();
  clear_tapelist(&g_tapelist);
  std::snprintf(g_rcInfo.szName, sizeof g_rcInfo.szName, "%s", model->pszCode);
  result = LoadModelFiles(argc, argv, path, sizeof path);
  if (result == 0) result = ApplyCommandParameters(argc, argv);
  return result != 0 ? result : SaveRcFile(path);
}
