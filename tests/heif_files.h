#pragma once
// HEIC and AVIF files for the tests, made at run time with libheif's encoders (x265
// and aom on Debian), optionally with a colour profile: an ICC profile, or a colour
// description (primaries and transfer curve as H.273 codes) as cameras and AVIF
// encoders write it.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace heiffiles {

struct HeifColour {
    QByteArray icc;     // written as a "prof" profile when not empty
    int primaries = 0;  // with transfer, written as a colour description when not 0
    int transfer = heif_transfer_characteristic_IEC_61966_2_1;
};

// Writes `picture` to `path` at quality 90; false when this libheif has no encoder
// for `format` or a step fails.
inline bool WriteHeif(const QImage& picture, heif_compression_format format, const QString& path,
                      const HeifColour& colour = {}) {
    if (!heif_have_encoder_for_format(format)) return false;
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), format, &rawEncoder).code != heif_error_Ok) return false;
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    heif_image* rawImage = nullptr;
    if (heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &rawImage)
            .code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, rgba.width(), rgba.height(), 8).code !=
        heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < rgba.height(); ++y) std::memcpy(plane + y * stride, rgba.constScanLine(y), rgba.width() * 4);
    if (!colour.icc.isEmpty() &&
        heif_image_set_raw_color_profile(image.get(), "prof", colour.icc.constData(), size_t(colour.icc.size()))
                .code != heif_error_Ok)
        return false;
    if (colour.primaries != 0) {
        std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
            heif_nclx_color_profile_alloc(), heif_nclx_color_profile_free);
        if (!nclx) return false;
        heif_nclx_color_profile_set_color_primaries(nclx.get(), uint16_t(colour.primaries));
        heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), uint16_t(colour.transfer));
        heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), heif_matrix_coefficients_ITU_R_BT_601_6);
        nclx->full_range_flag = 1;
        if (heif_image_set_nclx_color_profile(image.get(), nclx.get()).code != heif_error_Ok) return false;
    }
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return false;
    return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code == heif_error_Ok;
}

} // namespace heiffiles
