#pragma once
// TEXT's and WATERMARK's renderers: a line of text or a picture file laid onto a copy
// of a picture, placed by an anchor per axis (pixels: the left or top edge; percent p:
// the point at p % with the item's left/top edge on it below 50, its centre at 50,
// its right/bottom edge above 50). Pure functions of their inputs (and the installed
// fonts and the file); any thread. A surface that cannot be made, an empty text or an
// undecodable file give the picture back unchanged.
#include "gfx/image.h"
#include "scripting/script_values.h"

#include <QRgb>
#include <QString>

namespace tq {

struct ScriptTextStyle {
    QString family;
    float size = 24;
    ScriptFontStyleValue style;
    QRgb color = 0xFFFFFFFFu;
    bool shadow = false;
};

// The text's tight glyph bounds sit at the anchored edges. A family the system lacks
// falls back to "Arial", then to the default family; a missing italic face is slanted
// by a -0.25 shear. The shadow: offset and blur sigma max(2, 0.05 size) and
// max(2, 0.04 size), black at alpha 221 (times the text's alpha).
SharedPicture RenderScriptText(const SharedPicture& picture, float x, bool xPercent, float y, bool yPercent,
                               const QString& text, const ScriptTextStyle& style);

// The file decoded, trimmed of transparent margins, `width` wide (percent of the
// picture's width, pixels, or when 0 or less its own width but at most a quarter of
// the picture's), aspect kept, drawn with `alphaPercent` opacity.
SharedPicture RenderScriptWatermark(const SharedPicture& picture, float x, bool xPercent, float y, bool yPercent,
                                    const QString& fileName, float width, bool widthPercent, float alphaPercent);

// The left (or top) edge of an item `extent` long anchored at `value` on a side
// `side` long.
double ScriptAnchorEdge(float value, bool percent, int side, double extent);

} // namespace tq
