/*
 * Loads the bank of paint tiles and samples it. Loading runs under one lock, decodes signed bytes
 * into a local vector and sets an atomic flag last, so a reader that sees the flag also sees the
 * bank and its count. The samplers take no lock and need a loaded bank. A cut stroke mixes up to
 * four samples, two blocks along u by two along v, with weights that sum to 1.
 */
#include "effects/classic/paint_tiles.h"

#include "effects/classic/unit_tables.h"
#include "effects/classic/value_noise.h"
#include "gfx/exceptions.h"
#include "resources/builtin_pictures.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <vector>

namespace tq::classic {

namespace {

std::atomic<bool> g_loaded{false};
std::vector<float> g_bank;
int32_t g_count = 0;
std::optional<QByteArray> g_testBytes;
std::atomic<int> g_loads{0};

QByteArray ReadResource() {
    if (g_testBytes) return *g_testBytes;
    RegisterBuiltInPictures();
    QFile file(BuiltInPicturePath(QStringLiteral("CPPAINT")));
    if (!file.open(QIODevice::ReadOnly)) throw Exception("Classic Painters: the paint tiles cannot be read");
    return file.readAll();
}

// Assembles the bytes lowest first, so neither the host's byte order nor the alignment of the data
// matters.
int32_t Int32At(const QByteArray& data, int offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData()) + offset;
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float SmoothStep01(float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

struct Piece {
    int32_t k;
    float pos, w;
};

// The one or two blocks a coordinate falls in, with their weights.
int Pieces(bool cut, float coord, float block, float fade, Piece out[2]) {
    if (!cut) {
        // The absolute value mirrors the coordinate at 0, because PaintTileAt truncates and so
        // needs x and y >= 0.
        out[0] = {0, std::fabs(coord), 1};
        return 1;
    }
    // floor, unlike a cast, puts negative coordinates into block -1 and below, which keeps u >= 0.
    const int32_t k = static_cast<int32_t>(std::floor(coord / block));
    const float u = coord - block * static_cast<float>(k);
    const float w = SmoothStep01(u / fade);
    out[0] = {k, u, w};
    // Inside the fade the previous block runs on past its end. With block 384 and fade 96, coord
    // 400 gives k 1, u 16 and weight 0.074; block 0 gets position 400 and weight 0.926.
    if (w < 1) {
        out[1] = {k - 1, u + block, 1 - w};
        return 2;
    }
    return 1;
}

} // namespace

void LoadPaintTiles() {
    if (g_loaded.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(LoadLock());
    if (g_loaded.load(std::memory_order_relaxed)) return;
    g_loads.fetch_add(1);
    const QByteArray data = ReadResource();
    if (data.size() < 16) throw Exception("Classic Painters: bad paint tiles");
    // The magic at 0..3 is not checked.
    const int32_t count = Int32At(data, 4), width = Int32At(data, 8), height = Int32At(data, 12);
    if (count < 1 || width != kPaintTileWidth || height != kPaintTileHeight)
        throw Exception("Classic Painters: bad paint tiles");
    const qsizetype bytes = qsizetype(count) * kPaintTileTexels;
    if (data.size() - 16 < bytes) throw Exception("Classic Painters: the paint tiles are too short");
    std::vector<float> bank(static_cast<size_t>(bytes));
    const auto* p = reinterpret_cast<const int8_t*>(data.constData()) + 16;
    for (qsizetype i = 0; i < bytes; ++i) bank[size_t(i)] = static_cast<float>(p[i]) * (0.6f / 127.0f);
    // Reached only after the checks have passed, so a throw above leaves the bank and the flag as
    // they were.
    g_bank.swap(bank);
    g_count = count;
    g_loaded.store(true, std::memory_order_release);
}

int32_t PaintTileCount() { return g_loaded.load(std::memory_order_acquire) ? g_count : 0; }
const float* PaintTileBank() { return g_bank.data(); }

float PaintTileAt(int32_t tile, float x, float y) {
    const int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto column = [](int32_t c) {
        // Mirrored repeat with a period of 1,024 columns: 511 and 512 both read column 511, and
        // 1,023 reads column 0.
        c &= 1023;
        return c >= 512 ? 1023 - c : c;
    };
    auto row = [](int32_t r) {
        r &= 255;
        return r >= 128 ? 255 - r : r;
    };
    const int32_t xa = column(x0), xb = column(x0 + 1), ya = row(y0), yb = row(y0 + 1);
    const float* t = g_bank.data() + size_t(tile) * kPaintTileTexels;
    const float* ra = t + size_t(ya) * kPaintTileWidth;
    const float* rb = t + size_t(yb) * kPaintTileWidth;
    return (1 - fy) * ((1 - fx) * ra[xa] + fx * ra[xb]) + fy * ((1 - fx) * rb[xa] + fx * rb[xb]);
}

float CutPaintAt(const StrokeLay& cut, float u, float v) {
    Piece pu[2], pv[2];
    const int nu = Pieces(cut.CutU, u, 384, 96, pu);
    const int nv = Pieces(cut.CutV, v, 64, 32, pv);
    const int32_t count = PaintTileCount();
    float sum = 0;
    for (int a = 0; a < nu; ++a)
        for (int b = 0; b < nv; ++b) {
            const float d = pu[a].w * pv[b].w;
            if (!(d > 0)) continue;
            const int32_t ku = pu[a].k, kv = pv[b].k;
            // For a hash in [0, 1) the step from PaintI is 1 to count - 1, so with two or more
            // tiles the stroke's own tile is not picked: 5 tiles, PaintI 3 and hash 0.5 give (3 +
            // 1 + 2) % 5 = 1. An empty bank would make the divisor 0.
            const int32_t tile =
                (cut.PaintI + 1 + static_cast<int32_t>(CellHash(ku, kv, cut.Sd + 71) * static_cast<float>(count - 1))) %
                count;
            float uu = pu[a].pos, vv = pv[b].pos;
            if (cut.CutU) uu += 32 * CellHash(ku, kv, cut.Sd + 72);
            if (cut.CutV) vv += 32 * CellHash(ku, kv, cut.Sd + 73);
            sum += d * PaintTileAt(tile, uu, vv);
        }
    return sum;
}

void SetPaintTileBytesForTesting(std::optional<QByteArray> bytes) {
    const std::lock_guard<std::mutex> lock(LoadLock());
    g_testBytes = std::move(bytes);
}

// Pointers taken from PaintTileBank before this call are invalid after it.
void UnloadPaintTilesForTesting() {
    const std::lock_guard<std::mutex> lock(LoadLock());
    g_loaded.store(false, std::memory_order_release);
    g_bank.clear();
    g_bank.shrink_to_fit();
    g_count = 0;
}

int PaintTileLoadsForTesting() { return g_loads.load(); }

} // namespace tq::classic
