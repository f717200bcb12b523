// voerror.cpp - The settings tool's error reporter.
//
// Every refusal of the settings tool ends in one fixed line on standard error
// and the code as exit status. Codes 1, 2, 11 and 12 have a form with and one
// without a subject; 3, 4, 5, 9 and 10 never show a subject; 6, 7 and 8
// always do.

#include "voerror.h"

#include <cstdio>

namespace {

struct ErrorMessage {
  const char *pszWithSubject;     // null: the code never shows a subject
  const char *pszWithoutSubject;  // null: the code always shows a subject
};

// Indexed by code - 1.
const ErrorMessage tblErrorMessages[] = {
    {"Error: %s :cannot open file !!\n", "Error: cannot open file !!\n"},
    {"Error: %s :invalid option !!\n", "Error: invalid option !!\n"},
    {nullptr, "Error: exception handling !!\n"},
    {nullptr, "Error: section not found !!\n"},
    {nullptr, "Error: invalid printer name at rc-file !!\n"},
    {"Error: %s :invalid format found in paperinf !!\n", nullptr},
    {"Error: %s: paper info not found in paperinf !!\n", nullptr},
    {"Error: %s: this model is not supported !!\n", nullptr},
    {nullptr, "Error: memory allocation failed !!\n"},
    {nullptr, "Error: error occurred at print phase !!\n"},
    {"Error: %s :prohibited item is selected !!\n", "Error: prohibited item is selected !!\n"},
    {"Error: %s :out of setting range !!\n", "Error: out of setting range !!\n"},
};

}  // namespace

int VoError(int nCode, const char *pszSubject) {
  constexpr int kCodes = sizeof tblErrorMessages / sizeof tblErrorMessages[0];
  if (nCode < 1 || nCode > kCodes) return nCode;

  const ErrorMessage &msg = tblErrorMessages[nCode - 1];
  if (msg.pszWithSubject == nullptr) {
    std::fputs(msg.pszWithoutSubject, stderr);
  } else if (pszSubject != nullptr) {
    std::fprintf(stderr, msg.pszWithSubject, pszSubject);
  } else if (msg.pszWithoutSubject != nullptr) {
    std::fputs(msg.pszWithoutSubject, stderr);
  } else {
    // Codes 6 to 8 always name a subject; a caller that gives none gets an
    // empty one rather than a null handed to printf.
    std::fprintf(stderr, msg.pszWithSubject, "");
  }
  return nCode;
}
