#pragma once
// What an effect asks of a picture before it runs: the memory of its run, per pixel
// (its measured peak), and the smallest picture it has anything to work with. The
// engine knows no effect itself: the program hands it the effect families' table at
// start, as it does the routines.
#include <QSize>
#include <QtGlobal>

#include <span>

namespace tq {

struct EffectAdmission {
    int number;
    // Peak memory of one run per pixel of the picture: the decoded file, the source,
    // the result and the effect's working planes together.
    int bytesPerPixel;
    // Below this width or height the effect gives nothing to see: the picture is
    // handed back unchanged instead. 1 for an effect that works on any picture.
    int minWidth;
    int minHeight;
};

// Makes `table` the admission table (it must outlive every run: pass a static array).
// A later call replaces it.
void InstallEffectAdmissions(std::span<const EffectAdmission> table);
// The table installed (empty before the first install).
std::span<const EffectAdmission> InstalledEffectAdmissions();

// The entry of `effectNumber`; a number without one has kRunBytesPerPixel and no
// minimum size.
EffectAdmission AdmissionFor(int effectNumber);

// True when a run of `effectNumber` on a picture of `size` fits in `availableBytes`
// (negative: cannot be told, then only the reader's allocation limit counts).
bool EffectFitsInMemory(int effectNumber, QSize size, qint64 availableBytes);

// True when `size` is under the effect's smallest picture.
bool BelowEffectMinimum(int effectNumber, QSize size);

} // namespace tq
