// funcfile.h - Loading the model's function file.

#pragma once

// 'LoadFuncFile()' - Read the open function file (a regular file's
// descriptor) whole: enable the items and set the ranges that the model
// allows, and build g_tapelist, which keeps the file's bytes. pszPath names
// the file for the trace. Returns 0, or -1 with errno when the file cannot
// be read (a failed read is no end of file: what the model allows is then
// unknown).
int LoadFuncFile(int fd, const char *pszPath);

// 'LoadFunctionFile()' - The function file phase: open the model's function
// file and LoadFuncFile() it. Returns 0, or 1 after printing the message
// that names the path (it cannot be opened or read, or is no regular file).
int LoadFunctionFile(const char *pszModelCode);
