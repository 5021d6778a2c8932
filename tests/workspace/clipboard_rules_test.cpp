/*
 * Pins down how data from the clipboard is sorted into SVG text, a bitmap or nothing, and what
 * becomes of a bitmap after that. ReadPasteContent does the sorting, PicturesFromPastedBitmap
 * turns a bitmap into a source and a result picture, and MimeDataForCopy and
 * CopyPictureToClipboard go the other way. The last test closes the circle by feeding copied data
 * back into ReadPasteContent. The clipboard tests need a running QGuiApplication, since the
 * clipboard belongs to it.
 */
#include "workspace/clipboard_rules.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

using namespace tq;

namespace {

using Kind = PasteContent::Kind;

// A 2 × 1 picture: opaque blue, then red at half opacity (straight alpha).
QImage TwoPixels() {
    // ARGB32 holds straight alpha, so the half-transparent red keeps its full 255 here and only
    // changes once it is premultiplied.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 255, 255));
    image.setPixel(1, 0, qRgba(255, 0, 0, 128));
    return image;
}

// A null pointer leaves that format out altogether, which is a different case from passing an
// empty string.
std::unique_ptr<QMimeData> Mime(const QString* text, const QImage* image) {
    auto data = std::make_unique<QMimeData>();
    if (text) data->setText(*text);
    if (image) data->setImageData(*image);
    return data;
}

} // namespace

TEST(ClipboardRules, SvgTextWinsOverAPictureAndTextAloneIsNothing) {
    const QImage picture = TwoPixels();
    const QString svg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    const QString broken = "not valid at all <svg";
    const QString upper = "<SVG width=\"1\"/>";
    const QString plain = "hello";
    const QString empty;
    const struct {
        const char* name;
        const QString* text;
        const QImage* image;
        Kind kind;
    } cases[] = {
        {"SVG text", &svg, nullptr, Kind::SvgText},
        {"SVG text and a picture", &svg, &picture, Kind::SvgText},
        {"broken SVG text and a picture: still SVG", &broken, &picture, Kind::SvgText},
        {"upper-case tag is no SVG", &upper, &picture, Kind::Bitmap},
        {"plain text and a picture", &plain, &picture, Kind::Bitmap},
        {"empty text and a picture", &empty, &picture, Kind::Bitmap},
        {"a picture alone", nullptr, &picture, Kind::Bitmap},
        {"plain text alone", &plain, nullptr, Kind::Nothing},
        {"upper-case tag alone", &upper, nullptr, Kind::Nothing},
        {"nothing", nullptr, nullptr, Kind::Nothing},
    };
    for (const auto& c : cases) {
        const auto data = Mime(c.text, c.image);
        // ReadPasteContent only borrows the data; the unique_ptr still frees it at the end of each
        // round.
        const PasteContent got = ReadPasteContent(data.get());
        EXPECT_EQ(got.kind, c.kind) << c.name;
        if (c.kind == Kind::SvgText) {
            EXPECT_EQ(got.svgText, *c.text) << c.name;
        }
        // With SVG text the picture offered beside it must not be carried along, so a caller
        // cannot pick up both.
        if (c.kind != Kind::Bitmap) {
            EXPECT_TRUE(got.bitmap.isNull()) << c.name;
        }
    }
    EXPECT_EQ(ReadPasteContent(nullptr).kind, Kind::Nothing);
}

TEST(ClipboardRules, AnEmptyPictureIsNoPicture) {
    const QImage none;
    const auto data = Mime(nullptr, &none);
    EXPECT_EQ(ReadPasteContent(data.get()).kind, Kind::Nothing);
}

TEST(ClipboardRules, APastedBitmapIsPremultipliedAndKeepsItsAlpha) {
    // The three formats differ in channel order and depth, yet all must arrive as the same 32-bit
    // premultiplied values.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGBA8888, QImage::Format_RGBA64}) {
        const QImage picture = TwoPixels().convertToFormat(format);
        const auto data = Mime(nullptr, &picture);
        const PasteContent got = ReadPasteContent(data.get());
        ASSERT_EQ(got.kind, Kind::Bitmap);
        EXPECT_EQ(got.bitmap.format(), kPixelFormat);
        ASSERT_EQ(got.bitmap.size(), QSize(2, 1));
        const uint32_t* row = ConstRow(got.bitmap, 0);
        EXPECT_EQ(row[0], 0xFF0000FFu) << format;
        EXPECT_EQ(row[1], 0x80800000u) << format;  // 255 × 128 / 255 = 128
    }
}

TEST(ClipboardRules, PasteGivesTwoSeparateEqualPictures) {
    QImage bitmap = TwoPixels().convertToFormat(kPixelFormat);
    const PastedPictures pasted = PicturesFromPastedBitmap(bitmap);
    ASSERT_TRUE(pasted.source && pasted.result);
    EXPECT_NE(pasted.source.get(), pasted.result.get());
    // QImage copies share their pixels until one is written to. Comparing constBits, which does
    // not detach, shows that sharing where comparing colours would not.
    EXPECT_NE(pasted.source->constBits(), pasted.result->constBits()) << "each with pixel memory of its own";
    EXPECT_NE(pasted.source->constBits(), bitmap.constBits());
    EXPECT_EQ(*pasted.source, bitmap);
    EXPECT_EQ(*pasted.result, bitmap);
    // Changing the caller's bitmap afterwards touches neither picture.
    bitmap.setPixel(0, 0, 0);
    EXPECT_EQ(ConstRow(*pasted.source, 0)[0], 0xFF0000FFu);
    EXPECT_EQ(ConstRow(*pasted.result, 0)[0], 0xFF0000FFu);
    // A null bitmap gives two null pointers, not pointers to empty images.
    const PastedPictures none = PicturesFromPastedBitmap(QImage());
    EXPECT_FALSE(none.source);
    EXPECT_FALSE(none.result);
}

TEST(ClipboardRules, CopyOfNoPictureDoesNothing) {
    EXPECT_EQ(MimeDataForCopy(nullptr), nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The text is a marker: a refused copy must leave the earlier clipboard contents in place
    // rather than clear them first.
    clipboard->setText("kept");
    EXPECT_FALSE(CopyPictureToClipboard(clipboard, nullptr));
    EXPECT_EQ(clipboard->text(), "kept");
    EXPECT_FALSE(CopyPictureToClipboard(nullptr, MakeImage(TwoPixels())));
}

TEST(ClipboardRules, ACopiedPicturePastesBackWithItsAlpha) {
    const SharedPicture picture = MakeImage(TwoPixels());
    // The caller owns the returned object, hence the unique_ptr around it.
    const std::unique_ptr<QMimeData> data(MimeDataForCopy(picture));
    ASSERT_TRUE(data);
    const PasteContent fromData = ReadPasteContent(data.get());
    ASSERT_EQ(fromData.kind, Kind::Bitmap);
    EXPECT_EQ(fromData.bitmap, *picture);

    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(CopyPictureToClipboard(clipboard, picture));
    // Here the clipboard owns the mime data, so the pointer is used at once and not kept or
    // deleted.
    const PasteContent fromClipboard = ReadPasteContent(clipboard->mimeData());
    ASSERT_EQ(fromClipboard.kind, Kind::Bitmap);
    EXPECT_EQ(fromClipboard.bitmap, *picture);
}
