// usage.h - The settings tool's usage text.

#pragma once

#include <cstdio>

#include "voparams.h"

// 'VoCaption()' - Print the usage text; always returns 0.
//
// pszPrinter and pRcInfo are null and bShort non-zero for the short form.
int VoCaption(const char *pszProgram, std::FILE *out, const char *pszPrinter,
              const RcInfo *pRcInfo, int bShort);
