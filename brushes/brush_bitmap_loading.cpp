/*
 * Collects brush tips from a mixed list of files into the caller's list, and decides beforehand
 * whether such files call for the picker. Each file goes by its lower-cased extension to a picture
 * decoder or a pack reader, and a ZIP is walked member by member through the same choice. Tips
 * land directly in the shared list, and one report callback runs through the whole load, counting
 * progress and carrying the stop. Once that callback has answered false, the loops over files and
 * ZIP members end too.
 */
#include "brushes/brush_bitmap_loading.h"

#include "brushes/abr_reader.h"
#include "brushes/affinity_brush_reader.h"
#include "core/debug_log.h"
#include "core/translation.h"
#include "core/zip_entries.h"
#include "gfx/exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace tq {

// The list is not cleared: the result and the limit count from its size at entry. With 10 tips
// already there and a limit of 150, the report turns false at 160.
int LoadBrushBitmaps(PictureRepository& repository, const QStringList& files, BrushList& brushList,
                     const std::function<bool(int)>& onProgress) {
    using R = PictureRepository;
    repository.BrushErrorShown = false;
    if (files.isEmpty()) return 0;
    const size_t before = brushList.size();
    bool stop = false;
    // The stop flag is needed besides the return value, because the outer loops don't see what a
    // pack reader was told.
    const BrushReport report = [&]() -> bool {
        const int added = static_cast<int>(brushList.size() - before);
        bool ok = onProgress ? onProgress(added) : true;
        if (added >= R::kMaxBrushCount) ok = false;
        if (!ok) stop = true;
        return ok;
    };
    auto append = [&](SharedPicture tip) {
        if (!tip) return;  // undecodable pictures are skipped
        brushList.push_back(std::move(tip));
        report();
    };
    auto afBrushes = [&](QIODevice& stream, const QString& name) {
        // Measured per pack rather than from the start of the load, so tips from earlier files
        // can't hide a pack that gave nothing.
        const size_t start = brushList.size();
        ReadAffinityBrushes(stream, brushList, R::kMaxBrushSize, R::kMaxBrushCount, report);
        if (brushList.size() == start) {
            repository.ShowPlainMessage(Translate(QStringLiteral(".afbrushes format not supported")) + QLatin1Char('\n') +
                             ZipEntryFilePart(name));
            repository.BrushErrorShown = true;
        }
    };

    for (const QString& file : files) {
        if (stop) break;
        const QString ext = LowerExtension(file);
        if (ext == QLatin1String(".zip")) {
            int error = 0;
            ZipHandle zip = OpenZipFile(file, &error);
            if (!zip) {
                zip_error_t ze;
                zip_error_init_with_code(&ze, error);
                // Copied into a string first, since the text belongs to ze and goes away with
                // zip_error_fini.
                const std::string why = zip_error_strerror(&ze);
                zip_error_fini(&ze);
                throw Exception("Cannot open the archive " + QFileInfo(file).fileName().toStdString() + ": " + why);
            }
            // Settled before the walk, so a pack listed ahead of the first PNG is passed over as
            // well.
            const bool hasPng = ZipHasPngBrushes(zip.get());
            const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
            for (zip_int64_t i = 0; i < n && !stop; ++i) {
                const auto index = static_cast<zip_uint64_t>(i);
                const QString name = MemberName(zip.get(), index);
                if (name.isEmpty() || IsJunkZipEntry(name)) continue;
                const QString mext = LowerExtension(name);
                QByteArray bytes;
                if (mext == QLatin1String(".png")) {
                    if (ReadMember(zip.get(), index, R::kMaxMemberBytes, bytes)) append(DecodeBrushPicture(bytes));
                } else if (!hasPng && (mext == QLatin1String(".abr") || mext == QLatin1String(".afbrushes"))) {
                    if (!ReadMember(zip.get(), index, R::kMaxMemberBytes, bytes)) {
                        DebugLog(QStringLiteral("Brushes: skipped archive member ") + name);
                        continue;
                    }
                    // The buffer reads from bytes without owning it, so bytes has to outlive the
                    // stream.
                    QBuffer stream(&bytes);
                    stream.open(QIODevice::ReadOnly);
                    if (mext == QLatin1String(".abr"))
                        ReadABRBrushes(stream, brushList, R::kMaxBrushSize, R::kMaxBrushCount, report, name);
                    else afBrushes(stream, name);
                }
            }
        } else if (ext == QLatin1String(".png")) {
            append(DecodeBrushPictureFile(file));
        } else if (ext == QLatin1String(".abr")) {
            ReadABRBrushFile(file, brushList, R::kMaxBrushSize, R::kMaxBrushCount, report);
        } else if (ext == QLatin1String(".afbrushes")) {
            QByteArray bytes;
            QFile f(file);
            // A file that can't be opened or is too large leaves bytes empty, and the reader then
            // gets an empty stream.
            if (f.open(QIODevice::ReadOnly) && f.size() <= R::kMaxMemberBytes) bytes = f.readAll();
            QBuffer stream(&bytes);
            stream.open(QIODevice::ReadOnly);
            afBrushes(stream, file);
        }
    }
    return static_cast<int>(brushList.size() - before);
}

} // namespace tq

namespace tq {

// Returns at the first match, and a ZIP is opened only when its turn comes.
bool FilesNeedBrushPicker(const QStringList& files) {
    for (const QString& f : files) {
        const QString lower = f.toLower();
        if (lower.endsWith(QLatin1String(".abr")) || lower.endsWith(QLatin1String(".afbrushes"))) return true;
        if (lower.endsWith(QLatin1String(".zip")) && ZipHasBrushArchives(f)) return true;
    }
    return false;
}

} // namespace tq
