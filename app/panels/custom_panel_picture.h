#pragma once
// A frame or texture of the user's own: the open dialog over the picture files, the
// file read through the decoder chain, and the chain's message when it cannot be read.
#include "gfx/image.h"

#include <QString>

#include <optional>

namespace tq {

class Prompts;

struct CustomPanelPicture {
    QString name;  // the file's name without its extension, as the gallery lists it
    SharedPicture image;
};

// Nothing when the user chose no file or the file could not be read (said to the user).
std::optional<CustomPanelPicture> ChooseCustomPanelPicture(Prompts& prompts, const QString& title);

} // namespace tq
