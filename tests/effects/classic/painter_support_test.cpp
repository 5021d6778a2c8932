#include "effects/classic/cp_random.h"
#include "effects/classic/downscale_image.h"
#include "effects/classic/paint_tiles.h"
#include "effects/classic/unit_tables.h"
#include "effects/classic/value_noise.h"
#include "gfx/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tq;
using namespace tq::classic;

TEST(CPRandom, SeedZeroAndTheWrappingSeed) {
    CPRandom r;
    r.Init(0);
    EXPECT_EQ(r.S, 1013904223u);
    EXPECT_NEAR(r.Next(), 0.6353937f, 1e-7);
    EXPECT_EQ(r.S, 2728995325u);
    // 732007921 * 2654435761 + 1013904223 wraps to 0, which becomes 1.
    r.Init(732007921);
    EXPECT_EQ(r.S, 1u);
}

TEST(CPRandom, SameSeedSameSequenceAndIntOfOneIsZero) {
    CPRandom a, b;
    a.Init(12345);
    b.Init(12345);
    for (int i = 0; i < 1000; ++i) {
        const float x = a.Next();
        EXPECT_EQ(x, b.Next());
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 1.0f);
    }
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(a.Int(1), 0);
    // The largest draw times a large n never reaches n.
    CPRandom c;
    for (int i = 0; i < 20000; ++i) {
        const int32_t v = c.Int(100000007);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 100000007);
    }
    CPRandom d;
    d.Init(7);
    const float r = d.Range(2.0f, 4.0f);
    EXPECT_GE(r, 2.0f);
    EXPECT_LT(r, 4.0f);
}

TEST(ClassicTables, EndEntries) {
    const CPTables& t = ClassicTables();
    EXPECT_FLOAT_EQ(t.SrgbDecode[4096], 1.0f);
    EXPECT_EQ(t.SrgbDecode[4097], 0.0f);
    EXPECT_EQ(t.SrgbDecode[4098], 1.0f);
    EXPECT_FLOAT_EQ(t.SrgbEncode[4096], 1.0f);
    EXPECT_EQ(t.SrgbEncode[0], 0.0f);
    // v = 0.5: ((0.555) / 1.055)^2.4 = 0.2140411.
    EXPECT_NEAR(t.SrgbDecode[2048], 0.2140411f, 1e-6);
    // j = 64: v = 1/64, linear part 1/(64 * 12.92).
    EXPECT_NEAR(t.SrgbDecode[64], 1.0 / 64 / 12.92, 1e-9);
    // w = (2048/4096)^2 = 0.25: 1.055 * 0.25^(1/2.4) - 0.055 = 1.055 * 0.5612310 - 0.055.
    EXPECT_NEAR(t.SrgbEncode[2048], 0.5370987f, 1e-6);
    // Decoded 1 is held to 0.998: K = 0.002^2 / 1.996.
    EXPECT_NEAR(t.KMRatio[4096], 0.000004 / 1.996, 1e-9);
    // Decoded 0 is held to 0.002: K = 0.998^2 / 0.004 = 249.001.
    EXPECT_NEAR(t.KMRatio[0], 249.001, 1e-3);
    EXPECT_NEAR(t.KMRoot[0], std::sqrt(249.001 * 251.001), 1e-2);
    EXPECT_FLOAT_EQ(t.DirCos[0], 1.0f);
    EXPECT_NEAR(t.DirCos[128], 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(t.DirSin[128], 1.0f);
    EXPECT_NEAR(t.DirCos[255], -0.99992470, 1e-7);
}

namespace {

QByteArray Header(const char* magic, int32_t count, int32_t w, int32_t h) {
    QByteArray b(magic, 4);
    for (int32_t v : {count, w, h})
        for (int k = 0; k < 4; ++k) b.append(static_cast<char>((uint32_t(v) >> (8 * k)) & 0xFF));
    return b;
}

// A bank whose tile t has value byte(t, x, y) at column x, row y.
template <class F>
QByteArray Bank(int32_t count, F byte) {
    QByteArray b = Header("CPPT", count, 512, 128);
    for (int32_t t = 0; t < count; ++t)
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 512; ++x) b.append(static_cast<char>(static_cast<int8_t>(byte(t, x, y))));
    return b;
}

float Texel(int v) { return static_cast<float>(v) * (0.6f / 127.0f); }

struct InjectedTiles {
    explicit InjectedTiles(const QByteArray& bytes) {
        UnloadPaintTilesForTesting();
        SetPaintTileBytesForTesting(bytes);
    }
    ~InjectedTiles() {
        SetPaintTileBytesForTesting(std::nullopt);
        UnloadPaintTilesForTesting();
    }
};

int ColumnByte(int x) { return (x * 7) % 251 - 125; }
int RowByte(int y) { return (y * 3) % 101 - 50; }

} // namespace

TEST(PaintTiles, BadHeadersRaiseAndTheNextLoadRetries) {
    const QByteArray good = Bank(1, [](int, int, int) { return 0; });
    for (const QByteArray& bad : {Header("CPPT", 0, 512, 128), Header("CPPT", 1, 256, 128), Header("CPPT", 1, 512, 64)}) {
        InjectedTiles inject(bad);
        const int before = PaintTileLoadsForTesting();
        try {
            LoadPaintTiles();
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Classic Painters: bad paint tiles");
        }
        EXPECT_EQ(PaintTileCount(), 0);
        // The bank stays empty: the next painter tries again, and with a sound
        // resource the load succeeds.
        SetPaintTileBytesForTesting(good);
        LoadPaintTiles();
        EXPECT_EQ(PaintTileCount(), 1);
        EXPECT_EQ(PaintTileLoadsForTesting(), before + 2);
    }
}

TEST(PaintTiles, WrongMagicIsAcceptedAndAShortBankRaises) {
    {
        QByteArray bank = Bank(2, [](int t, int, int) { return t * 10; });
        bank.replace(0, 4, "XXXX");
        InjectedTiles inject(bank);
        LoadPaintTiles();
        EXPECT_EQ(PaintTileCount(), 2);
        EXPECT_FLOAT_EQ(PaintTileBank()[65536 + 17], Texel(10));
    }
    {
        QByteArray bank = Bank(2, [](int, int, int) { return 1; });
        bank.chop(1);
        InjectedTiles inject(bank);
        EXPECT_THROW(LoadPaintTiles(), Exception);
        EXPECT_EQ(PaintTileCount(), 0);
    }
}

TEST(PaintTiles, ConcurrentFirstUseLoadsOnce) {
    InjectedTiles inject(Bank(3, [](int t, int, int) { return t; }));
    const int before = PaintTileLoadsForTesting();
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) threads.emplace_back([] { LoadPaintTiles(); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(PaintTileLoadsForTesting(), before + 1);
    EXPECT_EQ(PaintTileCount(), 3);
}

TEST(PaintTiles, EmbeddedBankHasSixteenZeroMeanTiles) {
    UnloadPaintTilesForTesting();
    LoadPaintTiles();
    ASSERT_EQ(PaintTileCount(), 16);
    const float* bank = PaintTileBank();
    for (int t = 0; t < 16; ++t) {
        double sum = 0;
        float lo = 1, hi = -1;
        for (int i = 0; i < kPaintTileTexels; ++i) {
            const float v = bank[size_t(t) * kPaintTileTexels + i];
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_NEAR(sum / kPaintTileTexels, 0.0, 0.01) << t;
        // The whole range is used: one side reaches the end, the other is well out.
        EXPECT_GE(std::max(-lo, hi), Texel(127)) << t;
        EXPECT_LE(lo, Texel(-60)) << t;
        EXPECT_GE(hi, Texel(60)) << t;
        // Streaks: rows differ much more than neighbouring columns.
        double across = 0, along = 0;
        for (int y = 0; y + 1 < 128; ++y)
            for (int x = 0; x + 1 < 512; ++x) {
                const float* p = bank + size_t(t) * kPaintTileTexels + size_t(y) * 512 + x;
                across += std::fabs(p[512] - p[0]);
                along += std::fabs(p[1] - p[0]);
            }
        EXPECT_GT(across, 2 * along) << t;
    }
}

TEST(PaintTiles, TileAtMirrorsColumnsAndRows) {
    InjectedTiles inject(Bank(2, [](int t, int x, int y) { return t == 0 ? ColumnByte(x) : RowByte(y); }));
    LoadPaintTiles();
    // Inside: a plain bilinear blend.
    EXPECT_NEAR(PaintTileAt(0, 10.25f, 3.0f), 0.75f * Texel(ColumnByte(10)) + 0.25f * Texel(ColumnByte(11)), 1e-6);
    // Column 512 mirrors to 511: X = 511.5 blends 511 with 511.
    EXPECT_FLOAT_EQ(PaintTileAt(0, 511.5f, 0.0f), Texel(ColumnByte(511)));
    // Column 1023 mirrors to 0 and 1024 wraps to 0.
    EXPECT_FLOAT_EQ(PaintTileAt(0, 1023.5f, 0.0f), Texel(ColumnByte(0)));
    // Past one period the tile repeats.
    EXPECT_FLOAT_EQ(PaintTileAt(0, 1024.0f + 33.0f, 5.0f), Texel(ColumnByte(33)));
    // Row 128 mirrors to 127.
    EXPECT_FLOAT_EQ(PaintTileAt(1, 3.0f, 127.5f), Texel(RowByte(127)));
    EXPECT_FLOAT_EQ(PaintTileAt(1, 3.0f, 255.5f), Texel(RowByte(0)));
    EXPECT_NEAR(PaintTileAt(1, 0.0f, 20.5f), 0.5f * (Texel(RowByte(20)) + Texel(RowByte(21))), 1e-6);
}

TEST(PaintTiles, CutTextureFadesBetweenBlocks) {
    // Flat tiles of distinct values: only the choice of tiles and the weights show.
    const int values[3] = {0, 40, -90};
    InjectedTiles inject(Bank(3, [&](int t, int, int) { return values[t]; }));
    LoadPaintTiles();
    // Find a seed for which the two blocks around U = 400 show different tiles.
    auto tileOf = [](int ku, int sd) { return (0 + 1 + static_cast<int>(CellHash(ku, 0, sd + 71) * 2.0f)) % 3; };
    int sd = 0;
    while (tileOf(1, sd) == tileOf(0, sd)) ++sd;
    StrokeLay cut;
    cut.CutU = true;
    cut.Sd = sd;
    cut.PaintI = 0;
    // U = 400 lies 16 units into block 1: t = 1/6, weight t^2 (3 - 2t) = 0.0740741.
    const float w = 0.0740741f;
    const float expected = w * Texel(values[tileOf(1, sd)]) + (1 - w) * Texel(values[tileOf(0, sd)]);
    EXPECT_NEAR(CutPaintAt(cut, 400.0f, 7.0f), expected, 1e-6);
    // Past the fade only the block's own tile shows; tile 0 (its own) never does.
    EXPECT_NEAR(CutPaintAt(cut, 384.0f + 100.0f, 7.0f), Texel(values[tileOf(1, sd)]), 1e-6);
    // Cut along v only: blocks of 64 fading in over 32. V = 70 lies 6 units into
    // block 1: t = 0.1875, weight t^2 (3 - 2t) = 0.0922852.
    auto tileOfV = [](int kv, int sd) { return (0 + 1 + static_cast<int>(CellHash(0, kv, sd + 71) * 2.0f)) % 3; };
    int sdv = 0;
    while (tileOfV(1, sdv) == tileOfV(0, sdv)) ++sdv;
    StrokeLay acrossV;
    acrossV.CutV = true;
    acrossV.Sd = sdv;
    const float wv = 0.0922852f;
    EXPECT_NEAR(CutPaintAt(acrossV, 12.0f, 70.0f),
                wv * Texel(values[tileOfV(1, sdv)]) + (1 - wv) * Texel(values[tileOfV(0, sdv)]), 1e-6);
    // Uncut: one block at |U|, |V|, still another tile than the stroke's own.
    StrokeLay plain;
    plain.Sd = sd;
    EXPECT_NEAR(CutPaintAt(plain, -400.0f, 3.0f), Texel(values[tileOf(0, sd)]), 1e-6);
    EXPECT_NE(tileOf(0, sd), 0);
}

TEST(DownscaleImage, FiveColumnsToTwo) {
    OPImage src;
    src.SetSize(5, 1);
    const uint8_t values[5] = {10, 20, 31, 40, 50};
    for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c) src.Px[x * 3 + c] = static_cast<uint8_t>(values[x] + c);
    const OPImage out = DownscaleImage(src, 2, 1);
    ASSERT_EQ(out.W, 2);
    ASSERT_EQ(out.H, 1);
    // (10 + 20 + 1) div 2 = 15; (31 + 40 + 50 + 1) div 3 = 40.
    EXPECT_EQ(out.Px[0], 15);
    EXPECT_EQ(out.Px[1], 16);  // (11 + 21 + 1) div 2
    EXPECT_EQ(out.Px[3], 40);
    EXPECT_EQ(out.Px[5], 42);  // (33 + 42 + 52 + 1) div 3
}
