/*
 * Loads the embedded reference colours on the first call and afterwards returns the same vector
 * without taking the lock.
 */
#include "effects/classic/city_view_reference.h"

#include "effects/classic/unit_tables.h"
#include "gfx/exceptions.h"
#include "resources/builtin_pictures.h"

#include <QFile>

#include <atomic>
#include <mutex>

namespace tq::classic {

namespace {

std::atomic<bool> g_loaded{false};
std::vector<uint8_t> g_bytes;

} // namespace

const std::vector<uint8_t>& CityViewReference() {
    if (g_loaded.load(std::memory_order_acquire)) return g_bytes;
    const std::lock_guard<std::mutex> lock(LoadLock());
    if (!g_loaded.load(std::memory_order_relaxed)) {
        RegisterBuiltInPictures();
        QFile file(BuiltInPicturePath(QStringLiteral("CITYREF")));
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // A resource that fails to open yields an empty array and is caught by this same size
        // check. The flag is still false then, so the next call tries again.
        if (data.size() != kCityReferenceBytes) throw Exception("Classic Painters: bad city-view colours");
        g_bytes.assign(reinterpret_cast<const uint8_t*>(data.constData()),
                       reinterpret_cast<const uint8_t*>(data.constData()) + data.size());
        // Set only after g_bytes is complete: a reader that sees true skips the lock and uses the
        // vector at once.
        g_loaded.store(true, std::memory_order_release);
    }
    return g_bytes;
}

} // namespace tq::classic
