// voerror.h - The settings tool's error codes and its one error reporter.

#pragma once

#include <cstddef>

enum {
  VO_ERR_OPEN_FILE = 1,
  VO_ERR_INVALID_OPTION = 2,
  VO_ERR_EXCEPTION = 3,
  VO_ERR_SECTION_NOT_FOUND = 4,
  VO_ERR_INVALID_PRINTER = 5,
  VO_ERR_PAPERINF_FORMAT = 6,
  VO_ERR_PAPER_NOT_FOUND = 7,
  VO_ERR_MODEL_NOT_SUPPORTED = 8,
  VO_ERR_MEMORY = 9,
  VO_ERR_PRINT_PHASE = 10,
  VO_ERR_PROHIBITED_ITEM = 11,
  VO_ERR_OUT_OF_SETTING_RANGE = 12,
};

// Size of a message subject buffer: 1024 characters and the terminator (a
// longer subject is cut to fit).
inline constexpr std::size_t kErrorSubjectSize = 1025;

// 'VoError()' - Print the fixed message of an error code on standard error.
//
// pszSubject - the offending path or "option value" text, or null.
// Returns the code unchanged; codes outside 1..12 print nothing.
int VoError(int nCode, const char *pszSubject);
