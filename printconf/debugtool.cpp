// debugtool.cpp - The trace sink and the trace log writer.

#include "debugtool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The trace log, opened on the first Debug_printf and closed by process exit.
std::FILE *logfp = nullptr;

}  // namespace

int Debug_dummy(const char *, ...) { return 0; }

int DebugLogWrite(const char *pszPath, std::FILE **pLog, const char *pszFormat, va_list args) {
  if (*pLog == nullptr) {
    // Append mode, created when missing; O_NOFOLLOW so that a link planted
    // at the fixed path in /tmp cannot send the log somewhere else.
    int fd = ::open(pszPath, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    *pLog = ::fdopen(fd, "a+");
    if (*pLog == nullptr) {
      ::close(fd);
      return -1;
    }
  }
  int n = std::vfprintf(*pLog, pszFormat, args);
  if (n < 0) return -2;
  std::fflush(*pLog);
  return n;
}

int Debug_printf(const char *pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  int n = DebugLogWrite(kDebugLogPath, &logfp, pszFormat, args);
  va_end(args);
  if (n == -1) {
    std::printf("\n!!! log file open error.!!! [%s]\n", kDebugLogPath);
    std::exit(1);
  }
  if (n == -2) {
    std::printf("\n!!! log file write error.!!! [%s]\n", kDebugLogPath);
    std::exit(1);
  }
  return n;
}
