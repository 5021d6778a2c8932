#include "gfx/regular_files.h"

#include <QFile>

#include <sys/stat.h>

namespace tq {

bool IsRegularFile(const QString& path) {
    if (path.isEmpty()) return false;
    // Qt's embedded resources are files of the program itself.
    if (path.startsWith(u':')) return QFile::exists(path);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode);
}

} // namespace tq
