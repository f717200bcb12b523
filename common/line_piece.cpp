// line_piece.cpp - Cutting texts into line pieces, and the line procedures
// built on them.

#include "line_piece.h"

#include <cstdint>
#include <cstring>

// 'VisibleLength()' - Bytes of a text before its first zero byte.
std::size_t VisibleLength(const char *pText, std::size_t nLength) {
  const void *zero = std::memchr(pText, '\0', nLength);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const char *>(zero) - pText)
                         : nLength;
}

// 'CountByte()' - Number of bytes equal to c in a text, eight bytes at a
// time: in each word, a byte that equals c becomes zero, and a zero byte is
// the one whose low seven bits, plus 0x7F, do not carry into its high bit
// while its own high bit is clear. The marks (one per such byte, in the
// byte's low bit) are summed by a multiplication into the top byte.
std::size_t CountByte(const char *pText, std::size_t nLength, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= nLength; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, pText + i, sizeof word);
    word ^= pattern;
    std::uint64_t nonzero = ((word & kLow7) + kLow7) | word;
    count += static_cast<std::size_t>((((~nonzero & ~kLow7) >> 7) * kOnes) >> 56);
  }
  for (; i < nLength; ++i) count += pText[i] == c;
  return count;
}

// 'PieceCutter::Next()' - The next piece of the text.
bool PieceCutter::Next(LinePiece *pPiece, std::size_t nMax) {
  if (pos_ >= size_ || nMax == 0) return false;
  std::size_t available = size_ - pos_;
  if (available > nMax) available = nMax;
  const char *piece = text_ + pos_;
  const void *newline = std::memchr(piece, '\n', available);
  std::size_t length =
      newline != nullptr ? static_cast<std::size_t>(static_cast<const char *>(newline) - piece)
                         : available;
  pos_ += newline != nullptr ? length + 1 : length;
  pPiece->data = piece;
  pPiece->length = length;
  pPiece->visible = VisibleLength(piece, length);
  return true;
}

// 'ReadLine()' - Read the next line (or piece of a line) into a buffer.
char *ReadLine(char *pszBuf, int nSize, PieceCutter *pLines) {
  LinePiece piece;
  if (nSize < 2 || !pLines->Next(&piece, static_cast<std::size_t>(nSize) - 1)) return nullptr;
  std::memcpy(pszBuf, piece.data, piece.length);
  pszBuf[piece.length] = '\0';
  return pszBuf;
}

// 'EraseSpace()' - Remove every blank and tab from a text in place.
char *EraseSpace(char *pszText) {
  char *out = pszText;
  for (const char *in = pszText; *in != '\0'; ++in) {
    if (*in != ' ' && *in != '\t') *out++ = *in;
  }
  *out = '\0';
  return pszText;
}
