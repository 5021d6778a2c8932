// The colour choices of the LUT and palette-transfer effects.
#include "workflow/colour_choices.h"

#include "gfx/resample.h"
#include "gfx/srgb_pictures.h"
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

// A picture of that many pixels or more (by its header) is read reduced to at most
// 1024 pixels on its longer side, never whole first.
SharedPicture ReadReducedReference(const QString& path, QSize size) {
    // The scaled size is set before the read, so the decoder delivers the small picture itself. A
    // 10000 x 6000 file has s = 0.1024 and comes out 1024 x 614.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const double s = 1024.0 / std::max(size.width(), size.height());
    // Each side is held at 1 or more, as the short side of a very long, thin picture would
    // otherwise round to 0.
    reader.setScaledSize(QSize(std::max(1, int(std::lround(s * size.width()))),
                               std::max(1, int(std::lround(s * size.height())))));
    QImage read = reader.read();
    if (read.isNull()) return nullptr;
    ConvertToSrgb(read);  // as the decoder chain gives it
    return MakeImage(std::move(read));
}

// An empty path means the built-in reference. Null comes back for a missing file, and
// DecodeImageFile's answer is passed on as it is.
SharedPicture ReadReference(const QString& path) {
    if (path.isEmpty()) {
        // Registered first, because the path asked for on the next line names a picture among the
        // built-in resources.
        RegisterBuiltInPictures();
        return MakeImage(QImage(BuiltInPicturePath(QStringLiteral("PALETTEREF.png"))));
    }
    if (!QFileInfo::exists(path)) return nullptr;
    // Only the header is read here. The product is taken in 64 bits, since two int sides can
    // overflow. 10000 x 5000 stays just under the limit and is decoded whole, 10000 x 5001 is read
    // reduced. An unreadable header or a failed reduced read falls through to the full decoder.
    const QSize header = QImageReader(path).size();
    if (header.isValid() && qint64(header.width()) * header.height() >= kHugeReference)
        if (SharedPicture reduced = ReadReducedReference(path, header)) return reduced;
    return DecodeImageFile(path);
}

} // namespace

// The fields are copied under one lock, so a worker cannot pair the name or serial of one LUT with
// the text of another.
LutChoice ColourChoices::CurrentLut() const {
    std::lock_guard<std::mutex> lock(lock_);
    return {lutFilePath_, lutData_, lutName_, lutSerial_};
}

SharedPicture ColourChoices::PaletteReference() const {
    std::lock_guard<std::mutex> lock(lock_);
    return paletteReference_;
}

QString ColourChoices::LutName() const {
    std::lock_guard<std::mutex> lock(lock_);
    return lutName_;
}

QString ColourChoices::PaletteReferencePath() const {
    std::lock_guard<std::mutex> lock(lock_);
    return paletteReferencePath_;
}

// File and text exclude each other: setting one empties the other, and a non-empty path wins over
// any data passed with it.
void ColourChoices::SetLutChoice(const QString& name, const QByteArray& data, const QString& filePath) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        lutName_ = name;
        ++lutSerial_;
        if (!filePath.isEmpty()) {
            lutFilePath_ = filePath;
            lutData_.clear();
        } else {
            lutFilePath_.clear();
            lutData_ = data;
        }
    }
    // Called after the lock is released: the mutex is not recursive, and a listener that asks for
    // CurrentLut() would otherwise block on it.
    Changed();
}

// Leaves lutFilePath_ alone; LoadDefaultsFor calls this only while no file is chosen.
void ColourChoices::InitEmbeddedLUTs() {
    const std::optional<EmbeddedLut> look = FirstEmbeddedLut();
    if (!look) return;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!look->data.isEmpty()) lutData_ = look->data;
        lutName_ = look->name;
        ++lutSerial_;
    }
    if (!look->data.isEmpty()) Changed();
}

bool ColourChoices::LoadEmbeddedLUT(const QString& name) {
    const std::optional<EmbeddedLut> look = FindEmbeddedLut(name);
    if (!look) return false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        lutData_ = look->data;
        lutName_ = look->name;
        lutFilePath_.clear();
        ++lutSerial_;
    }
    Changed();
    return true;
}

bool ColourChoices::LoadPaletteReference(const QString& path) {
    const SharedPicture picture = ReadReference(path);
    if (!picture) return false;
    // The factor never exceeds 1, so small pictures are not enlarged but shared as they are. A
    // 2048 x 1000 picture gives s = 0.25 and becomes 512 x 250.
    const double s = std::min(1.0, 512.0 / std::max(picture->width(), picture->height()));
    SharedPicture reference = picture;
    if (s < 1)
        reference = MakeImage(ResizeImage(*picture, std::max(1, int(std::nearbyint(s * picture->width()))),
                                          std::max(1, int(std::nearbyint(s * picture->height()))),
                                          ResampleFilter::Bilinear));
    if (!reference) return false;
    {
        // Reading and resizing are finished by now, so workers wait only for two assignments, and
        // a failure above has left the old reference in place.
        std::lock_guard<std::mutex> lock(lock_);
        paletteReference_ = reference;
        paletteReferencePath_ = path;
    }
    // The swatches were extracted from the previous reference. They belong to the main thread and
    // need no lock.
    swatches_.clear();
    PaletteChanged();
    return true;
}

void ColourChoices::LoadDefaultsFor(int effect) {
    // Main thread: the only writer, so the fields are read without the lock.
    if (effect == 404 && lutFilePath_.isEmpty() && lutData_.isEmpty()) InitEmbeddedLUTs();
    // The result is not needed: after a failure the reference stays null and the next pick of 406
    // tries again.
    if (effect == 406 && !paletteReference_) LoadPaletteReference(QString());
}

void ColourChoices::Clear() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        lutData_.clear();
        lutName_.clear();
        lutFilePath_.clear();
        // The serial goes on rising instead of returning to 0, so a cleared choice never carries
        // the number of an earlier one.
        ++lutSerial_;
        paletteReference_.reset();
        paletteReferencePath_.clear();
    }
    swatches_.clear();
    PaletteChanged();
}

} // namespace tq
