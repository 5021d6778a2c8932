/*
 * Keeps one process-wide dump folder and writes a run's text and picture dumps into it.
 * StartVectorizeDumps copies the folder under the lock, so setting another folder later affects
 * runs that start afterwards and not one already going. The run state carries the resulting
 * object, and a null pointer there turns the map and phase helpers into no-ops. Failures are
 * handled in two ways: a text dump that cannot be written throws, while the result of saving a
 * picture is ignored.
 */
#include "effects/vectorize/vectorize_dumps.h"

#include "effects/vectorize/vectorize_run_state.h"
#include "gfx/image.h"

#include <QDir>
#include <QSaveFile>

#include <mutex>
#include <stdexcept>

namespace tq {

namespace {

// A function-local static is built on first use, so the folder can be set even from another file's
// static initialiser.
std::mutex& FolderLock() {
    static std::mutex lock;
    return lock;
}
QString& Folder() {
    static QString folder;
    return folder;
}
DumpTextWriter& WriterOverride() {
    static DumpTextWriter writer;
    return writer;
}

bool WriteText(const QString& path, const QByteArray& text) {
    if (WriterOverride()) return WriterOverride()(path, text);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a short write
    // that is cancelled here leaves an earlier dump of the same name as it was.
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void SetVectorizeDumpFolder(const QString& folder) {
    std::lock_guard<std::mutex> hold(FolderLock());
    Folder() = folder;
}

QString VectorizeDumpFolder() {
    std::lock_guard<std::mutex> hold(FolderLock());
    return Folder();
}

void SetVectorizeDumpWriterForTesting(DumpTextWriter writer) { WriterOverride() = std::move(writer); }

VectorizeDumps::VectorizeDumps(QString folder) : folder_(std::move(folder)) { started_.start(); }

QString VectorizeDumps::PathOf(const QString& name) const { return QDir(folder_).filePath(name); }

void VectorizeDumps::SaveLines(const QString& name, const QStringList& lines) const {
    QByteArray text;
    // The last line gets its CR LF too, and an empty list gives an empty file.
    for (const QString& line : lines) text += line.toUtf8() + "\r\n";
    if (!WriteText(PathOf(name), text))
        throw std::runtime_error("Could not write " + PathOf(name).toStdString());
}

void VectorizeDumps::SavePicture(const QString& name, const QImage& picture) const {
    if (!picture.isNull()) picture.save(PathOf(name + QStringLiteral(".png")), "PNG");
}

void VectorizeDumps::MarkPhase(const char* phase) {
    // The clock is not restarted here, so a phase's own duration is its value minus that of the
    // line before: 120 followed by 150 means 30 ms.
    phaseTimes_ << QStringLiteral("%1;%2").arg(QString::fromLatin1(phase)).arg(started_.elapsed());
}

void VectorizeDumps::SavePhaseTimes() const { SaveLines(QStringLiteral("00_timing.csv"), phaseTimes_); }

std::shared_ptr<VectorizeDumps> StartVectorizeDumps() {
    const QString folder = VectorizeDumpFolder();
    if (folder.isEmpty()) return nullptr;
    return std::make_shared<VectorizeDumps>(folder);
}

QImage VectorizeRegionColourPicture(const VectorizeRunState& s) {
    QImage picture(s.w, s.h, kPixelFormat);
    // The loops index the label map by y * w + x, so a map of another size must not reach them.
    // The null picture returned instead is skipped by SavePicture.
    if (picture.isNull() || s.labelMap.size() != static_cast<size_t>(s.w) * static_cast<size_t>(s.h)) return QImage();
    for (int y = 0; y < s.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < s.w; ++x) {
            const int32_t label = s.labelMap[static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x)];
            const int index = s.regionPal[static_cast<size_t>(label)];
            row[x] = index == kNoColour ? 0xFFFF00FFu
                                        : 0xFF000000u | (uint32_t{s.palR[static_cast<size_t>(index)]} << 16) |
                                              (uint32_t{s.palG[static_cast<size_t>(index)]} << 8) |
                                              s.palB[static_cast<size_t>(index)];
        }
    }
    return picture;
}

QImage VectorizeLabelPicture(const VectorizeRunState& s) {
    QImage picture(s.w, s.h, kPixelFormat);
    if (picture.isNull() || s.labelMap.size() != static_cast<size_t>(s.w) * static_cast<size_t>(s.h)) return QImage();
    for (int y = 0; y < s.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        // The label fills the low 24 bits directly: label 258 (0x000102) shows as red 0, green 1,
        // blue 2. Labels that differ by a multiple of 16777216 share a colour.
        for (int x = 0; x < s.w; ++x)
            row[x] = 0xFF000000u |
                     (static_cast<uint32_t>(s.labelMap[static_cast<size_t>(y) * static_cast<size_t>(s.w) +
                                                       static_cast<size_t>(x)]) &
                      0xFFFFFFu);
    }
    return picture;
}

void DumpVectorizeMapPNG(const VectorizeRunState& s, const char* name) {
    if (s.dumps) s.dumps->SavePicture(QString::fromLatin1(name), VectorizeRegionColourPicture(s));
}

void VectPhaseMark(const VectorizeRunState& s, const char* phase) {
    if (s.dumps) s.dumps->MarkPhase(phase);
}

} // namespace tq
