// Writes the small seed inputs of the fuzz targets, made at run time so that no
// binary seeds live in the repository:
//   tm_fuzz_seeds <folder> [photograph]
// <folder>/pictures  one small picture in every format Qt writes, a JPEG that
//                    carries an EXIF orientation, and HEIC/AVIF files when this
//                    libheif can encode them
// <folder>/settings  settings files: plain, with byte-order marks, CR LF, odd lines
// <folder>/zip       brush packs: PNG tips, junk members, brush archives, odd names
// <folder>/tqk       parameter files: version 2, version 1 with names, a 3.x file
// <folder>/tqs       scripts: every command, odd values, quotes, tabs, CR LF
// The photograph (scaled down) is the picture content; without it a drawn one.
#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>

#include <libheif/heif.h>
#include <zip.h>

#include <cstring>
#include <memory>

#include <cstdio>
#include <vector>

namespace {

bool Save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) return {};
    return bytes;
}

QImage Picture(const QString& photo, int w, int h) {
    QImage source(photo);
    if (!source.isNull()) return source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, (x ^ y) & 0xFF, 255 - x));
    return img;
}

// A JPEG with an APP1 EXIF block (big-endian TIFF, one IFD entry: orientation 6).
QByteArray WithExifOrientation(const QByteArray& jpeg) {
    if (!jpeg.startsWith("\xFF\xD8")) return {};
    const char tiff[] = "MM\x00\x2A\x00\x00\x00\x08"   // header, IFD at 8
                        "\x00\x01"                     // one entry
                        "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"  // orientation = 6
                        "\x00\x00\x00\x00";            // no next IFD
    QByteArray body = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof(tiff) - 1);
    QByteArray app1("\xFF\xE1", 2);
    const int len = body.size() + 2;
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += body;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A HEIC or AVIF file of `image`, empty when this libheif has no encoder for it.
QByteArray EncodeHeif(const QImage& image, heif_compression_format format) {
    if (!heif_have_encoder_for_format(format)) return {};
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), format, &rawEncoder).code != heif_error_Ok) return {};
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 50);
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    heif_image* rawImage = nullptr;
    if (heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &rawImage)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, void (*)(const heif_image*)> heif(rawImage, heif_image_release);
    if (heif_image_add_plane(heif.get(), heif_channel_interleaved, rgba.width(), rgba.height(), 8).code !=
        heif_error_Ok)
        return {};
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(heif.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < rgba.height(); ++y) std::memcpy(plane + y * stride, rgba.constScanLine(y), rgba.width() * 4);
    if (heif_context_encode_image(context.get(), heif.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok) return {};
    return bytes;
}

bool WriteZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& members, bool store) {
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    bool ok = true;
    for (const auto& [name, bytes] : members) {
        zip_source_t* src = zip_source_buffer(zip, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        const zip_int64_t i = src ? zip_file_add(zip, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (src) zip_source_free(src);
            ok = false;
            continue;
        }
        if (store) zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) {
        std::fprintf(stderr, "usage: tm_fuzz_seeds <folder> [photograph]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString photo = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool ok = true;
    for (const char* sub : {"pictures", "settings", "zip", "cube", "tqk", "tqt", "masks", "tqs"}) ok &= out.mkpath(QLatin1String(sub));
    const QDir pictures(out.filePath(QStringLiteral("pictures")));
    const QDir settings(out.filePath(QStringLiteral("settings")));
    const QDir zips(out.filePath(QStringLiteral("zip")));

    const QImage picture = Picture(photo, 48, 32);
    QByteArray png, jpeg;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QByteArray bytes = Encode(picture, format.constData());
        if (bytes.isEmpty() || bytes.size() > 64 * 1024) continue;
        ok &= Save(pictures.filePath(QString::fromLatin1(format)), bytes);
        if (format == "png") png = bytes;
        if (format == "jpg") jpeg = bytes;
    }
    ok &= !png.isEmpty() && !jpeg.isEmpty();
    ok &= Save(pictures.filePath(QStringLiteral("jpg-exif")), WithExifOrientation(jpeg));
    ok &= Save(pictures.filePath(QStringLiteral("png-gray")), Encode(picture.convertToFormat(QImage::Format_Grayscale8), "png"));
    ok &= Save(pictures.filePath(QStringLiteral("png-rgb")), Encode(picture.convertToFormat(QImage::Format_RGB32), "png"));
    {
        // Records around the pixels: resolution, a text, a colour space.
        QImage described = picture;
        described.setDotsPerMeterX(5000);
        described.setDotsPerMeterY(4000);
        described.setText(QStringLiteral("Comment"), QStringLiteral("a seed picture with records"));
        described.setColorSpace(QColorSpace::DisplayP3);
        ok &= Save(pictures.filePath(QStringLiteral("png-records")), Encode(described, "png"));
    }
    for (const auto& [name, format] : {std::pair{"heic", heif_compression_HEVC}, std::pair{"avif", heif_compression_AV1}}) {
        const QByteArray bytes = EncodeHeif(picture, format);
        if (!bytes.isEmpty()) ok &= Save(pictures.filePath(QLatin1String(name)), bytes);
    }
    ok &= Save(pictures.filePath(QStringLiteral("svg")),
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
               "<rect x=\"2\" y=\"3\" width=\"20\" height=\"10\" fill=\"#c33\"/>"
               "<circle cx=\"30\" cy=\"20\" r=\"8\" stroke=\"blue\" fill=\"none\"/></svg>\n");

    const QByteArray plain = "jpegquality=85\ndpi=600\nsuffix=_{effect}_{parameters}\nbatchformat=.PNG\n"
                             "antialiasing=0\nsvgopensize=20000\ncontourcolor=#12ab9F\ncontourwidth=2,5\n"
                             "canvascolor= 00ff00 \nupdatecheck=0\ncores=3\nseed=42\nlanguage=de\n";
    ok &= Save(settings.filePath(QStringLiteral("plain")), plain);
    ok &= Save(settings.filePath(QStringLiteral("bom-crlf")), "\xEF\xBB\xBF" + QByteArray(plain).replace("\n", "\r\n"));
    {
        const QString text = QString::fromUtf8(plain);
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        for (QChar c : text) {
            le += char(c.unicode() & 0xFF), le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8), be += char(c.unicode() & 0xFF);
        }
        ok &= Save(settings.filePath(QStringLiteral("utf16le")), le);
        ok &= Save(settings.filePath(QStringLiteral("utf16be")), be);
    }
    ok &= Save(settings.filePath(QStringLiteral("odd")),
               "no equals sign\r=empty name\nDPI=abc\ndpi=-5\njpegQuality=1e9\nsuffix=a/b:c*?\x01\n"
               "contourcolor=#12345\ncontourwidth=nan\ncanvascolor=000000\nseed=auto\ncores=-2\n"
               "\xC3\xA9t\xC3\xA9=\xE4\xB8\xAD\n\rtrailing=\n");

    std::vector<std::pair<QByteArray, QByteArray>> tips = {
        {"tip.png", png},
        {"__MACOSX/._tip.png", QByteArray("\x00\x05\x16\x07 resource fork", 18)},
        {"Folder\\Second.PNG", png},
        {"sub/._hidden.png", png},
        {"broken.png", png.left(png.size() / 2)},
        {"photo.jpg", jpeg},
    };
    ok &= WriteZip(zips.filePath(QStringLiteral("png-deflated")), tips, false);
    ok &= WriteZip(zips.filePath(QStringLiteral("png-stored")), tips, true);
    ok &= WriteZip(zips.filePath(QStringLiteral("brush-packs")),
                   {{"pack.abr", QByteArray("8BIM\x00\x06\x00\x02", 8)},
                    {"set/Soft.AfBrushes", QByteArray("\x00\x01" "afbrushes", 11)},
                    {"readme.txt", "brushes"}},
                   false);
    // An archive without members: only the end record (libzip writes no file for it).
    ok &= Save(zips.filePath(QStringLiteral("empty")), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));

    const QDir cubes(out.filePath(QStringLiteral("cube")));
    {
        QByteArray identity = "# identity\nTITLE \"grey\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 3\n";
        for (int b = 0; b < 3; ++b)
            for (int g = 0; g < 3; ++g)
                for (int r = 0; r < 3; ++r) identity += QByteArray::number(r * 0.5) + ' ' + QByteArray::number(g * 0.5) + ' ' + QByteArray::number(b * 0.5) + '\n';
        ok &= Save(cubes.filePath(QStringLiteral("identity")), identity);
        ok &= Save(cubes.filePath(QStringLiteral("crlf-odd")),
                   "\xEF\xBB\xBFlut_3d_size 2\r\ndomain_min 0.1 -0.2\r\nDOMAIN_MAX\t2 2 x\r\n"
                   "+0 .5 -1e-3 9\r\n1 0 0\r\n0 1\r\n1 1 1\r\n0 0 nan\r\n1e40 0 1\r\n0 1 1\r\n1 1 1\r\n0.5 0.5 0.5\r\n");
        ok &= Save(cubes.filePath(QStringLiteral("huge-header")), "LUT_3D_SIZE 256\n0 0 0\n");
        ok &= Save(cubes.filePath(QStringLiteral("one-d")), "LUT_1D_SIZE 4\n0 0 0\n");
    }

    const QDir tqk(out.filePath(QStringLiteral("tqk")));
    ok &= Save(tqk.filePath(QStringLiteral("version2")),
               "\xEF\xBB\xBF# Tintoramique Parameters File\nFormatVersion=2\n\n[Effect_1_0]\nValue1=20\nValue2=150\n"
               "Value3=-5\n\n[Effect_3_20]\nValue1=1\n[Effect_x_y]\n[Effect_2_2]\nvalue4 = 9\n");
    ok &= Save(tqk.filePath(QStringLiteral("version1")),
               "[Effect_2_2]\r\nName3=Stroke Length\r\nValue3=70\r\nformatversion=3\r\nName2=width\r\nValue2=1\r\n");
    ok &= Save(tqk.filePath(QStringLiteral("legacy")),
               "[0]\n128\n100\n40\n255\n64\n[1]\n1\n2\n3\n4\n5\n[2]\nx\n-7\n300\n9\n9\n[03]\n7\n");

    const QDir tqts(out.filePath(QStringLiteral("tqt")));
    ok &= Save(tqts.filePath(QStringLiteral("builtin")),
               "\xEF\xBB\xBFTintoramique Truchet tile set 1\n"
               "Triangles|0|1|0.0000|0.5000|1.0000|1.0000|1|0.0000\n"
               "Arcs|2|1|0.1800|0.4600|0.0000|1.0000|1|0.0000\n"
               "Pebbles|11|3|0.2000|0.0000|1.0000|1.0000|1|0.0000\n");
    ok &= Save(tqts.filePath(QStringLiteral("odd-rows")),
               "tintoramique truchet tile set 1\r\n|5|12|2|-1|0.5|3|1|0.25\r\nArcs|2|1|abc|0.5|0|1|7\r"
               "X|17|1|0.1|0.1|0|1|0\n\"q|\"\"x\"|13| 4|1e-1|.5|+0.3|0|-2147483648|1|extra\n");

    // Patch masks: a size byte (low and high nibble) and a mask picture, grey or not,
    // of the patch's size (1 + 3 * nibble) or smaller.
    const QDir masks(out.filePath(QStringLiteral("masks")));
    {
        QImage ramp(10, 7, QImage::Format_Grayscale8);
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x) ramp.scanLine(y)[x] = static_cast<uchar>(x * 25 + y);
        ok &= Save(masks.filePath(QStringLiteral("exact")), QByteArray(1, char(0x23)) + Encode(ramp, "png"));
        ok &= Save(masks.filePath(QStringLiteral("stretched")), QByteArray(1, char(0x55)) + Encode(ramp, "png"));
        ok &= Save(masks.filePath(QStringLiteral("colour")), QByteArray(1, char(0xF1)) + png);
        ok &= Save(masks.filePath(QStringLiteral("jpeg")), QByteArray(1, char(0x10)) + jpeg);
    }

    // Scripts: every command once, then odd values, quotes and separators.
    const QDir tqs(out.filePath(QStringLiteral("tqs")));
    ok &= Save(tqs.filePath(QStringLiteral("commands")),
               "# every command\nSEED 7\nCANVAS #F5EEDC\nEFFECT Watercolor2 50 50 50 50 50\nSAVE a\nLOAD a\nSWAP\n"
               "RESET\nBLEND a 50 multiply\nTEXTURE #1 40 1.5\nFRAME #0 20 #FF336699\n"
               "FRAME brushstrokes 40 #202020 brush=30\nFONT \"Open Sans\" 24 bold #FFFFFF\n"
               "TEXT 50% 95% \"Hello world\" size=30 shadow=on\nWATERMARK 95% 95% logo.png width=20% alpha=80%\n"
               "RESIZE 50% 50%\nCLEAR\nNOCLEAR\nCONTOUR ON #FF0000\nSVG PATHS #000000 2\nANTIALIASING OFF\n"
               "LUT_FILE \"a b.cube\"\nLUT_EMBEDDED Warm\nPALETTE_FILE p.png\nPALETTE_EMBEDDED\nENHANCE\n"
               "TRUCHET_SET t.tqt\nTRUCHET_TILE #2\nTRUCHET_TILE Waves 3 10 46 0 100 0\nSEED AUTO\n");
    ok &= Save(tqs.filePath(QStringLiteral("odd")),
               "EFFECT 612 a b 3 4 99999999999\r\nSAVE\tx\r\nTEXTURE #Ff336699 -5 2\r\nBLEND a 0,5\r\n"
               "RESIZE 0.4 10\nTEXT 0 0 'it\"s\nFRAME brushstrokes x red blue\nSEED 12.5\n// note\n");

    if (!ok) {
        std::fprintf(stderr, "tm_fuzz_seeds: could not write every seed into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
