#pragma once
// The debug log: off unless the program was started with "--debug-log"; then every
// entry is appended under a lock to a file in the home folder as
// "hh:nn:ss.zzz" + two blanks + text. Never throws into its caller.
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace tq {

bool DebugLogEnabled();
void DebugLog(const QString& text);
// printf-style formatting; a format mismatch logs the raw format text instead.
void DebugLogFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs an exception with a context text (class name and message).
void DebugLogException(const QString& context, const std::exception& e);

// True when one of the arguments after the program path is "--debug-log", compared
// without regard to the case of ASCII letters ("--debug-log=1" does not count).
bool IsDebugLogRequested(int argc, const char* const* argv);
bool IsDebugLogRequested(const QStringList& argumentsAfterProgram);
// Decides, once at the start of main(), whether the log is on for the whole run.
void EnableDebugLogFromArgs(int argc, const char* const* argv);

// Full path of the log file: "Tintoramique_debug.log" in the home folder.
QString DebugLogFileName();

// Tests switch the log on and off and point it at another folder (empty: home).
void SetDebugLogEnabledForTesting(bool enabled);
void SetDebugLogFolderForTesting(const QString& folder);

// The class name an exception reports: our own classes their name, others their
// demangled C++ type name.
QString ExceptionTypeName(const std::exception& e);

// The handler of exceptions that escaped an event handler on the main thread: logs
// "!!! UNHANDLED <class>: <message> | addr=<raise address> base=<image base>
// offset=<raise address inside the image, 8+ hex digits>". Addresses the platform does
// not give print as zeros. Never throws.
void HandleUnhandledException(const std::exception& e);
// Same for the exception being handled in a catch block (any type).
void HandleCurrentUnhandledException();

// For QApplication::notify overrides: runs `deliver` (the base class's notify) and
// sends any exception escaping it to HandleUnhandledException, then to `show` (the
// error dialog) with the class name and the message; returns false in that case.
// The program goes on afterwards.
bool DeliverGuarded(const std::function<bool()>& deliver,
                    const std::function<void(const QString& className, const QString& message)>& show = {});

} // namespace tq
