// line_piece.cpp - Cutting texts into line pieces, and the line procedures
// built on them.

#include "line_piece.h"

#include <cstring>

#include "text_copy.h"

std::size_t VisibleLength(const char *pText, std::size_t nLength) {
  const void *zero = std::memchr(pText, '\0', nLength);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const char *>(zero) - pText)
                         : nLength;
}

bool PieceCutter::Next(LinePiece *pPiece, std::size_t nMax) {
  if (pos_ >= size_ || nMax == 0) return false;
  std::size_t available = size_ - pos_;
  // The search stops at the limit, so 1023 bytes followed by a line feed give a full piece and
  // then an empty one.
  if (available > nMax) available = nMax;
  const char *piece = text_ + pos_;
  const void *newline = std::memchr(piece, '\n', available);
  std::size_t length =
      newline != nullptr ? static_cast<std::size_t>(static_cast<const char *>(newline) - piece)
                         : available;
  // For "a\n\nb" the position moves 0, 2, 3, 4, and the middle piece is empty.
  pos_ += newline != nullptr ? length + 1 : length;
  // The piece points into the caller's text, which must outlive it.
  pPiece->data = piece;
  pPiece->length = length;
  pPiece->visible = VisibleLength(piece, length);
  return true;
}

char *ReadLine(char *pszBuf, int nSize, PieceCutter *pLines) {
  LinePiece piece;
  // The size test comes first, so a negative nSize never turns into a huge unsigned limit.
  if (nSize < 2 || !pLines->Next(&piece, static_cast<std::size_t>(nSize) - 1)) return nullptr;
  VoCopyText(pszBuf, static_cast<std::size_t>(nSize), piece.data, piece.length);
  return pszBuf;
}

char *EraseSpace(char *pszText) {
  char *out = pszText;
  // The write position never passes the read position, so no unread byte is overwritten.
  for (const char *in = pszText; *in != '\0'; ++in) {
    if (*in != ' ' && *in != '\t') *out++ = *in;
  }
  *out = '\0';
  return pszText;
}
