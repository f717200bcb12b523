// voprintconf.h - The settings tool: its driver and its phases.

#pragma once

#include <cstdio>

#include "voparams.h"

// 'VoPrintConfMain()' - Run the settings tool; returns the exit status.
int VoPrintConfMain(int argc, char **argv);

// 'LoadFuncFile()' - Read the open function file to its end: enable the
// items and set the ranges that the model allows, and build g_tapelist.
void LoadFuncFile(std::FILE *fp, const char *pszPath);

// 'ApplyCommandParameters()' - Apply the option/value pairs from position 3
// on. Returns 0, or the error code (2, 11 or 12) of the first refused pair
// after its message was printed.
int ApplyCommandParameters(int argc, char **argv);

// 'VoCaption()' - Print the usage text; always returns 0.
//
// pszPrinter and pRcInfo are null and bShort non-zero for the short form.
int VoCaption(const char *pszProgram, std::FILE *out, const char *pszPrinter,
              const RcInfo *pRcInfo, int bShort);
