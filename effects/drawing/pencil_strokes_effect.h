#pragma once
// Effect 101, pencil strokes (Pencil6, declared in drawing_effects.h): the pieces
// worth checking on their own.
#include "gfx/image.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>

namespace tq {

// Number of iterations of the stroke search for a picture of width x height and the
// "number of strokes" slider p3: 20 p3 + 100 in a preview, scaled by the picture's
// area in a full run.
int Pencil6Iterations(int width, int height, int p3, bool preview);

// How the stroke search is run, and what it reports (for tests and measurements).
struct Pencil6Tuning {
    // Up to `lookAhead` stroke candidates are drawn in advance and scored in parallel,
    // then taken in order, and any whose picture changed meanwhile is scored again.
    // 1 scores every candidate just when it is drawn. The result does not depend on it.
    int lookAhead = 512;
    // Threads scoring candidates besides the caller; -1: from the effect thread count.
    int helpers = -1;
    // Called on the calling thread before each iteration of the search, after the
    // cancellation check.
    std::function<void(int)> onIteration;
    // Counts the passes of scoring threads that found nothing to score.
    std::atomic<int64_t>* idlePasses = nullptr;
    // Counts the passes of scoring threads that scored something.
    std::atomic<int64_t>* busyPasses = nullptr;
    // Set to the random tries for stroke centres the search took, and to the
    // candidates (accepted tries) among them.
    int64_t* tries = nullptr;
    int64_t* candidates = nullptr;
};

void Pencil6Tuned(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview,
                  const Pencil6Tuning& tuning);

// The effect with a chosen look-ahead (see Pencil6Tuning::lookAhead).
void Pencil6WithLookAhead(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                          bool preview, int lookAhead);

} // namespace tq
