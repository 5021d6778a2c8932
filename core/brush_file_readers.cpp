#include "core/brush_file_readers.h"

namespace tq {

int LoadABRBrushes(const QString&, BrushList&, int, int, const BrushReport&) { return 0; }

int LoadABRBrushes(QIODevice&, BrushList&, int, int, const BrushReport&) { return 0; }

int LoadAFBrushes(QIODevice&, BrushList&, int, int, const BrushReport&) { return 0; }

} // namespace tq
