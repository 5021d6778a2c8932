#pragma once
// The name proposed when the result is saved, and the format it preselects: built
// from the opened file's name, the suffix of the last effect and the extension.
#include "workspace/save_formats.h"

#include <QString>

#include <span>

namespace tq {

// The name given when there is no opened file (a pasted or the default picture).
inline constexpr const char* kUntitledSaveName = "Tintoramique_image";

struct DefaultSaveName {
    QString folder;    // the opened file's folder; empty without one or for a bare name
    QString fileName;  // name with extension, no folder
    int formatIndex = 0;  // the row of SaveFormats() the chooser preselects

    // folder + "/" + fileName, or fileName alone without a folder.
    QString FilePath() const;
};

// The extension of the proposed name: ".svg" when a vector result is available;
// otherwise the opened file's extension in lower case, ".jpeg" becoming ".jpg" and
// anything but ".jpg", ".png" and ".webp" (no extension included) becoming ".png".
QString DefaultSaveExtension(const QString& sourceFileName, bool vectorAvailable);

// The proposed save name for the opened file `sourceFileName` (empty when there is
// none) after effect `effect` ran with `values` (-1 when none ran), with the "suffix"
// setting `suffixSetting`. Without an opened file: "Tintoramique_image.png", or ".svg"
// with a vector result. Otherwise, in the opened file's folder: its name without its
// extension, the effect suffix and DefaultSaveExtension.
DefaultSaveName MakeDefaultSaveName(const QString& sourceFileName, int effect, std::span<const int> values,
                                 bool vectorAvailable, const QString& suffixSetting);
// The same with the "suffix" setting read from the settings store.
DefaultSaveName MakeDefaultSaveName(const QString& sourceFileName, int effect, std::span<const int> values,
                                 bool vectorAvailable);

// `fileName` with its extension (from the last dot of the name part) replaced by
// `extension` (given with its dot), or `extension` appended when it has none. Used
// when the save dialog opens with the chosen format.
QString ReplaceExtension(const QString& fileName, const QString& extension);

} // namespace tq
