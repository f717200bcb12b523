// paramtable.cpp - The operations on the parameter table: finding rows,
// reading and setting their values, and brace list membership.

#include "paramtable.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "debugtool.h"
#include "text_copy.h"

// A broken caller contract stops the process, in every build type.
#define VO_ASSERT(cond)                                                                      \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      std::fprintf(stderr, "paramtable: %s:%d: assertion '%s' failed\n", __FILE__, __LINE__, \
                   #cond);                                                                   \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

namespace {

// Kind of each row by position.
const int tblParamTypes[kParamCount] = {
    PARAM_TYPE_NUMERIC, PARAM_TYPE_FIXED,  PARAM_TYPE_NUMERIC, PARAM_TYPE_SELECT,
    PARAM_TYPE_SELECT,  PARAM_TYPE_SELECT, PARAM_TYPE_NUMERIC, PARAM_TYPE_NUMERIC,
    PARAM_TYPE_SELECT,  PARAM_TYPE_SELECT, PARAM_TYPE_SELECT,  PARAM_TYPE_SELECT,
    PARAM_TYPE_NUMERIC, PARAM_TYPE_SELECT, PARAM_TYPE_SELECT,
};

// 'RowCount()' - Rows of a record that the table operations look at.
int RowCount(const RcInfo *pRcInfo) {
  // The smaller of the two counts bounds the loop in GetParamInnerValue(), so a record that claims
  // more rows than the table's fixed number is read no further than that number.
  return pRcInfo->nParamCount < kParamCount ? pRcInfo->nParamCount : kParamCount;
}

}  // namespace

// Parses in 64 bits and keeps the low 32, so "4294967297" reads as 1. Text with no leading number
// reads as 0. SetNumericalParam() and IsItemHit() both narrow the result further, to 16 bits.
std::int32_t ReadDecimal(const char *pszText) {
  long long value = std::strtoll(pszText, nullptr, 10);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Searches g_rcInfo, not a record passed in, and returns the row's position, which GetParamType()
// and the setters take as their index. Rows without a command name are skipped.
int CommandSearch(const char *pszOption) {
  if (g_rcInfo.pParams == nullptr) return -1;
  for (int i = 0; i < g_rcInfo.nParamCount; ++i) {
    const char *command = g_rcInfo.pParams[i].pszCommand;
    if (command != nullptr && std::strcmp(command, pszOption) == 0) return i;
  }
  return -1;
}

// Splits a "key=value" line at its first "=", so the value may itself contain "=". The result is
// the row's position, -1 for an unknown key or -2 for a line without "="; pszValue is filled in
// the first two cases and left untouched in the last.
int ParamSearch(const char *pszLine, char *pszValue) {
  const char *equals = std::strchr(pszLine, '=');
  if (equals == nullptr) return -2;

  // The value buffer holds a whole line (1023 characters and a terminator).
  VoCopyText(pszValue, kLineBufferSize, equals + 1, std::strlen(equals + 1));

  std::size_t keyLength = static_cast<std::size_t>(equals - pszLine);
  for (int i = 0; g_rcInfo.pParams != nullptr && i < g_rcInfo.nParamCount; ++i) {
    const char *key = g_rcInfo.pParams[i].pszParam;
    // The prefix match alone would let the line "Co=1" hit a key "Copies"; the check for the
    // terminator demands that the key ends where the line's key does.
    if (key != nullptr && std::strncmp(key, pszLine, keyLength) == 0 && key[keyLength] == '\0')
      return i;
  }
  return -1;
}

int GetParamType(int nIndex, const RcInfo *pRcInfo) {
  VO_ASSERT(pRcInfo != nullptr);
  if (nIndex < 0 || nIndex >= pRcInfo->nParamCount || nIndex >= kParamCount)
    return PARAM_TYPE_INVALID;
  return tblParamTypes[nIndex];
}

// The caller must pass a valid row position, as no check is made here. With nCheck zero the low 16
// bits are stored whatever the range, so "70000" becomes 4464; with it set, a value outside nMin
// to nMax gives -3 and the row keeps its old value.
int SetNumericalParam(int nIndex, const char *pszText, RcInfo *pRcInfo, int nCheck) {
  VO_ASSERT(pRcInfo != nullptr);
  ParamEntry &row = pRcInfo->pParams[nIndex];
  std::int32_t value = ReadDecimal(pszText);
  // A checked value is compared whole: a reading beyond 32 bits (or beyond
  // 64, where it saturates) is out of range, not its low 32 bits.
  if (nCheck != 0) {
    // strtoll() sets errno on overflow but doesn't clear it on success, so an old ERANGE would
    // refuse a good value.
    errno = 0;
    long long whole = std::strtoll(pszText, nullptr, 10);
    if (errno == ERANGE || whole < row.nMin || whole > row.nMax) return -3;
  }
  row.nValue = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return 0;
}

// Returns 0 when the item is taken, -1 when no item has that text and -2 when it is disabled. An
// unknown text leaves the current selection alone, which lets ApplyCommandParameters() go on to
// try a custom label's name.
int SetSelectionParam(int nIndex, const char *pszText, RcInfo *pRcInfo, int nCheck) {
  VO_ASSERT(pRcInfo != nullptr);
  ParamEntry &row = pRcInfo->pParams[nIndex];
  if (row.nItemCount <= 0 || row.ppszCmdItem == nullptr) return -1;
  for (int i = 0; i < row.nItemCount && i < kMaxParamItems; ++i) {
    if (std::strcmp(row.ppszCmdItem[i], pszText) != 0) continue;
    if (nCheck != 0 && row.nEnable[i] != 1) {
      // A refused item also clears the earlier selection, and GetParamItemValue() then fails for
      // this row until another item is set.
      row.nSelected = -1;
      return -2;
    }
    row.nSelected = static_cast<std::int16_t>(i);
    return 0;
  }
  return -1;
}

int SetIndicatedCmdParam(int nIndex, const char *pszText, RcInfo *pRcInfo) {
  return SetSelectionParam(nIndex, pszText, pRcInfo, 1);
}

int GetParamItemValue(int nIndex, const RcInfo *pRcInfo, char *pszBuf, std::size_t nSize) {
  VO_ASSERT(pRcInfo != nullptr);
  VO_ASSERT(pszBuf != nullptr);
  VO_ASSERT(nSize != 0);

  char number[16];
  const char *text = nullptr;
  switch (GetParamType(nIndex, pRcInfo)) {
    case PARAM_TYPE_SELECT:
    case PARAM_TYPE_FIXED: {
      const ParamEntry &row = pRcInfo->pParams[nIndex];
      if (row.ppszPrmItem == nullptr || row.nSelected < 0 || row.nSelected >= row.nItemCount)
        return -1;
      text = row.ppszPrmItem[row.nSelected];
      break;
    }
    case PARAM_TYPE_NUMERIC: {
      const ParamEntry &row = pRcInfo->pParams[nIndex];
      if (row.nMin > row.nMax || row.nValue < row.nMin || row.nValue > row.nMax) return -1;
      std::snprintf(number, sizeof number, "%d", row.nValue);
      text = number;
      break;
    }
    default:
      return -1;
  }

  // One byte of the buffer always stays free.
  const std::size_t length = std::strlen(text);
  // With nSize 4, "12" fits but "123" is refused, although it would fit with its terminator.
  if (length + 1 >= nSize) {
    VO_TRACE("ERROR: Insufficient buffer size.\n");
    return -1;
  }
  VoCopyText(pszBuf, nSize, text, length);
  return 0;
}

// The fixed Language row answers like a selection row: its items carry inner
// values and its current item is as well defined as any other selection's.
int GetParamInnerValue(int nId, const RcInfo *pRcInfo) {
  VO_ASSERT(pRcInfo != nullptr);
  int kind = GetParamType(nId, pRcInfo);
  if (kind == PARAM_TYPE_INVALID) return -1;
  for (int i = 0; i < RowCount(pRcInfo); ++i) {
    const ParamEntry &row = pRcInfo->pParams[i];
    if (row.nIndex != nId) continue;
    // Going through the unsigned type keeps a stored -1 apart from the failure result: it comes
    // back as 65535.
    if (kind == PARAM_TYPE_NUMERIC) return static_cast<std::uint16_t>(row.nValue);
    if (row.pnInnerVal != nullptr && row.nSelected >= 0 && row.nSelected < row.nItemCount)
      return row.pnInnerVal[row.nSelected];
  }
  return -1;
}

// Tests a value against a list such as "{62x29,29x90}", by exact text for selection and fixed rows
// and by number or range for numeric ones. The numeric kind overwrites separators in pszList with
// zero bytes, so the caller must pass a writable text that it no longer needs whole.
int IsItemHit(int nKind, const char *pszValue, char *pszList) {
  if (pszValue == nullptr || pszList == nullptr) return 0;
  char *open = std::strchr(pszList, '{');
  char *close = std::strchr(pszList, '}');
  if (open == nullptr || close == nullptr || open > close) return 0;
  if (nKind != PARAM_TYPE_SELECT && nKind != PARAM_TYPE_FIXED && nKind != PARAM_TYPE_NUMERIC)
    return 0;

  std::size_t valueLength = std::strlen(pszValue);
  auto number = static_cast<std::int16_t>(ReadDecimal(pszValue));
  char *start = open + 1;
  for (;;) {
    // An item ends at the next ",", or at the first "}" when none follows.
    char *end = std::strchr(start, ',');
    if (end == nullptr) end = close;

    if (nKind == PARAM_TYPE_NUMERIC) {
      *end = '\0';
      // The zero byte just written at the item's end confines this search. Without it, the item 5
      // in "{5,1~9}" would pick up the tilde of the next one.
      char *tilde = std::strchr(start, '~');
      auto low = static_cast<std::int16_t>(ReadDecimal(start));
      auto high = low;
      if (tilde != nullptr) {
        *tilde = '\0';
        if (tilde[1] != '\0') {
          high = static_cast<std::int16_t>(ReadDecimal(tilde + 1));
          // A range may be written backwards: "5~1" is taken as 1 to 5, so 3 hits it. With nothing
          // behind the tilde, "7~" means just 7.
          if (high < low) std::swap(low, high);
        }
      }
      if (number >= low && number <= high) return 1;
    } else if (static_cast<std::size_t>(end - start) == valueLength &&
               std::memcmp(start, pszValue, valueLength) == 0) {
      return 1;
    }
    // The end is recognised by address, since the numeric branch may already have overwritten the
    // "}" itself.
    if (end >= close) return 0;
    start = end + 1;
  }
}
