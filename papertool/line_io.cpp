// line_io.cpp - The line routines and the line-by-line rewrite of the label
// format tool.

#include "line_io.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "file_read.h"
#include "file_util.h"
#include "label_request.h"
#include "line_piece.h"

namespace {

// 'WriteOnNewLine()' - Write text that must start on a line of its own.
void WriteOnNewLine(AtomicFile *pCopy, const char *pszText) {
  if (pCopy->LineOpen()) pCopy->Write("\n", 1);
  pCopy->Write(pszText, std::strlen(pszText));
}

// 'Holds()' - Whether a text, up to its first zero byte, holds another.
bool Holds(const char *pText, std::size_t nLength, std::string_view text) {
  return ::memmem(pText, VisibleLength(pText, nLength), text.data(), text.size()) != nullptr;
}

}  // namespace

// 'fread_line_string()' - Read one line (or the next piece of a long line).
std::int64_t fread_line_string(char *pszBuf, std::size_t nSize, std::FILE *stream) {
  std::size_t count = 0;
  while (count + 1 < nSize) {
    int c = getc_unlocked(stream);
    if (c == EOF) break;
    pszBuf[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (nSize > 0) pszBuf[count] = '\0';
  return static_cast<std::int64_t>(count);
}

// 'fwrite_line_string()' - Write a line's bytes to a stream.
std::int64_t fwrite_line_string(const char *pData, std::int64_t nLength, std::FILE *stream) {
  std::int64_t done = 0;
  while (done < nLength) {
    std::size_t n =
        std::fwrite(pData + done, 1, static_cast<std::size_t>(nLength - done), stream);
    if (n == 0) break;  // the stream accepts nothing: its error flag is set
    done += static_cast<std::int64_t>(n);
  }
  return nLength;
}

// 'LineContains()' - Whether a line, whole or in one of its pieces, holds a text.
bool LineContains(std::string_view line, std::string_view text) {
  if (Holds(line.data(), line.size(), text)) return true;
  if (line.size() <= kLinePieceMax) return false;
  PieceCutter pieces(line.data(), line.size());
  LinePiece piece;
  while (pieces.Next(&piece)) {
    if (::memmem(piece.data, piece.visible, text.data(), text.size()) != nullptr) return true;
  }
  return false;
}

// 'RewriteFile()' - Write the new copy of one file into a batch.
int RewriteFile(AtomicBatch *pBatch, const char *pszPath, const LineEditor &editor,
                const char *pszTail) {
  std::string copyPath = CopyPathFor(pszPath);
  if (copyPath.size() >= kRequestTextSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  UniqueFd original(VoOpenRegular(pszPath));
  if (!original.valid()) return -1;
  AtomicFile *copy = pBatch->Add(pszPath, copyPath.c_str());
  if (copy == nullptr) return -1;

  LineReader reader(original.get());
  std::string_view line;
  while (reader.Next(&line)) {
    LineEdit edit = editor.Edit(line);
    if (edit.action == LineEdit::kKeep)
      copy->Write(line.data(), line.size());
    else if (edit.action == LineEdit::kReplace)
      WriteOnNewLine(copy, edit.pszReplacement);
    if (edit.pszAfter != nullptr) WriteOnNewLine(copy, edit.pszAfter);
  }
  if (reader.error() != 0) {
    // A copy of part of the file must never replace it.
    errno = reader.error();
    return -1;
  }
  if (pszTail != nullptr) WriteOnNewLine(copy, pszTail);
  return copy->Finish();
}
