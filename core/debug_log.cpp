/*
 * Appends time-stamped lines to a log file while a switch is on, and turns exceptions into such
 * lines. The text, format and exception entry points all end in DebugLog, which builds the line,
 * takes the mutex and then opens, appends to and closes the file. The switch is an atomic flag
 * read without the mutex; the cached path and the folder override are used only under it.
 * DeliverGuarded sits on top: it runs a callback and reports what escapes it.
 */
#include "core/debug_log.h"

#include "gfx/exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTime>

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>
#include <dlfcn.h>

namespace tq {

namespace {

// Relaxed reads are enough: the flag stands alone and announces no other data.
std::atomic<bool> g_enabled{false};
std::mutex g_mutex;        // serialises whole entries, open to close
QString g_fileName;        // cached on the first entry; under g_mutex
QString g_folderOverride;  // tests; under g_mutex

const char kLogFileName[] = "Tintoramique_debug.log";

// The caller must hold g_mutex. The mutex is not recursive, so taking it here would deadlock.
QString FileNameUnlocked() {
    if (g_fileName.isEmpty()) {
        const QString folder = g_folderOverride.isEmpty() ? QDir::homePath() : g_folderOverride;
        g_fileName = QDir(folder).filePath(QString::fromLatin1(kLogFileName));
    }
    return g_fileName;
}

bool EqualsSwitchIgnoringAsciiCase(const char* arg) {
    static const char kSwitch[] = "--debug-log";
    if (!arg) return false;
    for (size_t i = 0;; ++i) {
        char a = arg[i];
        const char b = kSwitch[i];
        // Only the argument is folded, so kSwitch must stay in lower case.
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        // A shorter argument differs here at its terminator, so the loop never reads past its end.
        if (a != b) return false;
        if (b == '\0') return true;
    }
}

QString FormatUnchecked(const char* format, va_list args) {
    char small[512];
    va_list copy;
    // A va_list is used up by one pass, so each vsnprintf call gets its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return QString::fromUtf8(format);  // bad format or unconvertible argument
    // n leaves out the terminator: 511 characters still fit into the 512 bytes, 512 need the
    // second pass.
    if (size_t(n) < sizeof small) return QString::fromUtf8(small, n);
    std::vector<char> big(size_t(n) + 1);
    va_copy(copy, args);
    const int m = std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    if (m < 0) return QString::fromUtf8(format);
    return QString::fromUtf8(big.data(), std::min(m, n));
}

// Where the program's image is loaded, from the dynamic loader; 0 when unknown.
uintptr_t ImageBase() {
    // Asks the loader which image holds this very function.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ImageBase), &info) && info.dli_fbase)
        return reinterpret_cast<uintptr_t>(info.dli_fbase);
    return 0;
}

void LogUnhandled(const QString& className, const QString& message) {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    // C++ does not record where an exception was raised: the address stays 0, and so
    // does its offset inside the image.
    const uintptr_t addr = 0;
    const uintptr_t base = ImageBase();
    const uintptr_t offset = addr != 0 && base != 0 && addr >= base ? addr - base : 0;
    // Two hex digits a byte: 16 digits with 8-byte pointers.
    const int width = int(sizeof(void*) * 2);
    DebugLog(QStringLiteral("!!! UNHANDLED %1: %2 | addr=%3 base=%4 offset=%5")
                 .arg(className, message)
                 .arg(QString::number(qulonglong(addr), 16).toUpper().rightJustified(width, u'0'))
                 .arg(QString::number(qulonglong(base), 16).toUpper().rightJustified(width, u'0'))
                 .arg(QString::number(qulonglong(offset), 16).rightJustified(8, u'0')));
}

} // namespace

bool IsDebugLogRequested(int argc, const char* const* argv) {
    if (!argv) return false;
    // Starts at 1 because argv[0] is the program path.
    for (int i = 1; i < argc; ++i)
        if (EqualsSwitchIgnoringAsciiCase(argv[i])) return true;
    return false;
}

bool IsDebugLogRequested(const QStringList& argumentsAfterProgram) {
    for (const QString& a : argumentsAfterProgram) {
        // The switch has 11 characters. The test spares the conversion and also keeps out a longer
        // text with a NUL right after the switch, which would look equal as a C string.
        if (a.size() != 11) continue;
        const QByteArray bytes = a.toUtf8();
        if (EqualsSwitchIgnoringAsciiCase(bytes.constData())) return true;
    }
    return false;
}

void EnableDebugLogFromArgs(int argc, const char* const* argv) {
    g_enabled = IsDebugLogRequested(argc, argv);
}

void SetDebugLogEnabledForTesting(bool enabled) { g_enabled = enabled; }

void SetDebugLogFolderForTesting(const QString& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folderOverride = folder;
    // Drops the cached path, so that the next use builds it from the new folder.
    g_fileName.clear();
}

QString DebugLogFileName() {
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        return FileNameUnlocked();
    } catch (...) {
        return QString();
    }
}

bool DebugLogEnabled() { return g_enabled.load(std::memory_order_relaxed); }

void DebugLog(const QString& text) {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    try {
        // One write per entry, so a line is never split even by another process.
        QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
        line += "  ";
        line += text.toUtf8();
        line += '\n';
        // The line is complete by now, so the lock covers only the path and the file work.
        std::lock_guard<std::mutex> lock(g_mutex);
        QFile file(FileNameUnlocked());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(line);
            file.close();
        }
    } catch (...) {
        // the entry is lost; the caller goes on
    }
}

void DebugLogFmt(const char* format, ...) {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    if (!format) return;
    QString text;
    try {
        va_list args;
        va_start(args, format);
        text = FormatUnchecked(format, args);
        va_end(args);
    } catch (...) {
        return;
    }
    DebugLog(text);
}

QString ExceptionTypeName(const std::exception& e) {
    // Exceptions of the program's own class name themselves; the others go through their mangled
    // type name.
    if (auto* own = dynamic_cast<const Exception*>(&e)) return QString::fromLatin1(own->ClassName());
    const char* mangled = typeid(e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // The demangler allocates with malloc, so free is the match; on failure the pointer is null,
    // which free accepts.
    std::free(demangled);
    return name;
}

void DebugLogException(const QString& context, const std::exception& e) {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    try {
        DebugLog(QStringLiteral("!! EXCEPTION in ") + context + QStringLiteral(": ") + ExceptionTypeName(e) +
                 QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

void HandleUnhandledException(const std::exception& e) {
    try {
        LogUnhandled(ExceptionTypeName(e), QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

void HandleCurrentUnhandledException() {
    // Null outside a catch block; then there is nothing to log.
    const std::exception_ptr current = std::current_exception();
    if (!current) return;
    try {
        // Throwing it again is how its type is found: the handlers below sort it into standard and
        // unknown exceptions.
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        HandleUnhandledException(e);
    } catch (...) {
        try {
            LogUnhandled(QStringLiteral("unknown exception"), QString());
        } catch (...) {
        }
    }
}

bool DeliverGuarded(const std::function<bool()>& deliver,
                    const std::function<void(const QString&, const QString&)>& show) {
    QString className, message;
    try {
        return deliver();
    } catch (const EAbort&) {
        return false;  // the silent abort is never reported
    } catch (const std::exception& e) {
        HandleUnhandledException(e);
        // If fetching the texts fails, they may stay empty, but show is still called.
        try {
            className = ExceptionTypeName(e);
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
    } catch (...) {
        HandleCurrentUnhandledException();
        className = QStringLiteral("unknown exception");
    }
    // Runs after the handlers have ended, so the delivery's exception is no longer being handled
    // while the dialog is up.
    if (show) {
        try {
            show(className, message);
        } catch (...) {
            // An exception from the dialog is logged but not shown, which would only call the
            // dialog again.
            HandleCurrentUnhandledException();
        }
    }
    return false;
}

} // namespace tq
