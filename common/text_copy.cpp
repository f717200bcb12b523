// text_copy.cpp - The bounded text copy.

#include "text_copy.h"

#include <cstring>

bool VoCopyText(char *pszDest, std::size_t nSize, const char *pSource, std::size_t nLength) {
  if (nSize == 0) return false;
  // Strictly less, as the terminator needs a byte: 8 bytes into a buffer of 8 copy only 7.
  const std::size_t length = nLength < nSize ? nLength : nSize - 1;
  std::memcpy(pszDest, pSource, length);
  pszDest[length] = '\0';
  return length == nLength;
}
