// paramtable.h - The operations on the parameter table (tblVoParams, the
// rows of g_rcInfo).

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "line_piece.h"
#include "voparams.h"

// 'ReadDecimal()' - A base-10 reading of a text in the manner of strtol
// (leading blanks and one sign skipped, digits up to the first other
// character, saturating at the 64-bit limits), kept to its low 32 bits.
std::int32_t ReadDecimal(const char *pszText);

// 'CommandSearch()' - Row whose command-line option equals pszOption, or -1.
int CommandSearch(const char *pszOption);

// 'ParamSearch()' - Split "key=value" at its first "=" and find the key's row.
//
// pszValue (at least kLineBufferSize bytes) receives everything after the
// "=", even when the key names no row. Returns the row, -1 for a key of no
// row, or -2 when the line has no "=" (pszValue untouched).
int ParamSearch(const char *pszLine, char *pszValue);

// 'GetParamType()' - Kind of the row at nIndex (PARAM_TYPE_*).
int GetParamType(int nIndex, const RcInfo *pRcInfo);

// 'SetNumericalParam()' - Set a numeric row from a decimal text.
// With nCheck non-zero, a number outside nMin..nMax gives -3 and no change.
int SetNumericalParam(int nIndex, const char *pszText, RcInfo *pRcInfo, int nCheck);

// 'SetSelectionParam()' - Select the item whose command text is pszText.
// Returns 0, -1 (no such item, or a row without items) or -2 (item not
// enabled while nCheck is non-zero; nSelected then becomes -1).
int SetSelectionParam(int nIndex, const char *pszText, RcInfo *pRcInfo, int nCheck);

// 'SetIndicatedCmdParam()' - SetSelectionParam() with the enable check.
int SetIndicatedCmdParam(int nIndex, const char *pszText, RcInfo *pRcInfo);

// 'GetParamItemValue()' - Text of a row's current setting into pszBuf.
// Returns 0, or -1 (no valid setting, or the text needs nSize - 1 or more
// bytes, in which case the buffer is untouched).
int GetParamItemValue(int nIndex, const RcInfo *pRcInfo, char *pszBuf, std::size_t nSize);

// 'GetParamInnerValue()' - Inner value of the row at nId's current setting, or -1.
int GetParamInnerValue(int nId, const RcInfo *pRcInfo);

// 'IsItemHit()' - Whether pszValue is a member of a brace list such as
// {17x54,29x90} (kinds 0 and 2) or {1~10,20} (kind 1; the list text is cut
// in place). Returns 1 or 0.
int IsItemHit(int nKind, const char *pszValue, char *pszList);
