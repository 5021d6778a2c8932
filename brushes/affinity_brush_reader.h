#pragma once
// Reader of Affinity brush files (.afbrushes): a little-endian container of named
// entries packed with Zstandard or zlib; "Brushes.dat" holds the brush records, each
// brush image is a grid of 65,536-byte tiles stored as further entries and coded as
// running differences. Records are decoded in parallel; tips are appended in record
// order, each a coverage tip (brushes/coverage_tips.h) cropped to its painted pixels
// and shrunk to at most maxSize pixels (0 or less: no limit). Stops after maxCount
// tips (0 or less: no limit) or when report returns false; returns how many tips it
// appended. A file that is not such a container, or whose "Brushes.dat" cannot be
// unpacked, gives 0; a damaged record gives no tip. Entries are unpacked only up to
// their stated size (at most 64 MiB for "Brushes.dat", exactly 65,536 bytes for a
// tile), so a packed entry cannot grow past it.
#include "core/brush_file_readers.h"

#include <QIODevice>

namespace tq {

int ReadAffinityBrushes(QIODevice& stream, BrushList& brushList, int maxSize, int maxCount,
                        const BrushReport& report);

} // namespace tq
