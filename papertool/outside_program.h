// outside_program.h - Starting the model's vopapertoolcups program.

#pragma once

#include <string>
#include <vector>

// 'RunOutsideProgram()' - Start the program at pszPath directly (no command
// interpreter), with args after its own path, sharing the standard streams
// and the environment, and wait for it. Returns 0 when it exited with status
// 0; -2 when it could not be started, ended abnormally or exited non-zero.
int RunOutsideProgram(const char *pszPath, const std::vector<std::string> &args);
