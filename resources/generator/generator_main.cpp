// Makes every built-in picture of the program:
//   tq_picture_generator <output folder> <default photograph>
// writes the picture archive "TINTORAMIQUE_IMAGES" (JPEG members, stored without
// compression), the PNG pictures (brush sheets, bristle tips, frames/1..9.png) and the
// old-painting renderers' raw banks.
// The output is the same on every run.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One picture on its way to disk. The worker loop in main runs `make` and fills `bytes` or
// `error`; the serial loop at the end of main then reads them. A job belongs to a single worker
// while the pictures are being made, so its fields need no lock.
struct Job {
    QString name;                   // member or file name
    bool jpegMember;                // true: goes into the archive as JPEG
    std::function<QImage()> make;
    QByteArray bytes;               // encoded result
    // Empty means success. Workers record a failure here so that main can report it and choose the
    // exit code.
    QString error;
};

// Encodes in memory through a buffer that writes straight into `bytes`. Failure comes back as an
// empty array, which the caller must test for.
QByteArray Encode(const QImage& img, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, format);
    writer.setQuality(quality);
    if (!writer.write(img)) return {};
    return bytes;
}

// Writes the bytes under a temporary ".part" name first, so an open or write that fails leaves the
// previous file at `path` as it was.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    QString tmp = path + ".part";
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write, such as on a full disk, also counts as failure.
    if (f.write(bytes) != bytes.size()) return false;
    f.close();
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    return QFile::rename(tmp, path);
}

// Adds the encoded jobs in the order of `members`. libzip only refers to the byte arrays here and
// reads them in zip_close, so the jobs must stay alive and unchanged until then.
bool WriteArchive(const QString& path, const std::vector<Job*>& members) {
    QString tmp = path + ".part";
    QFile::remove(tmp);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (Job* j : members) {
        // The last argument 0 leaves ownership of the buffer with the job; libzip will not free
        // it.
        zip_source_t* src = zip_source_buffer(za, j->bytes.constData(), j->bytes.size(), 0);
        if (!src) { zip_discard(za); return false; }
        zip_int64_t idx = zip_file_add(za, j->name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        // After a successful zip_file_add the archive owns the source. Only on failure does it
        // still have to be freed here.
        if (idx < 0) { zip_source_free(src); zip_discard(za); return false; }
        // JPEG data is already compressed, so deflating it again would cost time and save next to
        // nothing.
        zip_set_file_compression(za, idx, ZIP_CM_STORE, 0);
        zip_file_set_mtime(za, idx, 1577836800, 0);  // fixed time: the same bytes on every run
    }
    // The archive is actually written at this point. A failed zip_close leaves the handle open, so
    // it still has to be discarded.
    if (zip_close(za) != 0) { zip_discard(za); return false; }
    QFile::remove(path);
    return QFile::rename(tmp, path);
}

// The colour look archive: "Tintoramique_LUTs/<name>.cube" members, deflated.
bool WriteLutArchive(const QString& path) {
    const std::vector<QString>& names = gen::LutNames();
    // Sized up front so that each parallel call fills its own slot, and declared outside the loops
    // so that the texts outlive zip_close.
    std::vector<QByteArray> texts(names.size());
    // The index picks both the look and its name, so the two lists must keep the same order. With
    // 33 steps a side, each table has 33 x 33 x 33 = 35,937 colour lines.
    gen::ParallelFor(static_cast<int>(names.size()), [&](int i) { texts[i] = gen::CubeLook(i, 33); });
    QString tmp = path + ".part";
    QFile::remove(tmp);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        zip_source_t* src = zip_source_buffer(za, texts[i].constData(), texts[i].size(), 0);
        if (!src) { zip_discard(za); return false; }
        const QByteArray name = ("Tintoramique_LUTs/" + names[i] + ".cube").toUtf8();
        zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) { zip_source_free(src); zip_discard(za); return false; }
        // The fixed time keeps the archive repeatable. No compression method is set, so libzip's
        // default applies to these text members.
        zip_file_set_mtime(za, idx, 1577836800, 0);
    }
    if (zip_close(za) != 0) { zip_discard(za); return false; }
    QFile::remove(path);
    return QFile::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image format plug-ins
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <default photograph>\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString photo = QString::fromLocal8Bit(argv[2]);
    // mkpath creates the output folder along with "frames", and succeeds if both already exist.
    if (!QDir().mkpath(outDir + "/frames")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    using namespace gen;
    std::vector<Job> jobs = {
        {"DefaultImage.jpg", true, [photo] { QImageReader r(photo); return r.read(); }, {}, {}},
        {"WatercolorTexture.jpg", true, [] { return WatercolorPaperTexture(1024, 1024, SeedOf("WatercolorTexture")); }, {}, {}},
        {"PencilTexture.jpg", true, [] { return PencilGrainTexture(512, 166); }, {}, {}},
        {"OldFilmTexture.jpg", true, [] { return OldFilmTexture(1920, 1280); }, {}, {}},
        {"VCLwatercolortexture.jpg", true, [] { return WatercolorPaperTexture(1024, 768, SeedOf("VCLwatercolortexture")); }, {}, {}},
        {"TL_Canvas.jpg", true, [] { return CanvasTexture(1024, 1024); }, {}, {}},
        {"TL_Paper.jpg", true, [] { return PaperTexture(1024, 1024); }, {}, {}},
        {"TL_Impasto.jpg", true, [] { return ImpastoTexture(1024, 1024); }, {}, {}},
        {"TL_watercolor.jpg", true, [] { return WatercolorPaperTexture(1024, 1024, SeedOf("TL_watercolor")); }, {}, {}},
        {"TL_cardboard.jpg", true, [] { return CardboardTexture(1024, 1024); }, {}, {}},
        {"TL_fabric.jpg", true, [] { return FabricTexture(1024, 1024); }, {}, {}},
        {"DefaultBrushes.png", false, [] { return BristleAtlas(2048, 1536, 40); }, {}, {}},
        {"WatercolorBrushes.png", false, [] { return WatercolorAtlas(2048, 768, 24); }, {}, {}},
        {"PastelBrushes.png", false, [] { return PastelAtlas(2048, 512, 16); }, {}, {}},
        {"TemplateMatchingBrushes.png", false, [] { return TemplateSheet(1250, 2000); }, {}, {}},
        {"PaintBrushSim.png", false, [] { return BristleTip(80, 80, SeedOf("PaintBrushSim")); }, {}, {}},
        {"PaintBrushSim2.png", false, [] { return BristleTip(54, 56, SeedOf("PaintBrushSim2")); }, {}, {}},
        {"PaintBrushSim3.png", false, [] { return BristleTip(38, 39, SeedOf("PaintBrushSim3")); }, {}, {}},
        {"PALETTEREF.png", false, [] { return PaletteReference(512, 352); }, {}, {}},
    };
    const int frameSizes[9][2] = {{2225, 2196}, {2244, 2424}, {1122, 1212}, {816, 1456}, {2260, 3000},
                                  {1100, 1100}, {1957, 2331}, {100, 100},   {2138, 2128}};
    for (int i = 0; i < 9; ++i) {
        // Styles count from 1 while the table counts from 0: i = 7 gives style 8, size 100 x 100,
        // file "frames/8.png".
        int style = i + 1, w = frameSizes[i][0], h = frameSizes[i][1];
        // The lambda runs long after this loop pass has ended, so it captures its values by copy.
        jobs.push_back({QString("frames/%1.png").arg(style), false, [style, w, h] { return Frame(style, w, h); }, {}, {}});
    }

    // For reviewing one picture: TQ_GENERATOR_ONLY=<part of a name> makes only the
    // matching pictures and writes them as plain files (no archive).
    const QString only = qEnvironmentVariable("TQ_GENERATOR_ONLY");
    // The match is case-sensitive: "TL_" picks the six TL_ textures, while "tl_" picks nothing.
    if (!only.isEmpty()) {
        std::vector<Job> picked;
        for (Job& j : jobs)
            if (j.name.contains(only)) {
                // Clearing the flag sends the picture down the PNG path, so its extension has to
                // change with it.
                j.jpegMember = false;
                j.name.replace(".jpg", ".png");
                picked.push_back(j);
            }
        jobs.swap(picked);
    }
    // Each call touches only its own job, and the vector must not grow or shrink meanwhile. A
    // `return` in here ends just that one picture, not the program.
    ParallelFor(static_cast<int>(jobs.size()), [&](int i) {
        Job& j = jobs[i];
        QElapsedTimer timer;
        timer.start();
        QImage img = j.make();
        const qint64 made = timer.elapsed();
        if (img.isNull()) {
            j.error = "could not be made";
            return;
        }
        // JPEG members are opaque; PNG pictures keep straight alpha, compressed fast.
        j.bytes = j.jpegMember ? Encode(img.convertToFormat(QImage::Format_RGB32), "jpeg", 92)
                               : Encode(img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                  : QImage::Format_RGB32),
                                        "png", 85);
        // Catches the empty array that Encode returns on failure.
        if (j.bytes.isEmpty()) j.error = "could not be encoded";
        if (qEnvironmentVariableIsSet("TQ_GENERATOR_TIMES"))
            std::fprintf(stderr, "%-28s made in %5lld ms, encoded in %5lld ms\n", qPrintable(j.name),
                         static_cast<long long>(made), static_cast<long long>(timer.elapsed() - made));
    });

    // The raw banks: written as they are, no picture encoding.
    struct RawBank {
        const char* name;
        QByteArray (*make)();
        QByteArray bytes;
    };
    std::vector<RawBank> banks = {{"TINTORAMIQUE_OLDBRUSHES", &OldBrushesBank, {}},
                                  {"TINTORAMIQUE_WATERCOLOR1", &WatercolorBank, {}},
                                  {"TINTORAMIQUE_PAINTING7", &Painting7Bank, {}},
                                  {"CPPAINT", &ClassicPaintTilesBank, {}},
                                  {"CITYREF", &CityViewReferenceBank, {}}};
    // The name filter applies to the banks too, so a run for one picture usually skips them all.
    if (!only.isEmpty())
        banks.erase(std::remove_if(banks.begin(), banks.end(), [&](const RawBank& b) { return !QString(b.name).contains(only); }),
                    banks.end());
    ParallelFor(static_cast<int>(banks.size()), [&](int i) { banks[i].bytes = banks[i].make(); });
    for (const RawBank& b : banks)
        if (b.bytes.isEmpty() || !WriteFileAtomically(outDir + "/" + b.name, b.bytes)) {
            std::fprintf(stderr, "cannot make or write %s\n", b.name);
            return 1;
        }

    std::vector<Job*> members;
    // Jobs are handled in list order, and the first failure stops the run. PNG files and banks
    // written before it stay on disk, but the archives are not touched.
    for (Job& j : jobs) {
        if (!j.error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(j.name), qPrintable(j.error));
            return 1;
        }
        // These pointers lead into `jobs`, which must not be resized before WriteArchive returns.
        if (j.jpegMember) members.push_back(&j);
        else if (!WriteFileAtomically(outDir + "/" + j.name, j.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(j.name));
            return 1;
        }
    }
    // A filtered run has no JPEG members left, and skipping this step keeps an earlier full
    // archive from being replaced by an empty one.
    if (only.isEmpty() && !WriteArchive(outDir + "/TINTORAMIQUE_IMAGES", members)) {
        std::fprintf(stderr, "cannot write the picture archive\n");
        return 1;
    }
    if (only.isEmpty() && !WriteLutArchive(outDir + "/TINTORAMIQUE_LUTS")) {
        std::fprintf(stderr, "cannot write the LUT archive\n");
        return 1;
    }
    return 0;
}
