/*
 * Reads nothing from the device, appends no tip and returns 0.
 */
#include "core/brush_file_readers.h"

namespace tq {

int LoadAFBrushes(QIODevice&, BrushList&, int, int, const BrushReport&) { return 0; }

} // namespace tq
