#pragma once
// Loading of the user's brush tips: PNG pictures, ZIP archives of them or of .abr /
// .afbrushes packs (a ZIP with PNG brushes gives its PNGs only; members above 64 MiB
// are skipped), .abr and .afbrushes files.
#include "core/picture_repository.h"

#include <QStringList>

#include <functional>

namespace tq {

// Appends the tips found in the named files to brushList and returns how many it
// appended, at most PictureRepository::kMaxBrushCount. onProgress, when given, is
// called with the number appended so far after each tip; returning false stops the
// reading. An .afbrushes file that gives no tip shows the repository's format
// message and sets its BrushErrorShown. A ZIP that cannot be opened raises
// tq::Exception.
int LoadBrushBitmaps(PictureRepository& repository, const QStringList& files, BrushList& brushList,
                     const std::function<bool(int added)>& onProgress = {});

// True when the chosen files need the brush picker: a Photoshop or Affinity brush file
// (extension in any case), or a ZIP that holds such files and no PNG tip.
bool FilesNeedBrushPicker(const QStringList& files);

} // namespace tq
