// voparams.h - The settings record and the parameter table of the settings
// tool.
//
// Fifteen parameters model a printer's default print settings. The function
// file enables items and sets ranges, the settings file sets the current
// values, the command line changes them within what the model allows, and the
// settings file is written back from the table.

#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kParamCount = 15;                 // rows of tblVoParams
inline constexpr int kMaxParamItems = 40;              // items a row can hold
inline constexpr std::size_t kRcNameSize = 32;         // section name + NUL
inline constexpr std::size_t kCustomMediaSize = 512;   // custom media + NUL
inline constexpr std::size_t kValueBufferSize = 1025;  // a value or a text cut from it

// Row kinds, by row position.
enum {
  PARAM_TYPE_SELECT = 0,   // one item of a list
  PARAM_TYPE_NUMERIC = 1,  // an integer within nMin..nMax
  PARAM_TYPE_FIXED = 2,    // a selection no file line or option sets
  PARAM_TYPE_INVALID = 3,  // any index outside the table
};

// Row positions that the code names.
enum {
  PARAM_ROW_COPIES = 0,
  PARAM_ROW_LANGUAGE = 1,
  PARAM_ROW_MEDIASIZE = 13,
};

// Index of the fallback media "62x29" in the MediaSize items.
inline constexpr int kFallbackMediaItem = 10;

// One row of the parameter table.
struct ParamEntry {
  std::int16_t nIndex;                   // equals the row's position
  const char *pszParam;                  // key in the settings and function files
  const char *pszCommand;                // command-line option, or null
  std::int16_t nItemCount;               // items of a selection row; 0 if numeric
  const char *const *ppszPrmItem;        // display text of each item, or null
  const char *const *ppszCmdItem;        // command text of each item, or null
  const std::uint16_t *pnInnerVal;       // inner value of each item, or null
  std::int16_t nEnable[kMaxParamItems];  // 1 where the model allows item i
  std::int16_t nMax;                     // upper bound of a numeric row
  std::int16_t nMin;                     // lower bound of a numeric row
  std::int16_t nValue;                   // current value of a numeric row
  std::int16_t nSelected;                // current item of a selection row, or -1
};

// The settings record.
struct RcInfo {
  char szName[kRcNameSize];              // model code, then the section name
  std::int32_t nParamCount;              // rows; 15
  ParamEntry *pParams;                   // tblVoParams
  char szCustomMedia[kCustomMediaSize];  // a MediaSize value that is no item
};

extern ParamEntry tblVoParams[kParamCount];
extern RcInfo g_rcInfo;

// 'VoResetSettings()' - Put tblVoParams and g_rcInfo back to their initial
// state (the state at process start).
void VoResetSettings();
