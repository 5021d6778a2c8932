#pragma once
// Row passes of the photo lab effects: the rows run in parallel bands, slice after
// slice; between slices the calling thread (which holds the run's context) checks
// for a cancel and may report progress.
#include <functional>

namespace tq {

// Runs rows(y0, y1) over [0, height) in `slices` consecutive parallel slices. Before
// each slice it asks IsEffectCancelled() and stops when it holds (returning false);
// after each it calls done(end row of the slice) when given. True when every row ran.
bool RunRowSlices(int height, int slices, const std::function<void(int, int)>& rows,
                  const std::function<void(int)>& done = {});

} // namespace tq
