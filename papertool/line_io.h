// line_io.h - The label format tool's line reading and writing, and the
// batch that rewrites a model's files all or nothing.
//
// Every file edit of the label format tool copies the file line by line,
// byte for byte, into "<path>.$$$", adding, leaving out or replacing lines.
// An operation prepares the new copies of all the files it changes first;
// only when every copy is complete and synced are they renamed into place,
// back to back. A failure before that leaves every file as it was.

#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_util.h"

// 'ReadWholeLine()' - Read one line of any length, line feed included, from
// a stream. Returns false at the end of the stream (or on a read error: see
// ferror).
bool ReadWholeLine(std::string &line, std::FILE *stream);

// 'LineText()' - The part of a line that text searches see: up to its first
// zero byte.
std::string_view LineText(std::string_view line);

// 'LineContains()' - Whether a line holds a text. The line is searched
// whole (up to its first zero byte), and also piece by piece in the
// 1023-byte pieces in which the settings tool reads a longer line, so that
// whatever either tool sees in a line counts.
bool LineContains(std::string_view line, std::string_view text);

// Reads a file descriptor in large blocks and hands out its lines.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // 'Next()' - The next line, line feed included (the last line of a file
  // may lack it), valid until the next call. False at the end of the file or
  // on a read error, which error() then tells.
  bool Next(std::string_view *pLine);
  int error() const { return error_; }

 private:
  bool Fill();

  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t scan_ = 0;   // bytes from begin_ known to hold no line feed
  std::size_t end_ = 0;    // end of the bytes read
  bool eof_ = false;
  int error_ = 0;
};

// What the copy receives for one line of the file.
struct LineEdit {
  enum Action { kKeep, kDrop, kReplace };
  Action action = kKeep;
  const char *pszReplacement = nullptr;  // written instead of the line (kReplace)
  const char *pszAfter = nullptr;        // written behind the line, or null
};

// Decides, line by line, what the copy of a file receives.
class LineEditor {
 public:
  virtual ~LineEditor() = default;
  virtual LineEdit Edit(std::string_view line) const = 0;
};

// The new copies of the files that one operation changes.
class FileBatch {
 public:
  FileBatch() = default;
  FileBatch(const FileBatch &) = delete;
  FileBatch &operator=(const FileBatch &) = delete;
  // Copies that were never put in place are removed.
  ~FileBatch();

  // 'Rewrite()' - Write the new copy "<path>.$$$" of a file: every line as
  // the editor decides, then pszTail (or null) after the last line. Nothing
  // written behind a line that lacks its line feed (the last line of a file)
  // may continue it: the line is ended first. The copy is synced; the file
  // itself is not touched. Returns 0, or -1 with errno.
  int Rewrite(const char *pszPath, const LineEditor &editor, const char *pszTail);

  // 'Commit()' - Put the copies in place of their files, in the order in
  // which they were written, then sync the directory. When one cannot be
  // put in place, the files already replaced get their old content back;
  // on a file system that cannot exchange two names in one step they keep
  // their new content, in the order that a rerun finishes from. Returns 0,
  // or -1 with errno.
  int Commit();

 private:
  struct Entry {
    std::string path;        // the file
    std::string copyPath;    // its new copy, "<path>.$$$"
    bool committed = false;  // the copy's content is in place
    bool exchanged = false;  // ... and the old content lies at copyPath
  };

  std::vector<Entry> files_;
};
