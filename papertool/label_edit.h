// label_edit.h - Adding, removing and looking up custom label formats in a
// model's files, and the data lines that an addition writes.
//
// The operations that tell the outside program or rewrite files expect the
// caller to hold the model's lock (model_lock.h) for their whole run.

#pragma once

#include <cstdint>
#include <string>

#include "label_request.h"

// 'AddLable()' - Add a custom label format: tell vopapertoolcups, then
// record it in the function, paper information and imaging-area files, all
// three or none. A format that the files already hold under the name (as
// RemoveLable finds it) is removed in the same step. Returns 0, -1 (a file
// cannot be opened, read or rewritten, or the size cannot be recorded;
// errno says why; no file changed), -2 (the outside program did not
// succeed; no file touched) or -3 (a file cannot be read where the format
// of that name is looked for, or, while such a format is replaced, a file
// cannot be rewritten; errno says why; no file changed).
int AddLable(LabelRequest request);

// 'RemoveLable()' - Remove the custom label format named in the request from
// the model's files, after telling vopapertoolcups. Returns 0, 1 (no format
// of that name: none in the function file, nothing changed; or none in the
// paper information file, after the function file lost the format's lines),
// -1 (a file cannot be opened, read or rewritten; errno says why; no file
// changed) or -2 (the outside program did not succeed; no file touched).
int RemoveLable(LabelRequest request);

// 'AskRemoval()' - RemoveLable's first step alone: tell vopapertoolcups to
// delete the format. Returns 0, or -2 (the outside program did not succeed).
int AskRemoval(LabelRequest request);

// 'RemoveLableFiles()' - RemoveLable's file changes alone, once the outside
// program has accepted the deletion; its results are RemoveLable's.
int RemoveLableFiles(LabelRequest request);

// 'Lookup_Lable()' - Find the identifier of the first line of a file that
// carries a format of this name. pszIdentifier (16 bytes) receives it.
// Returns 1; 0 when no line does or the file does not exist; -1 (errno says
// why) when the file exists but cannot be opened or read, or is no regular
// file.
int Lookup_Lable(const char *pszPath, const char *pszName, char *pszIdentifier);

// 'PaperInfLine()' - "<id>/<name>:\t<width dots>\t<length dots>\n": the
// printable width and length at 300 dpi, less the 3 mm and 6 mm allowances.
std::string PaperInfLine(const char *pszIdentifier, const char *pszName, std::int64_t nWidth,
                         std::int64_t nHeight);

// 'ImagingAreaLine()' - "<id>:\t<left>\t<bottom>\t<right>\t<top>\n": the
// printable area in points, less the side and end margins.
std::string ImagingAreaLine(const char *pszIdentifier, std::int64_t nWidth,
                            std::int64_t nHeight);

// 'LabelHeightFits()' - Whether a height's printable length in dots (less
// the 6 mm allowance) fits a signed 32-bit number.
bool LabelHeightFits(std::int64_t nHeight);
