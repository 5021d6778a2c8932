#pragma once
// The brushes the user imported for the brush-based effects, per effect: a brush sheet
// for 302-304 (with its brush count for 304) and brush lists for 309 and 312. Main
// thread only.
#include "effects/oldpaint/op_brush.h"

#include <QImage>

namespace tq {

struct CustomBrushes {
    bool on302 = false, on303 = false, on304 = false, on309 = false;
    QImage bitmap302, bitmap303, bitmap304;
    int count304 = 0;
    OPBrushList brushes309, brushes312;  // the palette knife's and the brushstrokes' painter brushes
    int globalCount = 40;

    // Whether `effect` paints with imported brushes now.
    bool InUse(int effect) const {
        switch (effect) {
            case 302: return on302;
            case 303: return on303;
            case 304: return on304;
            case 309: return on309;
            case 312: return !brushes312.empty();
            default: return false;
        }
    }
    // `effect` goes back to its own brushes.
    void ResetFor(int effect) {
        switch (effect) {
            case 302: on302 = false; break;
            case 303: on303 = false; break;
            case 304: on304 = false; break;
            case 309:
                on309 = false;
                brushes309.clear();
                break;
            case 312: brushes312.clear(); break;
            default: break;
        }
    }
    // Every effect back to its own brushes.
    void Clear() {
        on302 = on303 = on304 = false;
        bitmap302 = bitmap303 = bitmap304 = QImage();
        count304 = 0;
        on309 = false;
        brushes309.clear();
        brushes312.clear();
        globalCount = 40;
    }
};

} // namespace tq
