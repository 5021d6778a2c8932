#pragma once
// The font state that FONT sets and TEXT draws with.
#include "scripting/script_values.h"

#include <QRgb>
#include <QString>

namespace tq {

struct ScriptTextState {
    QString FontName = QStringLiteral("Arial");
    float FontSize = 24;
    ScriptFontStyleValue FontStyle;  // regular
    QRgb Color = 0xFFFFFFFFu;        // opaque white
    bool Shadow = false;

    bool operator==(const ScriptTextState&) const = default;
};

} // namespace tq
