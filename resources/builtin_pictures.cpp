#include "resources/builtin_pictures.h"

#include <QtGlobal>
#include <QDir>

#include <mutex>

// Q_INIT_RESOURCE declares the registration function in the enclosing namespace, so
// it is called from the global one.
static void InitBuiltInPictureResource() { Q_INIT_RESOURCE(tq_pictures); }

namespace tq {

void RegisterBuiltInPictures() {
    static std::once_flag once;
    std::call_once(once, [] { InitBuiltInPictureResource(); });
}

QString BuiltInPicturePath(const QString& name) { return QStringLiteral(":/pictures/") + name; }

} // namespace tq
