// line_io.cpp - The line routines and the replacement protocol of the label
// format tool.

#include "line_io.h"

#include <cerrno>
#include <cstring>

#include "file_util.h"
#include "paper_size_tool.h"

// 'fread_line_string()' - Read one line (or the next piece of a long line).
std::int64_t fread_line_string(char *pszBuf, std::size_t nSize, std::FILE *stream) {
  std::size_t count = 0;
  while (count + 1 < nSize) {
    int c = std::getc(stream);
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
    std::size_t n = std::fwrite(pData + done, 1, static_cast<std::size_t>(nLength - done), stream);
    if (n == 0) break;  // the stream accepts nothing: its error flag is set
    done += static_cast<std::int64_t>(n);
  }
  return nLength;
}

// 'ReadWholeLine()' - Read one line of any length, in 1023-byte pieces.
bool ReadWholeLine(std::string &line, std::FILE *stream) {
  line.clear();
  char piece[kLineChunkSize];
  for (;;) {
    std::int64_t n = fread_line_string(piece, sizeof piece, stream);
    if (n == 0) break;
    line.append(piece, static_cast<std::size_t>(n));
    if (piece[n - 1] == '\n') break;
  }
  return !line.empty();
}

namespace {

// A copy being written, which knows whether its last byte ended a line.
class CopyWriter {
 public:
  explicit CopyWriter(std::FILE *fp) : fp_(fp) {}
  void Write(const char *pData, std::size_t nLength) {
    if (nLength == 0) return;
    fwrite_line_string(pData, static_cast<std::int64_t>(nLength), fp_);
    lineOpen_ = pData[nLength - 1] != '\n';
  }
  // Write text that must start on a line of its own.
  void WriteOnNewLine(const char *pszText) {
    if (lineOpen_) Write("\n", 1);
    Write(pszText, std::strlen(pszText));
  }

 private:
  std::FILE *fp_;
  bool lineOpen_ = false;
};

}  // namespace

// 'RewriteFile()' - Rewrite a file through "<path>.$$$".
int RewriteFile(const char *pszPath, const LineEditor &editLine, const char *pszTail) {
  UniqueFile in(VoOpenRead(pszPath));
  if (!in) return -1;

  std::string copyPath = std::string(pszPath) + ".$$$";
  if (copyPath.size() >= kRequestTextSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // A copy left by an earlier run is emptied and reused.
  std::FILE *copy = std::fopen(copyPath.c_str(), "we");
  if (copy == nullptr) return -1;

  CopyWriter writer(copy);
  std::string line;
  while (ReadWholeLine(line, in.get())) {
    LineEdit edit = editLine(line);
    if (edit.action == LineEdit::kKeep)
      writer.Write(line.data(), line.size());
    else if (edit.action == LineEdit::kReplace)
      writer.WriteOnNewLine(edit.pszReplacement);
    if (edit.pszAfter != nullptr) writer.WriteOnNewLine(edit.pszAfter);
  }
  bool readFailed = std::ferror(in.get()) != 0;
  in.close();
  if (pszTail != nullptr) writer.WriteOnNewLine(pszTail);

  if (readFailed) {
    // A copy of part of the file must never replace it.
    std::fclose(copy);
    std::remove(copyPath.c_str());
    errno = EIO;
    return -1;
  }
  return VoCommitFile(copy, copyPath.c_str(), pszPath);
}
