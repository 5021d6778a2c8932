#pragma once
// Effect 404, LUTs: the chosen .cube table applied to the picture, blended by the
// intensity, then the tone chain.
#include "effects/photolab/cube_lut.h"
#include "engine/effect_host.h"

#include <QString>

namespace tq {

// The cache key of a choice: for a file "F:" + a hash of its content + ":" + path
// (so a file replaced under the same name is read again; "U:" + path, which is never
// served from the cache, when it cannot be read), else "D:" + a hash of the text's
// content (never the buffer's address, which a later buffer may reuse, nor the name,
// which a table from a user's archive may share with a built-in one), else "N:" +
// name.
QString LutCacheKey(const LutChoice& choice);

// The table of `choice`: from the one-entry cache when the key matches, else parsed
// (text before file) and, when valid, cached. size 0 when nothing usable is chosen.
// An existing file that cannot be read throws.
CubeLut LoadChosenLut(const LutChoice& choice);

// Forgets the cached table (tests).
void ClearLutCache();

} // namespace tq
