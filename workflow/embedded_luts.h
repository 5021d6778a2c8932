#pragma once
// The built-in colour looks: the .cube members of the embedded LUT archive.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tq {

struct EmbeddedLut {
    QString name;     // the member's file name without folder and extension
    QByteArray data;  // its .cube text
};

// The first .cube member in archive order; nothing when the archive holds none or
// cannot be read.
std::optional<EmbeddedLut> FirstEmbeddedLut();

// The names of the .cube members in archive order (the built-in looks as listed).
std::vector<QString> EmbeddedLutNames();

// The first .cube member whose name equals `name` ignoring ASCII case.
std::optional<EmbeddedLut> FindEmbeddedLut(const QString& name);

} // namespace tq
