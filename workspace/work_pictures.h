#pragma once
// The two pictures the window works on: the source (the picture opened, which effects
// start from) and the current result (the picture shown, saved and printed), with the
// undo history of both, the file the source came from and whether the result holds
// changes not yet saved. Main thread only.
#include "gfx/image.h"
#include "workspace/image_history.h"

#include <QString>

#include <memory>

namespace tq {

struct WorkPictures {
    SharedPicture result;
    SharedPicture source;
    std::unique_ptr<ImageHistory> history = std::make_unique<ImageHistory>();
    QString sourceFileName;
    bool unsavedChanges = false;

    bool HasBoth() const { return result && source; }
    // Both pictures as they are now become the newest history state.
    void SaveState() { history->Save(result, source); }
};

} // namespace tq
