#pragma once
// Names of members of ZIP archives the user hands us (brush packs, LUT packs, script
// packs). A member name is only ever used to pick a reader by its extension and to
// show the user which member failed; it never becomes a path on disk.
#include <QString>

namespace tq {

// True for the litter that macOS archivers add: a name starting with "__MACOSX/"
// (case-sensitive), or whose file part (after the last "/") starts with "._".
bool IsJunkZipEntry(const QString& name);

// The file part of a member or file name: what follows the last "/" (or "\\").
QString ZipEntryFilePart(const QString& name);

// The extension of the file part, with its dot, ASCII letters in lower case
// (".png"); empty when the file part has no dot.
QString LowerExtension(const QString& name);

} // namespace tq
