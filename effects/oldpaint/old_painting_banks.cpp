/*
 * Loads the brush, watercolour and stroke-map banks on demand, checks their sizes and shares them
 * as globals. Each loader tests its flag, takes g_lock, tests again, builds the bank in a local,
 * moves it into the global and sets the flag last, so a failed load changes neither. The accessors
 * return references without locking, so the matching loader must have returned first. The angle
 * table stands apart: it is computed, not read.
 */
#include "effects/oldpaint/old_painting_banks.h"

#include "gfx/exceptions.h"
#include "resources/builtin_pictures.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tq {

namespace {

std::mutex g_lock;  // guards the first load of every bank
// The release store of a flag pairs with the acquire load in its loader, so a thread that sees
// true also sees the filled bank.
std::atomic<bool> g_brushesLoaded{false}, g_watercolorLoaded{false}, g_painting7Loaded{false};
std::array<OPBrush, 5> g_brushes;
WatercolorMaps g_watercolor;
std::vector<uint8_t> g_painting7;
// Guarded by g_lock as well: ReadBank is called only while a loader holds it.
QString g_folder;  // empty: the embedded banks
std::atomic<int> g_reads{0};

[[noreturn]] void Fail(const char* bank, const QString& why) {
    throw Exception(QStringLiteral("The old-painting bank \"%1\" %2.").arg(QLatin1String(bank), why).toStdString());
}

// The whole bank, or an error naming it when it cannot be found or read.
QByteArray ReadBank(const char* bank) {
    // Counted before the file is looked for, so failed attempts count too.
    g_reads.fetch_add(1);
    QString path;
    if (g_folder.isEmpty()) {
        RegisterBuiltInPictures();
        path = BuiltInPicturePath(QLatin1String(bank));
    } else {
        path = g_folder + QLatin1Char('/') + QLatin1String(bank);
    }
    QFile file(path);
    if (!file.exists()) Fail(bank, QStringLiteral("is missing"));
    if (!file.open(QIODevice::ReadOnly)) Fail(bank, QStringLiteral("cannot be read"));
    return file.readAll();
}

// Reads `count` bytes at `offset`, or fails naming the bank as too short.
const uint8_t* Take(const QByteArray& data, qsizetype& offset, qsizetype count, const char* bank) {
    // Comparing with the remaining bytes avoids an overflow in offset + count. With 10 bytes and
    // offset 8, a request for 4 fails because only 2 are left.
    if (count < 0 || data.size() - offset < count)
        Fail(bank, QStringLiteral("is too short (%1 bytes)").arg(data.size()));
    // The pointer leads into data's own buffer, so callers copy the bytes out while the array is
    // still alive.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.constData()) + offset;
    offset += count;
    return p;
}

// Little-endian whatever the host: bytes 0, 1, 0, 0 give 256. The shifts are done unsigned so that
// a high top byte does not overflow a signed value.
int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::vector<double> BuildAngleTable() {
    std::vector<double> table(size_t(kAngleTableSide) * kAngleTableSide);
    // Rows go by i and columns by j. For i = j = 1 the entry is 0.7854 + 1.5707 = 2.3561, at index
    // 256 * 511 + 256 = 131072.
    for (int i = -255; i <= 255; ++i)
        for (int j = -255; j <= 255; ++j)
            table[size_t(i + 255) * kAngleTableSide + size_t(j + 255)] =
                i != 0 ? static_cast<double>(std::atan(static_cast<long double>(j) / i) + 1.5707L) : 3.14159;
    return table;
}

} // namespace

void LoadOldBrushes() {
    if (g_brushesLoaded.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(g_lock);
    // Another thread may have finished the load while this one waited for the lock.
    if (g_brushesLoaded.load(std::memory_order_relaxed)) return;
    static const char* const kBank = "TINTORAMIQUE_OLDBRUSHES";
    const QByteArray data = ReadBank(kBank);
    std::array<OPBrush, 5> brushes;
    qsizetype offset = 0;
    for (OPBrush& b : brushes) {
        // Each brush is stored as width, height, then W * H * 4 pixel bytes, one brush straight
        // after the other.
        b.W = Int32At(Take(data, offset, 4, kBank));
        b.H = Int32At(Take(data, offset, 4, kBank));
        // Checked before the size is multiplied out: at the 4096 limit a brush takes 67,108,864
        // bytes, which still fits an int.
        if (b.W <= 0 || b.H <= 0 || b.W > 4096 || b.H > 4096)
            Fail(kBank, QStringLiteral("holds a brush of %1 x %2 pixels").arg(b.W).arg(b.H));
        const qsizetype bytes = qsizetype(b.W) * b.H * 4;
        const uint8_t* px = Take(data, offset, bytes, kBank);
        b.Px.assign(px, px + bytes);
    }
    g_brushes = std::move(brushes);
    g_brushesLoaded.store(true, std::memory_order_release);
}

void LoadWatercolorMaps() {
    if (g_watercolorLoaded.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_watercolorLoaded.load(std::memory_order_relaxed)) return;
    static const char* const kBank = "TINTORAMIQUE_WATERCOLOR1";
    const QByteArray data = ReadBank(kBank);
    WatercolorMaps maps;
    qsizetype offset = 0;
    const qsizetype blotBytes = qsizetype(kWatercolorBlotSize) * kWatercolorBlotSize;
    const qsizetype paperBytes = qsizetype(kWatercolorPaperWidth) * kWatercolorPaperHeight;
    const uint8_t* blot = Take(data, offset, blotBytes, kBank);
    maps.blot.assign(blot, blot + blotBytes);
    const uint8_t* paper = Take(data, offset, paperBytes, kBank);
    maps.paper.assign(paper, paper + paperBytes);
    // The mean is the byte after both maps, so the bank needs at least 62,500 + 786,432 + 1 =
    // 848,933 bytes.
    maps.paperMean = *Take(data, offset, 1, kBank);
    EdgeAngleTable();  // the renderers that use the blot use the table too
    g_watercolor = std::move(maps);
    g_watercolorLoaded.store(true, std::memory_order_release);
}

void LoadPainting7() {
    if (g_painting7Loaded.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_painting7Loaded.load(std::memory_order_relaxed)) return;
    static const char* const kBank = "TINTORAMIQUE_PAINTING7";
    const QByteArray packed = ReadBank(kBank);
    // Inflated into a buffer one byte longer than the maps, so a longer stream shows.
    std::vector<uint8_t> maps(size_t(kPainting7Bytes) + 1);
    // Zeroed allocator fields make zlib use its own allocation functions.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) Fail(kBank, QStringLiteral("cannot be inflated"));
    // zlib declares its input pointer non-const but does not write through it, so the cast leaves
    // the packed bytes alone.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = maps.data();
    z.avail_out = static_cast<uInt>(maps.size());
    // Input and output are both complete, so one call must reach Z_STREAM_END; a full buffer or a
    // cut-off stream ends in another status.
    const int status = inflate(&z, Z_FINISH);
    const uLong inflated = z.total_out;
    inflateEnd(&z);
    // The length is tested too, since a shorter stream can end properly, and one exactly a byte
    // too long fits the spare byte.
    if (status != Z_STREAM_END || inflated != uLong(kPainting7Bytes))
        Fail(kBank, status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK
                        ? QStringLiteral("does not inflate to %1 bytes").arg(kPainting7Bytes)
                        : QStringLiteral("is not a whole zlib stream"));
    maps.resize(kPainting7Bytes);
    g_painting7 = std::move(maps);
    g_painting7Loaded.store(true, std::memory_order_release);
}

// The language initialises a local static once even when threads race. It takes no g_lock, which
// lets LoadWatercolorMaps call it while holding that non-recursive lock.
const std::vector<double>& EdgeAngleTable() {
    static const std::vector<double> table = BuildAngleTable();
    return table;
}

const std::array<OPBrush, 5>& OldBrushes() { return g_brushes; }
const WatercolorMaps& WatercolorBanks() { return g_watercolor; }
const std::vector<uint8_t>& Painting7Maps() { return g_painting7; }

// Banks already loaded stay as they are; a new folder matters only to loads that come after, so
// unload first to read again.
void SetOldPaintingBankFolderForTesting(const QString& folder) {
    const std::lock_guard<std::mutex> lock(g_lock);
    g_folder = folder;
}

// The lock keeps loaders out but not threads that already hold references from the accessors;
// their data would vanish under them.
void UnloadOldPaintingBanksForTesting() {
    const std::lock_guard<std::mutex> lock(g_lock);
    g_brushesLoaded = g_watercolorLoaded = g_painting7Loaded = false;
    g_brushes = {};
    g_watercolor = {};
    g_painting7.clear();
    g_painting7.shrink_to_fit();
}

int OldPaintingBankReadsForTesting() { return g_reads.load(); }

} // namespace tq
