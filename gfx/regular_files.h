#pragma once
// Only regular files are read as pictures, look-up tables or tile sets: a named pipe
// would keep the reader waiting for a writer without end, and a device would be read
// without end.
#include <QString>

namespace tq {

// True when `path` names a regular file (a symbolic link is followed) or one of the
// program's embedded resources (":/...").
bool IsRegularFile(const QString& path);

} // namespace tq
