#pragma once
// What effects keep between previews of one picture (an analysis, a smoothed colour
// layer, a memo of costs) belongs to that picture: it is let go of when the window's
// source picture changes and when a whole run needs the memory. The engine knows no
// effect itself: the program hands it the effect families' clear routines at start,
// as it does the routines and their admissions.
#include <span>

namespace tq {

// Lets go of what one effect keeps for its next preview. Safe on any thread.
using PreviewCacheClear = void (*)();

// Makes `clears` the routines ReleasePreviewCaches runs (it must outlive every run:
// pass a static array). A later call replaces them.
void InstallPreviewCaches(std::span<const PreviewCacheClear> clears);
// The routines installed (none before the first install).
std::span<const PreviewCacheClear> InstalledPreviewCaches();

// Runs every installed clear routine.
void ReleasePreviewCaches();

} // namespace tq
