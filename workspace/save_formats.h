#pragma once
// The file formats a picture is saved in, as the save chooser lists them, and the row
// it preselects for a default file name.
#include <QString>

#include <span>

namespace tq {

struct SaveFormat {
    const char* extension;    // with its dot, lower case
    const char* description;  // English; translated where it is shown
};

// The four rows in order: JPEG, PNG, WebP, SVG. The SVG row is offered only when the
// picture carries a vector result.
std::span<const SaveFormat> SaveFormats();

// The rows the chooser offers: the first three, or all four with a vector result.
std::span<const SaveFormat> OfferedSaveFormats(bool vectorAvailable);

// The row the chooser starts on: the offered row whose extension equals `extension`
// (with its dot; letter case ignored), row 0 when none does.
int PreselectedSaveFormat(const QString& extension, bool vectorAvailable);

} // namespace tq
