// Effect 404, LUTs.
#include "effects/photolab/lut_effect.h"

#include "effects/photolab/photolab_effects.h"
#include "effects/photolab/row_slices.h"
#include "effects/photolab/tone_filter.h"
#include "engine/effect_context.h"
#include "engine/effect_run.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace tq {

namespace {

struct LutCacheEntry {
    QString key;
    CubeLut lut;
};
LutCacheEntry& Cache() {
    static LutCacheEntry cache;
    return cache;
}

} // namespace

namespace {

QString ContentHash(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString LutCacheKey(const LutChoice& choice) {
    if (!choice.filePath.isEmpty()) {
        // A file is keyed by its path and its content: a file replaced under the same
        // name (even within the same second, at the same size) is read again. A file
        // that cannot be read gets a key no parsed table has.
        QFile file(choice.filePath);
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("U:") + choice.filePath;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
            return QStringLiteral("U:") + choice.filePath;
        return QStringLiteral("F:") + QString::fromLatin1(hash.result().toHex()) + QLatin1Char(':') +
               choice.filePath;
    }
    // Text is keyed by its content even when it carries a name: a table read from a
    // user's archive may bear the name of a built-in one.
    if (choice.data.isEmpty()) return QStringLiteral("N:") + choice.name;
    return QStringLiteral("D:") + ContentHash(choice.data);
}

CubeLut LoadChosenLut(const LutChoice& choice) {
    if (choice.data.isEmpty() && (choice.filePath.isEmpty() || !QFileInfo::exists(choice.filePath))) return {};
    const QString key = LutCacheKey(choice);
    {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        if (!key.startsWith(QLatin1String("U:")) && Cache().key == key && Cache().lut.size > 0) return Cache().lut;
    }
    CubeLut lut = !choice.data.isEmpty() ? ParseCubeLUTBytes(choice.data) : ParseCubeLUTFile(choice.filePath);
    if (lut.size > 0) {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        Cache() = {key, lut};
    }
    return lut;
}

void ClearLutCache() {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    Cache() = {};
}

void ApplyLUT(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || dest.isNull()) return;
    const LutChoice choice = HostGet(LutChoice{}, [](IEffectHost& h) { return h.CurrentLut(); });
    const bool chosen = !choice.data.isEmpty() || (!choice.filePath.isEmpty() && QFileInfo::exists(choice.filePath));
    if (!chosen) {
        CopyIntoSurface(dest, *source);
        return;
    }
    if (!preview) SafeUpdateProgress(5);
    const CubeLut lut = LoadChosenLut(choice);
    if (lut.size == 0) {
        // A damaged table fails the run with what is wrong with it: the picture stays.
        if (!lut.problem.isEmpty()) throw Exception(lut.problem.toStdString());
        CopyIntoSurface(dest, *source);
        return;
    }
    if (!preview) SafeUpdateProgress(10);

    const CubeLutSampler sampler = MakeCubeLutSampler(lut, static_cast<float>(p1) / 100.0f);
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int w = src.width(), h = std::min(src.height(), dest.height());
    dest.fill(0);
    {
        const RowWriter destRow(dest);
        const int cols = std::min(w, dest.width());
        // Rows after a cancel stay untouched; the final push then ends the run.
        RunRowSlices(h, 16, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) CubeLutRow(sampler, ConstRow(src, y), destRow(y), cols);
        });
    }

    const bool neutral = (p2 == 0 && p3 == 0 && p4 == 0 && p5 == 0) || (p2 == 50 && p3 == 50 && p4 == 50 && p5 == 50);
    if (!neutral) {
        ToneSettings t;
        t.luminosity = static_cast<float>(p2 - 50) / 200.0f;
        t.contrast = static_cast<float>(p3) / 50.0f;
        t.saturation = static_cast<float>(p5) / 50.0f;
        t.blurSigma = p4 < 50 ? static_cast<float>(50 - p4) / 5.0f : 0.0f;
        t.sharpen = p4 > 50 ? static_cast<float>(p4 - 50) / 30.0f : 0.0f;
        CopyIntoSurface(dest, ApplyToneFilter(dest, t, BlurEdge::Transparent));
    }
    FinalEffectPush(dest, preview);
}

} // namespace tq
