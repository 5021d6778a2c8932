#include "engine/heif_decoding.h"

#include "gfx/image.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QPointF>

#include <libheif/heif.h>

#include <memory>

namespace tq {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

QImage Fail(PictureDecodeFailure* failure, PictureDecodeFailure why) {
    if (failure) *failure = why;
    return QImage();
}

// The colour space a colour description (primaries and transfer curve as codes of
// ITU-T H.273) stands for. BT.709 primaries and unspecified ones are sRGB's; other
// primaries are the chromaticities libheif gives for their code. The curves of video
// (BT.709, BT.601, BT.2020) and an unspecified one are taken as sRGB's curve, which
// stills made with them are meant to look like; linear, gamma 2.2 and gamma 2.8 are
// their own. HDR curves (PQ, HLG) are not tone-mapped: they too count as sRGB's.
QColorSpace ColourSpaceOfNclx(const heif_color_profile_nclx& nclx) {
    QColorSpace::TransferFunction curve = QColorSpace::TransferFunction::SRgb;
    float gamma = 0.0f;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_linear: curve = QColorSpace::TransferFunction::Linear; break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        curve = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        curve = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        break;
    default: break;
    }
    const bool srgbPrimaries = nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
                               nclx.color_primaries == heif_color_primaries_unspecified;
    if (srgbPrimaries) return QColorSpace(QColorSpace::Primaries::SRgb, curve, gamma);
    const QColorSpace space(QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                            QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                            QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                            QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y), curve, gamma);
    return space.isValid() ? space : QColorSpace();
}

// The colour space of the picture: its ICC profile when it has one Qt can read, else
// its colour description (from the file's boxes, else as the decoded picture reports
// it from the coded picture, which libheif does only in later versions); none when it
// has neither.
QColorSpace ColourSpaceOf(const heif_image_handle* handle, const heif_image* image) {
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0 && iccSize <= size_t(16) << 20) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
            const QColorSpace space = QColorSpace::fromIccProfile(icc);
            if (space.isValid()) return space;
        }
    }
    // libheif may hand out a profile and still report an error (a damaged file): what it
    // hands out is freed either way, and used only when it reports none.
    using OwnedNclx = std::unique_ptr<heif_color_profile_nclx, NclxFree>;
    const auto usable = [](heif_error err, heif_color_profile_nclx* raw) {
        OwnedNclx owned(raw);
        if (err.code != heif_error_Ok) owned.reset();
        return owned;
    };
    heif_color_profile_nclx* raw = nullptr;
    heif_error err = heif_image_handle_get_nclx_color_profile(handle, &raw);
    OwnedNclx nclx = usable(err, raw);
    if (!nclx) {
        raw = nullptr;
        err = heif_image_get_nclx_color_profile(image, &raw);
        nclx = usable(err, raw);
    }
    return nclx ? ColourSpaceOfNclx(*nclx) : QColorSpace();
}

} // namespace

bool IsDecodableHeif(QByteArrayView head) {
    if (head.size() < 12) return false;
    const int len = int(std::min<qsizetype>(head.size(), 1 << 20));
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), len) == heif_filetype_yes_supported;
}

QImage DecodeHeifFile(const QString& path, PictureDecodeFailure* failure, qint64 runBytesPerPixel) {
    if (failure) *failure = PictureDecodeFailure::None;
    if (!QFileInfo(path).isFile()) return Fail(failure, PictureDecodeFailure::Undecodable);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Fail(failure, PictureDecodeFailure::Undecodable);
    if (!IsDecodableHeif(file.peek(4096))) return Fail(failure, PictureDecodeFailure::Undecodable);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return Fail(failure, PictureDecodeFailure::Undecodable);

    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return Fail(failure, PictureDecodeFailure::Undecodable);
    heif_error err =
        heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr);
    if (err.code != heif_error_Ok) return Fail(failure, PictureDecodeFailure::Undecodable);
    heif_image_handle* rawHandle = nullptr;
    err = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (err.code != heif_error_Ok || !handle) return Fail(failure, PictureDecodeFailure::Undecodable);

    // The size after rotation; the check comes before any pixel memory is taken.
    const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (size.isEmpty()) return Fail(failure, PictureDecodeFailure::Undecodable);
    if (!PictureFitsInMemory(size, AvailableMemoryBytes(), runBytesPerPixel)) return Fail(failure, PictureDecodeFailure::TooLarge);

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    err = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                            options.get());
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (err.code != heif_error_Ok || !image) return Fail(failure, PictureDecodeFailure::Undecodable);

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0 || stride < width * 4)
        return Fail(failure, PictureDecodeFailure::Undecodable);

    // Wrap libheif's rows (straight or premultiplied alpha as the file says), then
    // convert into memory of our own before the heif image is released.
    const QImage::Format wrapped = heif_image_handle_is_premultiplied_alpha(handle.get())
                                       ? QImage::Format_RGBA8888_Premultiplied
                                       : QImage::Format_RGBA8888;
    const QImage view(plane, width, height, stride, wrapped);
    QImage picture = view.convertToFormat(kPixelFormat);
    if (picture.isNull()) return Fail(failure, PictureDecodeFailure::TooLarge);
    if (picture.constBits() == view.constBits()) picture = picture.copy();  // never share libheif's memory
    if (picture.isNull()) return Fail(failure, PictureDecodeFailure::TooLarge);
    const QColorSpace space = ColourSpaceOf(handle.get(), image.get());
    if (space.isValid()) picture.setColorSpace(space);
    return picture;
}

} // namespace tq
