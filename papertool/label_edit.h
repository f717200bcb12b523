// label_edit.h - Adding, removing and looking up custom label formats in a
// model's files.
//
// The operations that tell the outside program or rewrite files expect the
// caller to hold the model's lock (model_lock.h) for their whole run.

#pragma once

#include "label_request.h"

// 'AddLable()' - Add a custom label format: tell vopapertoolcups of the
// removal of any format of the name, then of the addition; then record the
// format in the function, paper information and imaging-area files, all
// three or none, removing in the same step any format that the files hold
// under the name (as RemoveLable finds it; both the function file's and the
// paper information file's identifier for the name go from every file).
// When vopapertoolcups accepts the removal but refuses the addition, the
// removal alone is made. Returns 0; -1 (a file cannot be opened, read or
// rewritten, or the size cannot be recorded (EINVAL), or the new identifier
// is held already (EEXIST: by the function file, found before
// vopapertoolcups hears of anything, or by a file being rewritten); no file
// changed); -2 (the outside program did not succeed;
// no file touched but for that removal); or -3 (the removal of the format
// that carries the name failed: a file cannot be read where it is looked
// for, or rewritten while it goes; no file changed). *pnError receives the
// error number of a -1 or -3 (0 otherwise).
int AddLable(LabelRequest request, int *pnError);

// 'RemoveLable()' - Remove the custom label format named in the request from
// the model's files, after telling vopapertoolcups. Returns 0, 1 (no format
// of that name: none in the function file, nothing changed; or none in the
// paper information file, after the function file lost the format's lines),
// -1 (a file cannot be opened, read or rewritten; no file changed) or -2
// (the outside program did not succeed; no file touched). *pnError receives
// the error number of a -1 (0 otherwise).
int RemoveLable(LabelRequest request, int *pnError);

// 'Lookup_Lable()' - Find the identifier of the first line of a file that
// carries a format of this name. pszIdentifier (16 bytes) receives it.
// Returns 1; 0 when no line does or the file does not exist; -1 (errno says
// why) when the file exists but cannot be opened or read, or is no regular
// file. With pszWatchId, the whole file is read and *pbWatchSeen is set when
// a line begins with that identifier (it is left alone otherwise).
int Lookup_Lable(const char *pszPath, const char *pszName, char *pszIdentifier,
                 const char *pszWatchId = nullptr, bool *pbWatchSeen = nullptr);
