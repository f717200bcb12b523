// debugtool.h - Trace points of the settings tool.
//
// Every trace point goes through VO_TRACE. The delivered tool sends them to
// Debug_dummy, which discards them; a build with VO_TRACE_LOG sends them to
// Debug_printf, which appends them to the log file in /tmp.

#pragma once

#include <cstdarg>
#include <cstdio>

inline constexpr char kDebugLogPath[] = "/tmp/voinkjet_lprng_debuglog.txt";

// 'Debug_dummy()' - Discard a trace text; returns 0.
int Debug_dummy(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));

// 'Debug_printf()' - Append a trace text to the log file; returns the number
// of characters written. Ends the process with status 1 (and a line on
// standard output) when the log cannot be opened or written.
int Debug_printf(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));

// 'DebugLogWrite()' - The body of Debug_printf over a given log path and
// handle: opens *pLog on first use (never through a symbolic link), appends
// and flushes. Returns the count written, or -1 (open) / -2 (write) failure.
int DebugLogWrite(const char *pszPath, std::FILE **pLog, const char *pszFormat, va_list args);

#ifdef VO_TRACE_LOG
#define VO_TRACE(...) Debug_printf(__VA_ARGS__)
#else
#define VO_TRACE(...) Debug_dummy(__VA_ARGS__)
#endif
