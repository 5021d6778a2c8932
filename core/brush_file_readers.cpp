#include "core/brush_file_readers.h"

namespace tq {

int LoadABRBrushes(const QString&, TBrushList&, int, int, const TBrushReport&) { return 0; }

int LoadABRBrushes(QIODevice&, TBrushList&, int, int, const TBrushReport&) { return 0; }

int LoadAFBrushes(QIODevice&, TBrushList&, int, int, const TBrushReport&) { return 0; }

} // namespace tq
