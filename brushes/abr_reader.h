#pragma once
// Reader of Photoshop brush files (.abr): every sampled brush (versions 1 and 2 in
// brush records; 6, 7 and 10 in the "samp" block) becomes a tip whose coverage is the
// sample's grey values. Computed brushes, names, patterns and the rest are skipped.
//
// Each appended tip is shrunk to at most maxSize pixels (0 or less: no limit); the
// reader stops decoding after maxCount tips (0 or less: no limit) or when report
// returns false, and returns how many tips it appended. An unknown or damaged header
// gives no tips; a truncated file ends the walk with the tips read so far (logged
// with the file's name); an unusable sample or one whose pixels are not all in the
// file is skipped, before any buffer is allocated for it.
#include "core/brush_file_readers.h"

#include <QIODevice>
#include <QString>

namespace tq {

int ReadABRBrushes(QIODevice& stream, BrushList& brushList, int maxSize, int maxCount, const BrushReport& report,
                   const QString& nameForLog = {});
// Reads the whole file first; a file that cannot be read gives 0.
int ReadABRBrushFile(const QString& fileName, BrushList& brushList, int maxSize, int maxCount,
                     const BrushReport& report);

} // namespace tq
