#pragma once
#include <QString>
namespace tq {
// Path of an embedded resource: ":/" + relative path.
inline QString ResourcePath(const QString& relative) { return QStringLiteral(":/") + relative; }
}
