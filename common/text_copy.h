// text_copy.h - The one bounded copy of a text into a caller's buffer.
//
// Every fixed buffer travels with its size, and every text copied into one
// goes through VoCopyText(): the caller says how many bytes the text has,
// and learns whether they all fitted. Where a field keeps a cut text, the
// caller ignores the answer; where a text that does not fit is refused, the
// caller refuses it.

#pragma once

#include <cstddef>

// 'VoCopyText()' - Copy the nLength bytes at pSource into pszDest, a buffer
// of nSize bytes, and terminate it. Returns true when they all fitted;
// otherwise the first nSize - 1 of them are copied (nothing at all when
// nSize is 0) and false is returned. The bytes are copied as they are, a
// zero byte among them too.
bool VoCopyText(char *pszDest, std::size_t nSize, const char *pSource, std::size_t nLength);
