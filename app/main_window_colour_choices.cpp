// The window's colour choices for the LUT and palette transfer effects: the chosen
// LUT, the reference picture and the palette the effect extracted from it.
#include "app/main_window.h"

#include "gfx/resample.h"
#include "resources/builtin_pictures.h"
#include "workflow/embedded_luts.h"
#include "workspace/picture_files.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Pictures at least this large are read again reduced.
constexpr qint64 kHugeReference = 50000001;

// An empty path stands for the built-in picture and a missing file gives null. A large file is
// decoded in full first, then read again reduced; if the second read fails, the full picture is
// kept.
SharedPicture ReadReference(const QString& path) {
    if (path.isEmpty()) {
        RegisterBuiltInPictures();
        return MakeImage(QImage(BuiltInPicturePath(QStringLiteral("PALETTEREF.png"))));
    }
    if (!QFileInfo::exists(path)) return nullptr;
    SharedPicture picture = DecodeImageFile(path);
    // Widening to qint64 before multiplying keeps the pixel count from overflowing int.
    if (picture && qint64(picture->width()) * picture->height() >= kHugeReference) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid()) {
            // The longer side becomes 1024: a 10000 x 6000 picture gives s = 0.1024 and is read at
            // 1024 x 614. The lower bound of 1 keeps a very thin picture from losing a side.
            const double s = 1024.0 / std::max(size.width(), size.height());
            reader.setScaledSize(QSize(std::max(1, int(std::lround(s * size.width()))),
                                       std::max(1, int(std::lround(s * size.height())))));
            if (SharedPicture reduced = MakeImage(reader.read())) picture = reduced;
        }
    }
    return picture;
}

} // namespace

LutChoice MainWindow::CurrentLut() {
    // The three fields are copied under one lock, so the caller gets a path, data and name that
    // belong to the same choice.
    std::lock_guard<std::mutex> lock(FColourChoiceLock);
    return {FLUTFilePath, FLUTData, FLUTName};
}

SharedPicture MainWindow::PaletteReference() {
    std::lock_guard<std::mutex> lock(FColourChoiceLock);
    return FPaletteRefImage;
}

void MainWindow::ShowPaletteSwatches(const std::vector<uint32_t>& swatches) {
    if (FDestroying.load()) return;
    // The reference box that shows them belongs to the palette panel.
    FPaletteSwatches = swatches;
}

void MainWindow::SetLutChoice(const QString& name, const QByteArray& data, const QString& filePath) {
    {
        std::lock_guard<std::mutex> lock(FColourChoiceLock);
        FLUTName = name;
        // Either the path or the data is kept and the other is cleared, so a new choice leaves
        // nothing of the former one behind.
        if (!filePath.isEmpty()) {
            FLUTFilePath = filePath;
            FLUTData.clear();
        } else {
            FLUTFilePath.clear();
            FLUTData = data;
        }
    }
    ArmPreviewTimer();
}

void MainWindow::InitEmbeddedLUTs() {
    const std::optional<EmbeddedLut> look = FirstEmbeddedLut();
    if (!look) return;
    {
        std::lock_guard<std::mutex> lock(FColourChoiceLock);
        // A look without data still sets the name, but leaves the data alone and starts no
        // preview.
        if (!look->data.isEmpty()) FLUTData = look->data;
        FLUTName = look->name;
    }
    if (!look->data.isEmpty()) ArmPreviewTimer();
}

bool MainWindow::LoadEmbeddedLUT(const QString& name) {
    const std::optional<EmbeddedLut> look = FindEmbeddedLut(name);
    if (!look) return false;
    {
        std::lock_guard<std::mutex> lock(FColourChoiceLock);
        FLUTData = look->data;
        FLUTName = look->name;
        // Dropping the path keeps an earlier file choice from standing beside the embedded data.
        FLUTFilePath.clear();
    }
    ArmPreviewTimer();
    return true;
}

bool MainWindow::LoadPaletteReference(const QString& path) {
    const SharedPicture picture = ReadReference(path);
    if (!picture) return false;
    // The longer side is limited to 512 and small pictures are not enlarged: 2048 x 1024 gives
    // 0.25 and 512 x 256, while 300 x 200 stays as it is.
    const double s = std::min(1.0, 512.0 / std::max(picture->width(), picture->height()));
    SharedPicture reference = picture;
    if (s < 1)
        reference = MakeImage(ResizeImage(*picture, std::max(1, int(std::nearbyint(s * picture->width()))),
                                          std::max(1, int(std::nearbyint(s * picture->height()))),
                                          ResampleFilter::Bilinear));
    if (!reference) return false;
    {
        // Fields change only after reading and resizing have succeeded, so a failed load leaves
        // the former reference, path and swatches in place.
        std::lock_guard<std::mutex> lock(FColourChoiceLock);
        FPaletteRefImage = reference;
        FPaletteRefPath = path;
    }
    FPaletteSwatches.clear();
    return true;
}

void MainWindow::LoadColourChoiceDefaults(int effect) {
    // Defaults fill in only what is missing, so a LUT or reference already chosen survives a
    // switch between effects. The empty path asks ReadReference for the built-in picture.
    if (effect == 404 && FLUTFilePath.isEmpty() && FLUTData.isEmpty()) InitEmbeddedLUTs();
    if (effect == 406 && !FPaletteRefImage) LoadPaletteReference(QString());
}

void MainWindow::ClearColourChoices() {
    {
        // Everything goes under one lock, so CurrentLut cannot return a half-cleared choice.
        std::lock_guard<std::mutex> lock(FColourChoiceLock);
        FLUTData.clear();
        FLUTName.clear();
        FLUTFilePath.clear();
        FPaletteRefImage.reset();
        FPaletteRefPath.clear();
    }
    FPaletteSwatches.clear();
}

} // namespace tq
