#pragma once
// The smart eraser's optional neural back end: an inpainting model run through the
// ONNX Runtime, both found beside the program. Nothing of it ships; when either file
// is missing, or anything in the runtime fails, the back end gives an empty result
// and the eraser fills with its own patch methods. The user sees no message.
//
// Only two folders are searched, both inside the install: <program folder>/EraserNN/
// and the program folder itself. A candidate file is skipped (and logged) when its
// real path leaves those two folders or when it or its folder can be written by
// anyone but its owner, so nobody but the installer can make the program run code.
#include "brushes/fill_records.h"

#include <string>
#include <vector>

namespace tq {

class RuntimeLoader;

enum class NetWhere { None, Program, User };

// File names of the model and of the runtime library (tried in this order).
inline constexpr const char* kEraserModelName = "migan_pipeline_v2.onnx";
inline constexpr const char* kEraserRuntimeNames[] = {"libonnxruntime.so", "libonnxruntime.so.1"};

// Load states.
constexpr int kNetNotTried = 0;
constexpr int kNetReady = 1;
constexpr int kNetFailed = 2;

// The folders searched, in order, each ending in "/": the program folder's
// "EraserNN/", then the program folder.
std::vector<std::string> EraserSearchDirs();

// Program when a search folder holds an acceptable model file, else None. User is
// never given: there is no per-user add-on folder.
NetWhere EraserWhere();
// There is no downloadable add-on: always false.
bool EraserAddOnAvailable();

// Fills the pixels of a w x h block whose mask byte is non-zero with the model's
// colours (alpha 255) and copies every other pixel; empty when there is no model or
// runtime, the block is smaller than 8 x 8, a pixel is not fully opaque, the arrays
// are short, the output has another shape or any runtime call fails. Loads the
// runtime on the first call (once per process; a failed load is never retried). Safe
// from any thread; the floating-point environment is the same after the call.
PixelWords EraserInpaint(const PixelWords& pixels, const BytePlane& mask, int w, int h);

// Intra-op thread count of the session (0 = the runtime chooses); read when the
// session is created. The thread-limit listener keeps it at
// min(EffectThreadCount(), CpuCount()).
int EraserIntraOpThreads();
void SetEraserIntraOpThreads(int threads);

// The load state (0 not tried, 1 ready, 2 failed).
int EraserLoadState();

// Tests: a fresh back end (state 0, nothing loaded) that loads through `loader`
// (null: the system's) with `programFolder` (ending in "/"; empty: the running
// program's) as the base of the search.
void ResetEraserNetForTesting(RuntimeLoader* loader, const std::string& programFolder);

} // namespace tq
