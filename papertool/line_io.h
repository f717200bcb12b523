// line_io.h - Reading whole lines and rewriting a model file through its
// ".$$$" copy.
//
// Every file edit of the label format tool copies the file line by line,
// byte for byte, into "<path>.$$$", adding, leaving out or replacing lines,
// and then puts the complete copy in place of the file in one step.

#pragma once

#include <cstdio>
#include <functional>
#include <string>

// 'ReadWholeLine()' - Read one line of any length, line feed included.
// Returns false at the end of the stream (or on a read error: see ferror).
bool ReadWholeLine(std::string &line, std::FILE *stream);

// 'LineText()' - The part of a line that text searches see: up to its first
// zero byte.
inline const char *LineText(const std::string &line) { return line.c_str(); }

// What the copy receives for one line of the file.
struct LineEdit {
  enum Action { kKeep, kDrop, kReplace };
  Action action = kKeep;
  const char *pszReplacement = nullptr;  // written instead of the line (kReplace)
  const char *pszAfter = nullptr;        // written behind the line, or null
};
using LineEditor = std::function<LineEdit(const std::string &line)>;

// 'RewriteFile()' - Rewrite a file through "<path>.$$$".
//
// editLine decides for every line; pszTail (or null) is appended after the
// last line. Nothing written behind a line that lacks its line feed (the
// last line of a file) may continue it: the line is ended first. Returns 0,
// or -1 with errno set (the file keeps its old content and no copy is left
// behind).
int RewriteFile(const char *pszPath, const LineEditor &editLine, const char *pszTail);
