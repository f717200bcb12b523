// line_piece.h - The line piece: the unit in which the tools look at a line.
//
// The settings tool reads its files in lines of at most 1023 bytes: a longer
// line arrives as several pieces, each the next 1023 bytes, and only the last
// one ends with the line feed (which is not part of the piece). A text search
// in a piece sees its bytes up to the first zero byte only. Whatever one tool
// finds in a line, the other must find too, so both cut lines here.

#pragma once

#include <cstddef>

inline constexpr std::size_t kLineBufferSize = 1024;  // a piece of 1023 bytes + NUL
inline constexpr std::size_t kLinePieceMax = kLineBufferSize - 1;

// One piece of a text.
struct LinePiece {
  const char *data;     // its first byte
  std::size_t length;   // its bytes, the line feed that ended it not counted
  std::size_t visible;  // bytes before its first zero byte: what searches see
};

// 'VisibleLength()' - Bytes of a text before its first zero byte.
std::size_t VisibleLength(const char *pText, std::size_t nLength);

// Cuts a text in memory into pieces, front to back.
class PieceCutter {
 public:
  PieceCutter(const char *pText, std::size_t nSize) : text_(pText), size_(nSize) {}

  // 'Next()' - The next piece of at most nMax (> 0) bytes: up to the next
  // line feed, which is passed over, or nMax bytes when none comes first.
  // False at the end of the text.
  bool Next(LinePiece *pPiece, std::size_t nMax = kLinePieceMax);

 private:
  const char *text_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// 'ReadLine()' - Read the next line of at most nSize - 1 bytes into pszBuf,
// its line feed (when one was read) turned into the terminator. A longer
// line arrives in several calls. Returns pszBuf, or null at the end.
char *ReadLine(char *pszBuf, int nSize, PieceCutter *pLines);

// 'EraseSpace()' - Remove every blank and tab from a text in place.
char *EraseSpace(char *pszText);
