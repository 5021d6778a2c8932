#pragma once
// The brush sheet of the stamp-painting effects (302 Oil pastel, 303 Watercolor
// splashes, 304 Impasto brushstrokes, 307 Stochastic painting). Before one of them
// runs, the engine calls its brush-sheet hook on the main thread; the hook puts the
// sheet the effect reads into the repository's working slot (Repository()->Brushes) and,
// for 304, the number of brushes to use.
#include "gfx/image.h"

#include <QImage>

#include <functional>

namespace tq {

// The user's imported brushes as the window holds them.
struct CustomBrushSheets {
    bool on302 = false, on303 = false, on304 = false;
    QImage bitmap302, bitmap303, bitmap304;
    int count304 = 0;
};

// Brushes of the built-in impasto sheet.
constexpr int kDefaultBrushCount = 40;

// Main thread: puts the sheet for `effect` into the working slot:
//   302: the custom sheet when on302, else the built-in pastel sheet;
//   303: the custom sheet when on303, else the built-in blot sheet;
//   304: the custom sheet and count304 when on304, else the built-in sheet and 40;
//   307: the built-in sheet unless on304 (then the working sheet stays as it is).
// Other numbers change nothing. A custom sheet that is switched on but empty
// falls back to the built-in one.
void PrepareBrushSheet(int effect, const CustomBrushSheets& custom);

// The brush count the last preparation for 304 set (40 before any).
int GlobalBrushCount();

// The working sheet and the brush count as they are now, read on the main thread
// (the run keeps what it took, whatever the window does with the sheet later).
struct BrushSheetOfRun {
    SharedPicture sheet;
    int brushCount = kDefaultBrushCount;
};
BrushSheetOfRun TakeBrushSheet();

// Installs the engine's brush-sheet hook. `custom` is asked on the main thread for
// the window's imported brushes; without it (no window) the built-in sheets serve.
void InstallBrushSheetHook(std::function<CustomBrushSheets()> custom = {});

} // namespace tq
