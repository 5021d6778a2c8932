#pragma once
// Writing brush tips out as PNG files "brush_001.png", "brush_002.png", ... into a
// folder, numbered by the tips written (not by their places in a list).
#include "core/brush_file_readers.h"

#include <QString>
#include <QStringList>

namespace tq {

// "brush_%.3d.png" with `number` (1 gives "brush_001.png").
QString BrushPngName(int number);

// The paths `count` tips would be written to in `folder` (a "/" is added when the
// folder has none).
QStringList BrushPngPaths(const QString& folder, int count);

struct BrushPngExport {
    int written = 0;  // files written, in order, before any failure
    QString error;    // empty when every file was written; else the reason
};

// Writes every tip as a PNG (the picture's own PNG encoding), each through a save
// file that replaces the old file only once the new one is complete. The first
// failure stops the writing: the files before it stay written, the failed one is
// left as it was.
BrushPngExport ExportBrushPngs(const QString& folder, const BrushList& tips);

} // namespace tq
