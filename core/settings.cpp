#include "core/settings.h"

#include "core/debug_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tq {

namespace {

// All state of the store. The program uses it from the main thread only; the lock
// keeps a stray call from another thread from corrupting the list.
std::mutex g_mutex;
QStringList g_lines;           // the file's lines, in order
bool g_loaded = false;         // the file was (attempted to be) read in this run
bool g_keepOldFile = false;    // the file on disk could not be read: rename it aside before writing
QString g_baseFolderOverride;  // tests: stands in for the Documents folder

const char kProductFolder[] = "Tintoramique";
const char kFileName[] = "settings.txt";
// A settings file holds a few dozen short lines; anything this large is not one.
constexpr qsizetype kMaxSettingsFileBytes = qsizetype(1) << 20;

QString FolderUnlocked() {
    QString base = g_baseFolderOverride;
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty()) base = QDir::homePath();
    return QDir(base).filePath(QString::fromLatin1(kProductFolder));
}

QString FileNameUnlocked() {
    return QDir(FolderUnlocked()).filePath(QString::fromLatin1(kFileName));
}

// Decodes the whole file: a UTF-8 or UTF-16 byte-order mark selects the encoding,
// otherwise UTF-8. Malformed sequences and NUL characters (a file zeroed by a crash,
// or binary data) make the text undecodable.
bool DecodeSettingsText(const QByteArray& bytes, QString& text) {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    }
    const QByteArrayView body = QByteArrayView(bytes).sliced(skip);
    if (encoding != QStringConverter::Utf8 && body.size() % 2 != 0) return false;  // cut in mid-character
    // The mark was taken off above; a second one is text (it may start a key).
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    text = decoder.decode(body);
    if (decoder.hasError()) return false;
    return !text.contains(QChar(u'\0'));
}

// Splits at CR, LF or CR LF; a final line end does not start another line.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

// Index of the first line whose name (the text before its first "=") is `key`,
// ignoring case; -1 when there is none. Lines without "=" have no name.
qsizetype IndexOfName(const QString& key) {
    if (key.isEmpty()) return -1;
    for (qsizetype i = 0; i < g_lines.size(); ++i) {
        const QString& line = g_lines[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

bool AcceptableSettingsFile(const struct stat& st, QString& why) {
    if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("not a regular file");
        return false;
    }
    if (st.st_size >= kMaxSettingsFileBytes) {
        why = QStringLiteral("%1 bytes, too large").arg(qint64(st.st_size));
        return false;
    }
    return true;
}

// Reads the whole settings file, but only a regular file (a link is followed) of less
// than kMaxSettingsFileBytes: a link to a device, a FIFO or a huge file would keep the
// start-up reading (or waiting) without end. The kind is checked before opening, so a
// device is never opened, and again on the opened file, which is opened without
// waiting for a writer and read no further than the limit even if it grows meanwhile.
bool ReadSettingsFile(const QString& fileName, QByteArray& bytes, QString& why) {
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!AcceptableSettingsFile(st, why)) return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    bool ok = ::fstat(fd, &st) == 0 && AcceptableSettingsFile(st, why);
    if (ok) {
        bytes.resize(kMaxSettingsFileBytes);
        qsizetype total = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = QString::fromLocal8Bit(std::strerror(errno));
                ok = false;
                break;
            }
            if (n == 0) break;
            total += n;
            if (total == bytes.size()) {
                why = QStringLiteral("grew beyond the size limit while being read");
                ok = false;
                break;
            }
        }
        bytes.resize(ok ? total : 0);
    }
    ::close(fd);
    return ok;
}

void EnsureLoadedUnlocked() {
    if (g_loaded) return;
    g_loaded = true;  // set before reading: a failed read is not repeated
    const QString fileName = FileNameUnlocked();
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink()) return;
    QString text;
    QByteArray bytes;
    QString why;
    bool ok = ReadSettingsFile(fileName, bytes, why);
    if (ok && !DecodeSettingsText(bytes, text)) {
        ok = false;
        why = QStringLiteral("not decodable text");
    }
    if (!ok) {
        g_keepOldFile = true;
        DebugLog(QStringLiteral("!! Settings: cannot read or decode \"%1\" (%2); running with defaults, "
                                "the file will be kept under another name before the next write")
                     .arg(fileName, why));
        return;
    }
    g_lines = SplitLines(text);
}

// Renames an unreadable settings file aside so that writing never destroys it.
bool KeepOldFileUnlocked(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink()) return true;  // gone meanwhile: nothing to keep
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = fileName + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = fileName + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QDir().rename(fileName, target)) {
        DebugLog(QStringLiteral("!! Settings: cannot rename the unreadable \"%1\" aside; not overwriting it")
                     .arg(fileName));
        return false;
    }
    DebugLog(QStringLiteral("!! Settings: the unreadable settings file was kept as \"%1\"").arg(target));
    return true;
}

bool SaveUnlocked() {
    const QString folder = FolderUnlocked();
    if (!QDir().mkpath(folder)) {
        DebugLog(QStringLiteral("!! Settings: cannot create the folder \"%1\"").arg(folder));
        return false;
    }
    const QString fileName = FileNameUnlocked();
    if (g_keepOldFile) {
        if (!KeepOldFileUnlocked(fileName)) return false;
        g_keepOldFile = false;
    }
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : std::as_const(g_lines)) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        DebugLog(QStringLiteral("!! Settings: cannot write \"%1\": %2").arg(fileName, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

bool BreaksLayout(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

} // namespace

QString SettingsFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return FolderUnlocked();
}

QString SettingsFileName() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return FileNameUnlocked();
}

void SetSettingsBaseFolderForTesting(const QString& documentsFolder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_baseFolderOverride = documentsFolder;
    g_lines.clear();
    g_loaded = false;
    g_keepOldFile = false;
}

void EnsureSettingsLoaded() {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoadedUnlocked();
}

bool SaveSettings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return SaveUnlocked();
}

QString GetSetting(const QString& key, const QString& defaultValue) {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoadedUnlocked();
    const qsizetype i = IndexOfName(key);
    if (i < 0) return defaultValue;
    const QString& line = g_lines[i];
    return line.mid(line.indexOf(u'=') + 1);
}

void SetSetting(const QString& key, const QString& value) {
    if (key.isEmpty() || key.contains(u'=') || BreaksLayout(key) || BreaksLayout(value)) {
        DebugLog(QStringLiteral("!! Settings: refused to store key \"%1\" (the key or its value "
                                "cannot be written as one line)").arg(key));
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoadedUnlocked();
    const qsizetype i = IndexOfName(key);
    if (value.isEmpty()) {
        if (i >= 0) g_lines.removeAt(i);
    } else if (i >= 0) {
        g_lines[i] = key + u'=' + value;
    } else {
        g_lines << key + u'=' + value;
    }
    SaveUnlocked();
}

} // namespace tq
