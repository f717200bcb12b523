// usage.cpp - The settings tool's usage text.
//
// The short form shows the command pattern only. The full form lists the
// options from CutAtEnd on with every item (enabled or not), the model's
// custom label formats after the last row's items, and the -rcfile option.

#include "customtape.h"
#include "voprintconf.h"

// First row that the listing shows: Copies, Language and CutLabel are not
// listed.
static constexpr int kFirstListedRow = 3;

// 'VoCaption()' - Print the usage text.
int VoCaption(const char *pszProgram, std::FILE *out, const char *pszPrinter,
              const RcInfo *pRcInfo, int bShort) {
  if (pszPrinter != nullptr)
    std::fprintf(out, "Usage on %s:\n", pszPrinter);
  else
    std::fputs("Usage:\n", out);
  std::fprintf(out, "%s -P %s <[option command] [setting]>...\n\n", pszProgram,
               pszPrinter != nullptr ? pszPrinter : "[printer name]");
  if (bShort != 0 || pRcInfo == nullptr) return 0;

  for (int i = kFirstListedRow; i < pRcInfo->nParamCount && i < kParamCount; ++i) {
    const ParamEntry &row = pRcInfo->pParams[i];
    if (row.pszCommand == nullptr) continue;
    std::fprintf(out, " %-6s : %s\n", row.pszCommand, row.pszParam);
    if (row.nItemCount == 0) {
      std::fputs("   numerical value\n", out);
      continue;
    }
    for (int k = 0; k < row.nItemCount; ++k)
      std::fprintf(out, "   %-9s : %s\n", row.ppszCmdItem[k], row.ppszPrmItem[k]);
  }

  for (int k = 0; k < g_tapelist.count; ++k)
    std::fprintf(out, "   %-9s : %s\n", g_tapelist.entries[k].name(),
                 g_tapelist.entries[k].name());

  std::fprintf(out, " %-6s \n", "-rcfile");
  std::fprintf(out, "   %-9s\n", "The rc file full path");
  return 0;
}
