/*
 * Serves the save formats as spans over one constant table and finds the row that matches an
 * extension.
 */
#include "workspace/save_formats.h"

#include <array>

namespace tq {

namespace {
// The vector format must stay last, because the offered rows are a prefix of this table and
// returned row numbers count from its start.
constexpr std::array<SaveFormat, 4> kSaveFormats{{
    {".jpg", "JPEG image (*.jpg)"},
    {".png", "PNG image (*.png)"},
    {".webp", "WebP image (*.webp)"},
    {".svg", "SVG vector image (*.svg)"},
}};
} // namespace

std::span<const SaveFormat> SaveFormats() { return kSaveFormats; }

std::span<const SaveFormat> OfferedSaveFormats(bool vectorAvailable) {
    return SaveFormats().first(vectorAvailable ? 4 : 3);
}

int PreselectedSaveFormat(const QString& extension, bool vectorAvailable) {
    const auto offered = OfferedSaveFormats(vectorAvailable);
    for (size_t row = 0; row < offered.size(); ++row) {
        if (extension.compare(QLatin1String(offered[row].extension), Qt::CaseInsensitive) == 0) return int(row);
    }
    return 0;
}

} // namespace tq
