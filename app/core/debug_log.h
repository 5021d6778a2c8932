#pragma once
// The debug log: off unless the program was started with "--debug-log"; then every
// entry is appended under a lock to a file in the home folder as
// "hh:nn:ss.zzz" + two blanks + text. Never throws into its caller.
#include <QString>
#include <exception>

namespace tq {

bool DebugLogEnabled();
void DebugLog(const QString& text);
// printf-style formatting; a format mismatch logs the raw format text instead.
void DebugLogFmt(const char* format, ...);
// Logs an exception with a context text (class name and message).
void DebugLogException(const QString& context, const std::exception& e);

} // namespace tq
