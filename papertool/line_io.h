// line_io.h - The label format tool's line routines, and the rewrite of a
// model file line by line.
//
// Every file edit of the label format tool copies the file line by line,
// byte for byte, into an atomic file "<path>.$$$", adding, leaving out or
// replacing lines. An operation prepares the new copies of all the files it
// changes in one batch, which puts them in place only when every copy is
// complete (atomic_file.h).

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "atomic_file.h"

// 'fread_line_string()' - Read one line, line feed included, into pszBuf
// (at most nSize - 1 bytes and a terminator). Returns the number of bytes
// read; 0 at the end of the stream. A longer line comes in pieces.
std::int64_t fread_line_string(char *pszBuf, std::size_t nSize, std::FILE *stream);

// 'fwrite_line_string()' - Write nLength bytes of pData to the stream;
// returns nLength. A stream that accepts nothing ends the write (the
// stream's error flag then tells the caller).
std::int64_t fwrite_line_string(const char *pData, std::int64_t nLength, std::FILE *stream);

// 'LineContains()' - Whether a line holds a text. The line is searched
// whole (up to its first zero byte), and also in each of the line pieces in
// which the settings tool reads a longer line, so that whatever either tool
// sees in a line counts.
bool LineContains(std::string_view line, std::string_view text);

// An edit of one file, as data: which lines go, what comes in their place,
// and which lines come where. RewriteFile() applies it; every other line is
// copied byte for byte.
struct FileEdit {
  // A line that holds either identifier (null or "": none) goes.
  const char *pszDropIds[2] = {nullptr, nullptr};
  // Written in place of each line that goes, or null.
  const char *pszInPlace = nullptr;
  // Written behind each line that holds "[CustomTape]" (but not behind a
  // custom label line, whose name may hold that text), or null.
  const char *pszBehindHeader = nullptr;
  // Written after the last line, or null.
  const char *pszTail = nullptr;
  // RewriteFile() reports whether a line begins with this identifier (null:
  // none), where the tools write a format's identifier in each file.
  const char *pszWatchId = nullptr;
};

// 'RewriteFile()' - Add the new copy "<path>.$$$" of a file to a batch, the
// file's lines edited as the edit says. Nothing written behind a line that
// lacks its line feed (the last line of a file) may continue it: the line is
// ended first. The file itself is not touched. *pbWatchSeen (when given)
// tells whether a line began with the watched identifier. Returns 0, or -1
// with errno.
int RewriteFile(AtomicBatch *pBatch, const std::string &path, const FileEdit &edit,
                bool *pbWatchSeen = nullptr);
