/*
 * Derives a per-user folder name, creates and checks the folder, and sets the environment variable
 * last, so a failed check leaves it unchanged.
 */
#include "app/shell/runtime_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

QByteArray UserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return QByteArray::number(static_cast<qulonglong>(geteuid()));
}

} // namespace

bool EnsureRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return true;
    const QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + UserName();
    // EEXIST is accepted because an earlier run may have made the folder; the checks below then
    // decide.
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat: a link planted under that name by someone else is refused, not followed.
    if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // An existing folder may have a wider mode: 0755 differs from 0700 and is narrowed.
    if ((st.st_mode & 0777) != 0700 && chmod(dir.constData(), 0700) != 0) return false;
    return qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace tq
