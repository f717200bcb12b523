// options.h - Applying the command line's option/value pairs.

#pragma once

#include <cstddef>

// 'SettingsFilePath()' - The settings file's path into pszPath (nSize
// bytes): the model's own, unless the last "-rcfile" pair (an option at
// position 3, 5, ... with a value behind it) names another. Returns 0, or 1
// after printing the message (the path is longer than the buffer holds; a
// cut path is never opened).
int SettingsFilePath(const char *pszModelCode, int argc, char **argv, char *pszPath,
                     std::size_t nSize);

// 'ApplyCommandParameters()' - Apply the option/value pairs from position 3
// on. Returns 0, or the error code (2, 11 or 12) of the first refused pair
// after its message was printed.
int ApplyCommandParameters(int argc, char **argv);
