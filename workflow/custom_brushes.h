#pragma once
// The brushes the user imported for the brush-based effects, per effect: a brush sheet
// for 302-304 (with its brush count for 304) and brush lists for 309 and 312. Main
// thread only.
#include "effects/oldpaint/op_brush.h"

#include <QImage>

namespace tq {

// What loading imported brushes did for the selected effect.
enum class LoadedBrushes {
    Stored,            // the effect paints with them now
    NoneLoaded,        // no tip came out: "Error loading custom brushes"
    NeedsOptimizer,    // 309: the optimizer prepares them first (StoreOptimizedBrushes)
    NotForThisEffect,  // the selected effect paints with no imported brushes
};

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
    // `count` tips packed into `atlas` (a brush sheet of 256 x 256 cells, 8 to a row)
    // for `effect`: the sheet for 302-304 (and the count for 304), the painter brushes
    // for 312. The count of the last sheet is kept whatever happens; nothing else
    // changes when no tip came out.
    LoadedBrushes StoreLoaded(int effect, const QImage& atlas, int count);
    // The optimizer's brushes for 309 (none: "Error loading custom brushes"). True when
    // some were stored.
    bool StoreOptimized(OPBrushList brushes);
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
