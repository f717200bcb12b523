// voprintconf.cpp - The settings tool's driver.
//
// The tool learns its model from its program name, checks the shape of the
// command line and runs its phases in one order: function file, settings
// file (the model's own or the one named by -rcfile), then either the full
// usage listing or the option pairs and the write-back. The first refusal
// ends the run; its error code is the exit status.
//
// The listing and every refusal take no lock: each file is read as one
// whole snapshot. A run whose options all pass takes the lock that covers
// its settings file (model_lock.h) and then reads, applies and writes again
// under it, so that an update that another run made meanwhile is never lost;
// a run that cannot take it changes nothing.

#include "voprintconf.h"

#include <cstdio>
#include <cstring>

#include "customtape.h"
#include "funcfile.h"
#include "file_util.h"
#include "install_root.h"
#include "model_lock.h"
#include "options.h"
#include "rcfile.h"
#include "text_copy.h"
#include "usage.h"
#include "voerror.h"
#include "vomodel.h"

namespace {

// 'LoadModelFiles()' - The settings record named for the model, then the
// function file and the settings file (its path into pszRcPath, nSize
// bytes). Returns 0 or the error code, its message printed.
int LoadModelFiles(const char *pszModelCode, int argc, char **argv, char *pszRcPath,
                   std::size_t nSize) {
  VoCopyText(g_rcInfo.szName, sizeof g_rcInfo.szName, pszModelCode, std::strlen(pszModelCode));
  int result = LoadFunctionFile(pszModelCode);
  if (result == 0) result = SettingsFilePath(pszModelCode, argc, argv, pszRcPath, nSize);
  if (result == 0) result = LoadSettingsFile(pszRcPath);
  return result;
}

}  // namespace

int VoPrintConfMain(int argc, char **argv) {
  const char *program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";

  // The model, from the program name.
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

  // The files, without the lock; then the listing, or the options checked.
  char path[kVoPrintconfPathSize];
  int result = LoadModelFiles(model->pszCode, argc, argv, path, sizeof path);
  if (result != 0) return result;
  if (argc == 3) return VoCaption(program, stdout, argv[2], &g_rcInfo, 0);
  if (argc % 2 == 0) return VoError(VO_ERR_INVALID_OPTION, nullptr);
  result = ApplyCommandParameters(argc, argv);
  if (result != 0) return result;

  // The change: under the lock that covers the settings file (the model's
  // lock for a file in a model's folder, the file's own lock for a file
  // elsewhere), the files read and the options applied again as the files
  // are now, then the save.
  ModelLock lock;
  if (VoLockFor(path, &lock, kVoLockWaitSeconds) != LockState::kHeld) {
    std::fprintf(stderr, "Error: %s :%s !!\n", lock.subject().c_str(), lock.why().c_str());
    return VO_ERR_OPEN_FILE;
  }
  VoResetSettings();
  clear_tapelist(&g_tapelist);
  result = LoadModelFiles(model->pszCode, argc, argv, path, sizeof path);
  if (result == 0) result = ApplyCommandParameters(argc, argv);
  if (result != 0) return result;

  // The model's own settings file (by identity, however the path spells it)
  // gets mode 0666, as every data file of the model; one named with -rcfile
  // keeps its own, so that a private one stays private.
  char own[kVoPrintconfPathSize];
  bool modelsOwn = VoModelPath(VO_FILE_RC, model->pszCode, own, sizeof own) == 0 &&
                   VoSameFile(own, path);
  return SaveRcFile(path, modelsOwn ? CopyMode::kDataFile : CopyMode::kKeep);
}
