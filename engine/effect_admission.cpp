/*
 * Keeps one process-wide table of effect limits behind a mutex and answers from it whether a
 * picture is too large for memory or too small for an effect.
 */
#include "engine/effect_admission.h"

#include "engine/picture_decoding.h"

#include <mutex>

namespace tq {

namespace {

std::mutex g_admissionMutex;
std::span<const EffectAdmission> g_admissions;

} // namespace

void InstallEffectAdmissions(std::span<const EffectAdmission> table) {
    std::lock_guard<std::mutex> lock(g_admissionMutex);
    g_admissions = table;
}

std::span<const EffectAdmission> InstalledEffectAdmissions() {
    std::lock_guard<std::mutex> lock(g_admissionMutex);
    return g_admissions;
}

// The first entry wins when a number occurs twice. The entry is returned as a copy, so it stays
// valid after a later install.
EffectAdmission AdmissionFor(int effectNumber) {
    std::lock_guard<std::mutex> lock(g_admissionMutex);
    for (const EffectAdmission& a : g_admissions)
        if (a.number == effectNumber) return a;
    return EffectAdmission{effectNumber, int(kRunBytesPerPixel), 1, 1};
}

bool EffectFitsInMemory(int effectNumber, QSize size, qint64 availableBytes) {
    return PictureFitsInMemory(size, availableBytes, AdmissionFor(effectNumber).bytesPerPixel);
}

bool BelowEffectMinimum(int effectNumber, QSize size) {
    const EffectAdmission a = AdmissionFor(effectNumber);
    // One short side is enough: with a minimum of 16 x 16, a picture of 200 x 10 is below it, one
    // of 16 x 16 is not.
    return size.width() < a.minWidth || size.height() < a.minHeight;
}

} // namespace tq
