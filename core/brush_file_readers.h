#pragma once
// Brush lists, and the reader of Affinity .afbrushes packs. The reader appends the
// brush tips it reads to a brush list (every tip scaled to at most MaxSize pixels),
// calls Report after each appended tip and stops when Report returns false or after
// MaxCount tips; it returns how many tips it appended.
//
// Not written yet: the reader reads nothing and returns 0, so an .afbrushes file is
// reported as an unsupported format. (Photoshop .abr files: brushes/abr_reader.h.)
#include "gfx/image.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <vector>

namespace tq {

// A list of brush tips; each tip is a picture whose alpha is the brush mark.
using BrushList = std::vector<SharedPicture>;
// Called after each appended tip; false asks the reader to stop.
using BrushReport = std::function<bool()>;

// Reads an Affinity brush file held in a stream; 0 when the format is not recognised.
int LoadAFBrushes(QIODevice& stream, BrushList& brushList, int maxSize = 256, int maxCount = 150,
                  const BrushReport& report = {});

} // namespace tq
