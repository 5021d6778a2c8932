// Writes the small seed inputs of the fuzz targets, made at run time so that no
// binary seeds live in the repository:
//   tm_fuzz_seeds <folder> [photograph]
// <folder>/pictures  one small picture in every format Qt writes, a JPEG that
//                    carries an EXIF orientation, and HEIC/AVIF files when this
//                    libheif can encode them
// <folder>/settings  settings files: plain, with byte-order marks, CR LF, odd lines
// <folder>/zip       brush packs: PNG tips, junk members, brush archives, odd names
// <folder>/tqk       parameter files: version 2, version 1 with names, a 3.x file
// <folder>/zstd      Zstandard frames of a text: several levels, checksum, joined
// <folder>/abr       Photoshop brush files: version 2 records, version 6 block, packed rows
// <folder>/afbrushes Affinity brush files: zstd and zlib entries, 8- and 16-bit tiles
// <folder>/tqs       scripts: every command, odd values, quotes, tabs, CR LF; a
//                    UTF-16 file with its byte-order mark; a ZIP of scripts with
//                    junk members, a folder and a UTF-8 byte-order mark
// <folder>/svg       SVG documents: one the program wrote (overlay, gradient, patch),
//                    others with CSS, gradients, transforms, every shape and path command
// <folder>/svgparts  the same documents, path data and a style sheet behind a mode byte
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
#include <zstd.h>

#include <cstring>
#include <memory>

#include <cstdio>
#include <vector>

namespace {

// Succeeds only when the file opens and takes all the bytes, so a short write counts as a failure
// just like a folder that cannot be written to. An existing file is replaced, and empty input
// gives an empty file and still succeeds, since write then returns 0 and the size is 0.
bool Save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns the encoded file in memory, or an empty array when Qt cannot write the format. Bytes
// already put into the buffer by a failing writer are dropped, so callers need to test for
// emptiness only.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) return {};
    return bytes;
}

// Gives an ARGB32 picture of exactly w x h in both cases. A photograph is stretched to that size
// without keeping its proportions; an empty path or an unreadable file leaves a null image, and
// the drawn picture takes over silently.
QImage Picture(const QString& photo, int w, int h) {
    QImage source(photo);
    if (!source.isNull()) return source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    QImage img(w, h, QImage::Format_ARGB32);
    // Red grows with x, green with y, and blue is the XOR of both. Alpha falls by one per column:
    // at 48 x 32 it runs from 255 down to 208, so formats with transparency get values that are
    // not all opaque.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, (x ^ y) & 0xFF, 255 - x));
    return img;
}

// A JPEG with an APP1 EXIF block (big-endian TIFF, one IFD entry: orientation 6).
QByteArray WithExifOrientation(const QByteArray& jpeg) {
    // The block goes in directly behind the two-byte start marker, so input without that marker
    // (an empty array, for instance) is turned away with an empty result.
    if (!jpeg.startsWith("\xFF\xD8")) return {};
    // The literal is cut into pieces for reading only; it is one run of 8 + 2 + 12 + 4 = 26 bytes.
    // It holds zero bytes, so its length has to come from sizeof, less the terminator, and never
    // from a string length.
    const char tiff[] = "MM\x00\x2A\x00\x00\x00\x08"   // header, IFD at 8
                        "\x00\x01"                     // one entry
                        "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"  // orientation = 6
                        "\x00\x00\x00\x00";            // no next IFD
    QByteArray body = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof(tiff) - 1);
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of body make
    // 32, so 34 is written, high byte first, as 00 22.
    const int len = body.size() + 2;
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += body;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A HEIC or AVIF file of `image`, empty when this libheif has no encoder for it.
QByteArray EncodeHeif(const QImage& image, heif_compression_format format) {
    // A missing encoder is an ordinary outcome here: the caller leaves out that seed and does not
    // count it as a failure. Later errors return the same empty array and so are treated alike.
    if (!heif_have_encoder_for_format(format)) return {};
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), format, &rawEncoder).code != heif_error_Ok) return {};
    // Each raw libheif pointer is handed to an owner as soon as the call that made it has
    // succeeded, which is what lets the early returns below leave without cleaning up.
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 50);
    // Format_RGBA8888 fixes the byte order in memory as R, G, B, A on every machine, which is what
    // the interleaved RGBA plane takes. ARGB32 is stored as a native 32-bit number and could not
    // be copied byte for byte.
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
    // Copied row by row because libheif chooses its own stride, which may be wider than the
    // picture's row; only width * 4 bytes of each row are pixels (192 for a width of 48).
    for (int y = 0; y < rgba.height(); ++y) std::memcpy(plane + y * stride, rgba.constScanLine(y), rgba.width() * 4);
    if (heif_context_encode_image(context.get(), heif.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // libheif takes a plain function pointer, so the lambda captures nothing and reaches the
    // output array through userdata, the last argument of heif_context_write. It appends, so
    // output handed over in several pieces also comes out whole.
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok) return {};
    return bytes;
}

// Writes the members in the given order, deflated by default or uncompressed when `store` is set.
// A member that cannot be added makes the result false, but the others are still written.
bool WriteZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& members, bool store) {
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    bool ok = true;
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the bytes with the caller: libzip neither copies nor frees
        // them and reads them only in zip_close. The member list must therefore stay alive and
        // unchanged until then, which the reference parameter ensures, even for a list written
        // inside the call.
        zip_source_t* src = zip_source_buffer(zip, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        const zip_int64_t i = src ? zip_file_add(zip, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        // zip_file_add takes over the source only when it succeeds. After a failure it still
        // belongs to this code and is freed here; freeing it after a success would free it twice.
        if (i < 0) {
            if (src) zip_source_free(src);
            ok = false;
            continue;
        }
        if (store) zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    // The archive is really written here. A failed zip_close leaves the handle open, so it has to
    // be discarded to release it.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return ok;
}

} // namespace

// Exits with 0 when every required seed was written, 1 when one failed and 2 without a folder
// argument. The pictures come first because the PNG and JPEG bytes made there are used again as
// brush tips and patch masks.
int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is being built, so this must be set
    // before that. The offscreen plugin lets the tool run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) {
        std::fprintf(stderr, "usage: tm_fuzz_seeds <folder> [photograph]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString photo = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // Results are gathered with &=, which, unlike &&, always evaluates its right side: one failed
    // seed does not keep the later ones from being written.
    bool ok = true;
    // mkpath also succeeds for a folder that is already there, so the tool can be run again over
    // its own output. A new group of seeds needs its folder named here, since Save creates files
    // but no folders.
    for (const char* sub : {"pictures", "settings", "zip", "cube", "tqk", "tqt", "masks", "zstd", "abr", "afbrushes", "tqs", "lutzip", "svg", "svgparts"})
        ok &= out.mkpath(QLatin1String(sub));
    const QDir pictures(out.filePath(QStringLiteral("pictures")));
    const QDir settings(out.filePath(QStringLiteral("settings")));
    const QDir zips(out.filePath(QStringLiteral("zip")));

    const QImage picture = Picture(photo, 48, 32);
    QByteArray png, jpeg;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QByteArray bytes = Encode(picture, format.constData());
        // A format that fails to encode, or whose file is over 64 KiB, is passed over without
        // touching `ok`, so the set of pictures depends on the installed Qt plugins. The file name
        // is the bare format name.
        if (bytes.isEmpty() || bytes.size() > 64 * 1024) continue;
        ok &= Save(pictures.filePath(QString::fromLatin1(format)), bytes);
        if (format == "png") png = bytes;
        if (format == "jpg") jpeg = bytes;
    }
    // These two formats are required, unlike the rest: the EXIF picture, the ZIP members and some
    // of the masks are built from them.
    ok &= !png.isEmpty() && !jpeg.isEmpty();
    ok &= Save(pictures.filePath(QStringLiteral("jpg-exif")), WithExifOrientation(jpeg));
    ok &= Save(pictures.filePath(QStringLiteral("png-gray")), Encode(picture.convertToFormat(QImage::Format_Grayscale8), "png"));
    ok &= Save(pictures.filePath(QStringLiteral("png-rgb")), Encode(picture.convertToFormat(QImage::Format_RGB32), "png"));
    {
        // Records around the pixels: resolution, a text, a colour space.
        QImage described = picture;
        // The two axes differ, so swapping them would show: 5000 dots per metre are 127 dpi, 4000
        // are 101.6 dpi.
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

    // Ordinary settings, but with spellings a reader has to cope with: a decimal comma in 2,5,
    // blanks around a colour, hex digits in mixed case, and colours with and without the number
    // sign.
    const QByteArray plain = "jpegquality=85\ndpi=600\nsuffix=_{effect}_{parameters}\nbatchformat=.PNG\n"
                             "antialiasing=0\nsvgopensize=20000\ncontourcolor=#12ab9F\ncontourwidth=2,5\n"
                             "canvascolor= 00ff00 \nupdatecheck=0\ncores=3\nseed=42\nlanguage=de\n";
    ok &= Save(settings.filePath(QStringLiteral("plain")), plain);
    // replace works in place and `plain` is const, so a copy is changed; `plain` is needed again
    // for the UTF-16 files below.
    ok &= Save(settings.filePath(QStringLiteral("bom-crlf")), "\xEF\xBB\xBF" + QByteArray(plain).replace("\n", "\r\n"));
    {
        const QString text = QString::fromUtf8(plain);
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        // The two bytes of each unit are put out by shifting, so both files come out the same
        // whatever the machine's byte order. The letter j (0x006A) becomes 6A 00 in the first and
        // 00 6A in the second.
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

    // One list serves both archives below, so they differ only in compression. It mixes usable
    // tips with a backslash path, hidden-file names, a PNG cut in half and a JPEG. The resource
    // fork starts with a zero byte and therefore needs its length given: 4 + 14 = 18.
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
    // The second literal is split after \x01 because the letters a and f are hex digits and would
    // otherwise be read as part of the escape. Both binary members contain zero bytes, so their
    // lengths, 8 and 11, are written out.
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
        // Red runs fastest and blue slowest, the order of rows in a .cube file. With 3 steps per
        // axis the spacing is 1 / (3 - 1) = 0.5, giving 27 rows that begin 0 0 0, 0.5 0 0, 1 0 0.
        for (int b = 0; b < 3; ++b)
            for (int g = 0; g < 3; ++g)
                for (int r = 0; r < 3; ++r) identity += QByteArray::number(r * 0.5) + ' ' + QByteArray::number(g * 0.5) + ' ' + QByteArray::number(b * 0.5) + '\n';
        ok &= Save(cubes.filePath(QStringLiteral("identity")), identity);
        // Size 2 calls for 2 * 2 * 2 = 8 rows, and nine lines follow: one has four numbers, one
        // has two, one holds nan, and 1e40 is beyond the range of a float. The keywords come in
        // both cases, and the lower domain bound has two values instead of three.
        ok &= Save(cubes.filePath(QStringLiteral("crlf-odd")),
                   "\xEF\xBB\xBFlut_3d_size 2\r\ndomain_min 0.1 -0.2\r\nDOMAIN_MAX\t2 2 x\r\n"
                   "+0 .5 -1e-3 9\r\n1 0 0\r\n0 1\r\n1 1 1\r\n0 0 nan\r\n1e40 0 1\r\n0 1 1\r\n1 1 1\r\n0.5 0.5 0.5\r\n");
        // Announces 256 * 256 * 256 = 16,777,216 rows and gives one, which tries how a reader
        // treats a size that the data does not back up.
        ok &= Save(cubes.filePath(QStringLiteral("huge-header")), "LUT_3D_SIZE 256\n0 0 0\n");
        ok &= Save(cubes.filePath(QStringLiteral("one-d")), "LUT_1D_SIZE 4\n0 0 0\n");
        // LUT packs: good and broken looks, junk and a member that is no look.
        const QDir packs(out.filePath(QStringLiteral("lutzip")));
        ok &= WriteZip(packs.filePath(QStringLiteral("pack")),
                       {{"looks/Grey.cube", identity},
                        {"looks/Short.cube", "LUT_3D_SIZE 2\n0 0 0\n"},
                        {"__MACOSX/looks/._Grey.cube", "junk"},
                        {"looks/readme.txt", "hello"}},
                       false);
        ok &= WriteZip(packs.filePath(QStringLiteral("stored")), {{"Two.cube", identity}}, true);
    }

    const QDir tqk(out.filePath(QStringLiteral("tqk")));
    // After two regular sections come a section whose numbers are letters and a key in lower case
    // with blanks around the equals sign.
    ok &= Save(tqk.filePath(QStringLiteral("version2")),
               "\xEF\xBB\xBF# Tintoramique Parameters File\nFormatVersion=2\n\n[Effect_1_0]\nValue1=20\nValue2=150\n"
               "Value3=-5\n\n[Effect_3_20]\nValue1=1\n[Effect_x_y]\n[Effect_2_2]\nvalue4 = 9\n");
    // The version key stands inside a section here, after values, and one name comes before its
    // value, so a reader cannot count on the order of the keys.
    ok &= Save(tqk.filePath(QStringLiteral("version1")),
               "[Effect_2_2]\r\nName3=Stroke Length\r\nValue3=70\r\nformatversion=3\r\nName2=width\r\nValue2=1\r\n");
    // The oldest layout has no keys: a section number, then bare values by position. The odd cases
    // are a word, a negative number, 300, a section number with a leading zero and a section with
    // one value instead of five.
    ok &= Save(tqk.filePath(QStringLiteral("legacy")),
               "[0]\n128\n100\n40\n255\n64\n[1]\n1\n2\n3\n4\n5\n[2]\nx\n-7\n300\n9\n9\n[03]\n7\n");

    const QDir tqts(out.filePath(QStringLiteral("tqt")));
    ok &= Save(tqts.filePath(QStringLiteral("builtin")),
               "\xEF\xBB\xBFTintoramique Truchet tile set 1\n"
               "Triangles|0|1|0.0000|0.5000|1.0000|1.0000|1|0.0000\n"
               "Arcs|2|1|0.1800|0.4600|0.0000|1.0000|1|0.0000\n"
               "Pebbles|11|3|0.2000|0.0000|1.0000|1.0000|1|0.0000\n");
    // Uses all three line endings, CR LF, a lone CR and LF. The rows have an empty name, a word in
    // place of a number, too few or too many fields, a quoted name that contains the separator and
    // a doubled quote, and the smallest 32-bit integer.
    ok &= Save(tqts.filePath(QStringLiteral("odd-rows")),
               "tintoramique truchet tile set 1\r\n|5|12|2|-1|0.5|3|1|0.25\r\nArcs|2|1|abc|0.5|0|1|7\r"
               "X|17|1|0.1|0.1|0|1|0\n\"q|\"\"x\"|13| 4|1e-1|.5|+0.3|0|-2147483648|1|extra\n");

    // Patch masks: a size byte (low and high nibble) and a mask picture, grey or not,
    // of the patch's size (1 + 3 * nibble) or smaller.
    const QDir masks(out.filePath(QStringLiteral("masks")));
    {
        // The brightest pixel is 9 * 25 + 6 = 231, so the ramp never wraps around in its 8 bits.
        QImage ramp(10, 7, QImage::Format_Grayscale8);
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x) ramp.scanLine(y)[x] = static_cast<uchar>(x * 25 + y);
        // 0x23 has low nibble 3 and high nibble 2, so the patch is 1 + 3 * 3 = 10 by 1 + 3 * 2 =
        // 7, the ramp's own size. The next file uses 0x55, a 16 x 16 patch for the same ramp.
        ok &= Save(masks.filePath(QStringLiteral("exact")), QByteArray(1, char(0x23)) + Encode(ramp, "png"));
        ok &= Save(masks.filePath(QStringLiteral("stretched")), QByteArray(1, char(0x55)) + Encode(ramp, "png"));
        ok &= Save(masks.filePath(QStringLiteral("colour")), QByteArray(1, char(0xF1)) + png);
        ok &= Save(masks.filePath(QStringLiteral("jpeg")), QByteArray(1, char(0x10)) + jpeg);
    }

    // Zstandard frames of a text at a few levels, one with a checksum, two joined, and
    // a streamed one without content size.
    const QDir zstds(out.filePath(QStringLiteral("zstd")));
    {
        QByteArray text;
        // Makes repeating but not constant text, beginning "0 tip", "919 brush 838 brush 757 tip".
        // Every third number, starting with the first, ends its line.
        for (int i = 0; i < 300; ++i) text += QByteArray::number(i * 7919 % 1000) + (i % 3 ? " brush " : " tip\n");
        QByteArray joined;
        for (int level : {1, 3, 9, 19}) {
            // compressBound is the largest size the frame can need, so the call cannot run out of
            // room; the array is cut to the real length afterwards.
            QByteArray frame(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(text.size()))), 0);
            ZSTD_CCtx* cctx = ZSTD_createCCtx();
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
            // Only level 9 carries a checksum and only level 3 leaves the content size out of its
            // header, so a reader of that frame cannot size its output from the header. All levels
            // go through the same single call.
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, level == 9 ? 1 : 0);
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, level == 3 ? 0 : 1);
            const size_t n = ZSTD_compress2(cctx, frame.data(), static_cast<size_t>(frame.size()), text.constData(),
                                            static_cast<size_t>(text.size()));
            // Freed before the error test, so that the `continue` below does not leak the context.
            ZSTD_freeCCtx(cctx);
            if (ZSTD_isError(n)) {
                ok = false;
                continue;
            }
            frame.resize(static_cast<qsizetype>(n));
            // A level that failed is missing here too; otherwise the joined file holds all four
            // frames in loop order.
            joined += frame;
            ok &= Save(zstds.filePath(QStringLiteral("level%1").arg(level)), frame);
        }
        ok &= Save(zstds.filePath(QStringLiteral("joined")), joined);
    }

    // Photoshop brush files (big-endian): a version 2 file of two records, one raw 8-bit
    // sample and one packed 16-bit sample; a version 6 file of one "samp" entry.
    const QDir abrs(out.filePath(QStringLiteral("abr")));
    {
        // Both helpers write the high byte first; the cast to char keeps only the low 8 bits of
        // each shifted value.
        auto i16 = [](QByteArray& b, int v) { b.append(char(v >> 8)).append(char(v)); };
        auto i32 = [](QByteArray& b, int v) { b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v)); };
        // Builds a 19-byte head (two zero numbers, height, width, depth, packing flag) and then
        // the pixels. Height goes before width, the reverse of the parameters. The raw sample is
        // 19 + 4 * 3 = 31 bytes long.
        auto sample = [&](int w, int h, int depth, bool packed, const QByteArray& pixels) {
            QByteArray s;
            i32(s, 0), i32(s, 0), i32(s, h), i32(s, w), i16(s, depth);
            s.append(char(packed ? 1 : 0)).append(pixels);
            return s;
        };
        QByteArray raw(12, '\0');
        for (int i = 0; i < raw.size(); ++i) raw[i] = char(i * 20);
        QByteArray packed;
        i16(packed, 4), i16(packed, 4);
        packed.append("\x01\x80\x00\xFF\x40", 5).append("\x03\x00\x10\x20\x30", 5);
        QByteArray v2;
        i16(v2, 2), i16(v2, 2);
        for (const QByteArray& s : {sample(4, 3, 8, false, raw), sample(2, 2, 16, true, packed)}) {
            QByteArray body(6, '\0');
            // A length of 2 and then two 16-bit characters: the name "ab" in big-endian UTF-16.
            i32(body, 2), i16(body, 'a'), i16(body, 'b');
            body.append(char(1)).append(QByteArray(8, '\0')).append(s);
            // The length covers the body alone, not the type and length in front of it, so a
            // reader can step from record to record. For the raw sample it is 6 + 4 + 4 + 1 + 8 +
            // 31 = 54.
            i16(v2, 2), i32(v2, int(body.size()));
            v2.append(body);
        }
        ok &= Save(abrs.filePath(QStringLiteral("v2")), v2);
        QByteArray entry = QByteArray(37 + 10, '\0') + sample(4, 3, 8, false, raw);
        QByteArray samp;
        i32(samp, int(entry.size()));
        // The entry's length is stored without its padding, while the block's length further down
        // includes it. Here 47 + 31 = 78 bytes get 2 zeros, so the block is 4 + 78 + 2 = 84. The
        // outer % 4 keeps an entry that already fits from getting 4 more.
        samp.append(entry).append(QByteArray((4 - entry.size() % 4) % 4, '\0'));
        QByteArray v6;
        i16(v6, 6), i16(v6, 1);
        v6.append("8BIMsamp", 8);
        i32(v6, int(samp.size()));
        v6.append(samp);
        ok &= Save(abrs.filePath(QStringLiteral("v6")), v6);
    }

    // Affinity brush files (little-endian container): one 8-bit brush of one tile and
    // one 16-bit brush of two tile columns, entries packed with zstd or zlib.
    const QDir afbrushes(out.filePath(QStringLiteral("afbrushes")));
    for (const bool zlib : {false, true}) {
        // Writes the lowest n bytes of v, lowest first.
        auto le = [](QByteArray& b, quint64 v, int n) {
            for (int i = 0; i < n; ++i) b.append(char(v >> (8 * i)));
        };
        auto pack = [&](const QByteArray& data) {
            if (zlib) return qCompress(data).mid(4); // qCompress puts a 4-byte size before the zlib stream
            QByteArray frame(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(data.size()))), 0);
            const size_t n = ZSTD_compress(frame.data(), static_cast<size_t>(frame.size()), data.constData(),
                                           static_cast<size_t>(data.size()), 3);
            frame.resize(ZSTD_isError(n) ? 0 : static_cast<qsizetype>(n));
            return frame;
        };
        QByteArray tile8(65536, '\0'), tile16(65536, '\0');
        // Offsets 257 bytes apart go one row down and one pixel right in rows of 256 bytes, and
        // 514 does the same for 16-bit pixels in rows of 512 bytes. Each tile thus has a short
        // diagonal of 40 set bytes on zeros.
        for (int i = 0; i < 40; ++i) tile8[i * 257 % 65536] = char(3), tile16[i * 514 % 65536] = char(7);
        // The four-letter tags are spelled backwards, as a little-endian number lies in a file:
        // WpmB is BmpW. The comma operators run from left to right, so the fields are written in
        // the order shown.
        auto record = [&](int format, int w, int h, const QList<QByteArray>& names) {
            QByteArray r("mByD");
            r.append("tmrF"), le(r, quint64(format), 4), r.append("WpmB"), le(r, quint64(w), 4);
            r.append("HpmB"), le(r, quint64(h), 4), r.append("1xdI");
            for (const QByteArray& n : names) r.append("ItaD"), le(r, quint64(n.size()), 4), r.append(n);
            r.append("1atS"), le(r, quint64(names.size()), 4), r.append(QByteArray(names.size(), char(1)));
            return r;
        };
        // The names are what ties a brush to its tiles, so they must match the entries below. A
        // width of 129 is one pixel more than a 128-pixel column, which is why the second brush
        // needs two tiles.
        const QByteArray doc = record(6, 40, 30, {"a"}) + record(7, 129, 20, {"b", "c"});
        const QList<QPair<QByteArray, QByteArray>> entries = {{"a", tile8}, {"b", tile16}, {"c", tile16}, {"Brushes.dat", doc}};
        QByteArray file("\x00\xFF\x4B\x41", 4);
        file.append(QByteArray(20, '\0'));
        QByteArray directory("#FT2");
        directory.append(QByteArray(55, '\0'));
        for (const auto& [name, data] : entries) {
            const QByteArray packed = pack(data);
            QByteArray rec(5, '\0');
            // The offset is taken before the entry is appended and so points at its #Fil tag; the
            // first one is 24, the size of the header. The packed size leaves out that 4-byte tag.
            le(rec, quint64(file.size()), 8), le(rec, quint64(data.size()), 8), le(rec, quint64(packed.size()), 8);
            rec.append(QByteArray(9, '\0')), le(rec, quint64(name.size()), 2), rec.append(name);
            directory.append(rec);
            file.append("#Fil").append(packed);
        }
        // The directory's place is known only once all entries are in, so it is filled into bytes
        // 16 to 23 of the header afterwards. It has to be read before the directory itself is
        // appended.
        const quint64 d = quint64(file.size());
        for (int i = 0; i < 8; ++i) file[16 + i] = char(d >> (8 * i));
        file.append(directory);
        ok &= Save(afbrushes.filePath(zlib ? QStringLiteral("zlib") : QStringLiteral("zstd")), file);
    }

    // Scripts: every command once, then odd values, quotes and separators.
    const QDir tqs(out.filePath(QStringLiteral("tqs")));
    // The script target parses all of these lines but leaves out WATERMARK, PALETTE_FILE and
    // TRUCHET_SET when it runs them, and it stops after 16 commands; the later lines here serve
    // the parser alone.
    ok &= Save(tqs.filePath(QStringLiteral("commands")),
               "# every command\nSEED 7\nCANVAS #F5EEDC\nEFFECT Watercolor2 50 50 50 50 50\nSAVE a\nLOAD a\nSWAP\n"
               "RESET\nBLEND a 50 multiply\nTEXTURE #1 40 1.5\nFRAME #0 20 #FF336699\n"
               "FRAME brushstrokes 40 #202020 brush=30\nFONT \"Open Sans\" 24 bold #FFFFFF\n"
               "TEXT 50% 95% \"Hello world\" size=30 shadow=on\nWATERMARK 95% 95% logo.png width=20% alpha=80%\n"
               "RESIZE 50% 50%\nCLEAR\nNOCLEAR\nCONTOUR ON #FF0000\nSVG PATHS #000000 2\nANTIALIASING OFF\n"
               "LUT_FILE \"a b.cube\"\nLUT_EMBEDDED Warm\nPALETTE_FILE p.png\nPALETTE_EMBEDDED\nENHANCE\n"
               "TRUCHET_SET t.tqt\nTRUCHET_TILE #2\nTRUCHET_TILE Waves 3 10 46 0 100 0\nSEED AUTO\n");
    // Among the oddities are a number too large for 32 bits, missing arguments, a tab as
    // separator, a decimal comma and a quote that is never closed.
    ok &= Save(tqs.filePath(QStringLiteral("odd")),
               "EFFECT 612 a b 3 4 99999999999\r\nSAVE\tx\r\nTEXTURE #Ff336699 -5 2\r\nBLEND a 0,5\r\n"
               "RESIZE 0.4 10\nTEXT 0 0 'it\"s\nFRAME brushstrokes x red blue\nSEED 12.5\n// note\n");
    // The text has 11 characters, hence 22 bytes; a longer text needs a new count. The units are
    // copied as they lie in memory, which fits the mark FF FE on a little-endian machine.
    ok &= Save(tqs.filePath(QStringLiteral("utf16")),
               QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"RESET\r\nSWAP"), 22));
    ok &= WriteZip(tqs.filePath(QStringLiteral("pack")),
                   {{"Pseudo_HDR.tqs", "### Pseudo HDR ###\r\n\r\nRESET\r\nEFFECT Adjustments 60 52 65 45 52"},
                    {"__MACOSX/x.tqs", "RESET"},
                    {"sub/._Hidden.tqs", "RESET"},
                    {"sub/My_Script.TQS", "\xEF\xBB\xBFRESET\nSWAP"},
                    {"notes.txt", "not a script"}},
                   false);

    // SVG documents; the parts behind a mode byte (0 document, 1 path data, 2 styles).
    const QDir svg(out.filePath(QStringLiteral("svg")));
    const QDir svgParts(out.filePath(QStringLiteral("svgparts")));
    const QByteArray mask = Encode(QImage(4, 3, QImage::Format_Grayscale8), "png").toBase64();
    // The outline's numbers belong together: two passes of black at half opacity leave 0.5 * 0.5 =
    // 0.25 of data-c, so C8 (200) becomes 32 (50) and 64 (100) becomes 19 (25), the stroke given.
    const QByteArray own =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Created with Tintoramique Maquetta - Vectorize effect -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\" fill-rule=\"evenodd\" "
        "stroke-width=\"1.5\" shape-rendering=\"crispEdges\" image-rendering=\"pixelated\">\n"
        "<rect width=\"40\" height=\"30\" fill=\"#FFFFFF\"/>\n"
        "<path fill=\"#1A2B3C\" stroke=\"#1A2B3C\" d=\"M10 20L30 20L20 35Z\"/>\n"
        "<linearGradient id=\"g1\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"40\" y2=\"0.25\"><stop offset=\"0\" "
        "stop-color=\"#000000\"/><stop offset=\"1\" stop-color=\"#FFFFFF\"/></linearGradient>\n"
        "<path fill=\"url(#g1)\" stroke=\"none\" d=\"M2.5 3.13C0 1 -0.5 8 12 4L2.5 3.13Z\"/>\n"
        "<g fill=\"none\" stroke-width=\"3\" id=\"outlines\" data-tq-passes=\"2\" data-tq-opacity=\"0.5\" "
        "data-tq-stroke=\"#000000\">\n<path stroke=\"#320019\" data-c=\"#C80064\" d=\"M0 0L4 0L4 4L0 4Z\"/>\n</g>\n"
        "<g transform=\"translate(5 6)\">\n<mask id=\"vpm0\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"4\" "
        "height=\"3\"><image x=\"0\" y=\"0\" width=\"4\" height=\"3\" href=\"data:image/png;base64," + mask +
        "\"/></mask>\n<g mask=\"url(#vpm0)\" opacity=\"0.5\">\n<rect width=\"4\" height=\"3\" fill=\"#00FF00\"/>\n"
        "<path fill=\"#FF0000\" stroke=\"#FF0000\" stroke-width=\"2\" d=\"M0 0L2 0L2 2L0 2Z\"/>\n</g></g>\n</svg>\n";
    // Its parts refer to each other: the radial gradient has no stops and points to the linear
    // one, the style sheet reaches the circle by its id, and the use element repeats that circle.
    // Lengths come in cm, mm, percent and bare numbers.
    const QByteArray general =
        "<?xml version=\"1.0\"?><!DOCTYPE svg><svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"10cm\" height=\"50%\" viewBox=\"0 0 200 100\"><style><![CDATA[ .a, #b { fill: rgb(10%, 20, 30) } "
        "rect { stroke: #abc; stroke-width: 2mm } /* note */ g > .c { fill: red } ]]></style><defs><linearGradient id=\"l\">"
        "<stop offset=\"0\" style=\"stop-color:cornflowerblue\"/></linearGradient><radialGradient id=\"r\" xlink:href=\"#l\"/>"
        "</defs><g transform=\"translate(10,5) rotate(30 50 50) scale(1.5) skewX(10)\" opacity=\"0.5\" fill-rule=\"evenodd\">"
        "<rect class=\"a\" x=\"1\" y=\"2\" width=\"30\" height=\"20\" rx=\"4\"/><circle id=\"b\" cx=\"50\" cy=\"50\" r=\"10\" "
        "stroke=\"url(#r)\" stroke-linejoin=\"round\" stroke-linecap=\"square\"/><ellipse cx=\"5\" cy=\"5\" rx=\"3\" ry=\"2\"/>"
        "<line x1=\"0\" y1=\"0\" x2=\"9\" y2=\"9\" stroke=\"black\"/><polyline points=\"0,0 5,5 10,0\" fill=\"none\" stroke=\"#123\"/>"
        "<polygon points=\"1 1 9 1 5 9\"/><path d=\"M10 10h5v5H10zm20 0c1 2 3 4 5 6s7 8 9 10q1 2 3 4t5 6a5 5 30 1 0 10 0l-5 5z\" "
        "style=\"fill:#F00;stroke:blue;stroke-miterlimit:2\"/></g><text>t</text><use xlink:href=\"#b\"/></svg>";
    ok &= Save(svg.filePath(QStringLiteral("own")), own);
    ok &= Save(svg.filePath(QStringLiteral("general")), general);
    // size() * 2 is the right byte count only while `general` is pure ASCII, where each byte
    // becomes one UTF-16 unit. A character outside ASCII would make the count larger than the
    // text.
    ok &= Save(svg.filePath(QStringLiteral("utf16")), QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(QString::fromUtf8(general).utf16()), general.size() * 2));
    // The mode byte is built by count and value, since a zero byte inside a plain literal would
    // end the string.
    ok &= Save(svgParts.filePath(QStringLiteral("own")), QByteArray(1, '\0') + own);
    ok &= Save(svgParts.filePath(QStringLiteral("general")), QByteArray(1, '\0') + general);
    ok &= Save(svgParts.filePath(QStringLiteral("path")),
               QByteArray(1, '\1') + "M10 10h5v5H10zm20 0c1 2 3 4 5 6s7 8 9 10q1 2 3 4t5 6a5 5 30 1 0 10 0l-5 5zM1.5.5.25-.75A1 1 0 0110 0");
    // Runs rules, a comment, bare declarations and transform functions together in one text,
    // including a pseudo-class selector and an opacity without a leading zero.
    ok &= Save(svgParts.filePath(QStringLiteral("styles")),
               QByteArray(1, '\2') + ".a,.b{fill:#abc;stroke-width:2mm} /* x */ #i{opacity:.5} a:hover{x:y} fill:url(#a);"
                                      "stroke:rgba(1%,2,3,.4) matrix(1 0 0 1 2 3) rotate(45 1 1)");

    // Reached after every group has been tried, so the folder may hold most of the seeds even when
    // this reports a failure.
    if (!ok) {
        std::fprintf(stderr, "tm_fuzz_seeds: could not write every seed into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
