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
#include "file_read.h"

// 'fread_line_string()' - The next line of the file that pReader reads, line
// feed included (the last line of a file may lack it), of any length, into
// *pLine (valid until the next read). Returns its length in bytes; 0 at the
// end of the file or on a read error, which pReader->error() then tells.
std::int64_t fread_line_string(std::string_view *pLine, LineReader *pReader);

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
