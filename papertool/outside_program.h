// outside_program.h - Starting the model's vopapertoolcups program.

#pragma once

#include <string>
#include <vector>

// 'RunOutsideProgram()' - Start the program at pszPath directly (no command
// interpreter), with args after its own path, sharing the standard streams
// and the environment, and wait for it. Returns 0 when it exited with status
// 0; -1 when it could not be started, ended abnormally or exited non-zero.
int RunOutsideProgram(const char *pszPath, const std::vector<std::string> &args);

// 'CheckOutsideProgramOwner()' - For a run as root: whether the program at
// pszPath and every folder above it, up to and including pszTop, can be
// changed by root alone (each owned by root, and writable by neither its
// group nor others; a named user or group that an ACL lets write shows in
// the group bits). Another hand that can change the program could have root
// run its own code. Returns 0, or -1 with *pWhy the line that names the
// path and why.
int CheckOutsideProgramOwner(const char *pszPath, const char *pszTop, std::string *pWhy);
