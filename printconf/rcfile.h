// rcfile.h - The settings file: load, custom media resolution and save.

#pragma once

#include "atomic_file.h"
#include "voparams.h"

// 'LoadRcFile()' - Load the settings file into the settings record.
// Returns 0, 1 (cannot open; message printed) or 5 (bad header; message printed).
int LoadRcFile(const char *pszPath, RcInfo *pRcInfo);

// 'ResolveCustomMedia()' - Turn a custom media value into the choice of a
// custom label of g_tapelist, or fall back to the standard media "62x29".
void ResolveCustomMedia();

// 'SaveRcFile()' - Write the settings record back to the settings file.
// mode: kDataFile for the model's own settings file (mode 0666), kKeep for
// one named with -rcfile (it keeps its own mode).
// Returns 0, or 1 after printing the message that names the failing path.
int SaveRcFile(const char *pszPath, AtomicFile::Mode mode = AtomicFile::Mode::kDataFile);
