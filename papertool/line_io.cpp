// line_io.cpp - The line routines and the line-by-line rewrite of the label
// format tool.

#include "line_io.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "file_read.h"
#include "file_util.h"
#include "label_id.h"
#include "line_piece.h"
#include "vomodel.h"

namespace {

// 'WriteOnNewLine()' - Write text that must start on a line of its own.
void WriteOnNewLine(AtomicFile *pCopy, const char *pszText) {
  if (pCopy->LineOpen()) pCopy->Write("\n", 1);
  pCopy->Write(pszText, std::strlen(pszText));
}

// 'IsCustomLabelLine()' - Whether a line is a custom label line: an
// identifier and "/" at its start.
bool IsCustomLabelLine(std::string_view line) {
  return IsLabelIdShape(line.data(), line.size()) && line.size() > kLabelIdLength &&
         line[kLabelIdLength] == '/';
}

// 'Holds()' - Whether a text, up to its first zero byte, holds another.
bool Holds(const char *pText, std::size_t nLength, std::string_view text) {
  return ::memmem(pText, VisibleLength(pText, nLength), text.data(), text.size()) != nullptr;
}

}  // namespace

std::int64_t fread_line_string(std::string_view *pLine, LineReader *pReader) {
  return pReader->Next(pLine) ? static_cast<std::int64_t>(pLine->size()) : 0;
}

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

int RewriteFile(AtomicBatch *pBatch, const std::string &path, const FileEdit &edit,
                bool *pbWatchSeen) {
  UniqueFd original(VoOpenRegular(path.c_str()));
  if (!original.valid()) return -1;
  AtomicFile *copy = nullptr;
  AtomicFile::Result made = pBatch->Add(path.c_str(), &copy);
  if (!made.ok()) {
    errno = made.error;
    return -1;
  }

  LineReader reader(original.get());
  std::string_view line;
  while (fread_line_string(&line, &reader) > 0) {
    bool drop = false;
    for (const char *id : edit.pszDropIds)
      drop = drop || (id != nullptr && *id != '\0' && LineContains(line, id));
    if (drop) {
      if (edit.pszInPlace != nullptr) WriteOnNewLine(copy, edit.pszInPlace);
      continue;
    }
    if (edit.pszWatchId != nullptr && pbWatchSeen != nullptr &&
        line.starts_with(edit.pszWatchId))
      *pbWatchSeen = true;
    copy->Write(line.data(), line.size());
    if (edit.pszBehindHeader != nullptr && !IsCustomLabelLine(line) &&
        LineContains(line, "[CustomTape]"))
      WriteOnNewLine(copy, edit.pszBehindHeader);
  }
  if (reader.error() != 0) {
    // A copy of part of the file must never replace it.
    errno = reader.error();
    return -1;
  }
  if (edit.pszTail != nullptr) WriteOnNewLine(copy, edit.pszTail);
  AtomicFile::Result finished = copy->Finish();
  errno = finished.error;
  return finished.ok() ? 0 : -1;
}
