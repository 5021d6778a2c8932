// Vectorize results do not depend on the number of threads, and are pinned by a digest
// so that later speed work keeps them.
#include "effects/vectorize/vectorize_effect.h"
#include "vector/pending_vector_result.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {

// A picture with curved edges, a gradient and speckle, so that every phase has work.
SharedPicture Scene() {
    QImage img(160, 120, kPixelFormat);
    uint32_t seed = 12345;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 134775813u + 1;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double d1 = std::hypot(x - 55.0, y - 60.0), d2 = std::hypot(x - 115.0, y - 45.0);
            int r = 40 + x / 2, g = 90 + y / 3, b = 160;
            if (d1 < 35) r = 220, g = 60, b = 40;
            if (d2 < 22) r = 250, g = 230, b = 60;
            if (y > 95 && x > 20 && x < 140) r = 30, g = 30, b = 35;
            auto c = [&](int v) { return static_cast<uint32_t>(std::clamp(v + noise, 0, 255)); };
            img.setPixel(x, y, 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b));
        }
    return MakeImage(img);
}

uint64_t Digest(const VectorResultState& st) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&](const void* data, size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    for (const VectorRegion& r : st.VectRegions) {
        mix(&r.Color, sizeof r.Color);
        mix(&r.Area, sizeof r.Area);
        for (const VectorLoop& l : r.Loops) {
            mix(&l.Start, sizeof l.Start);
            for (const VectorSegment& s : l.Segments) {
                const unsigned char curve = s.IsCurve;
                mix(&curve, 1);
                mix(&s.C1, sizeof s.C1);
                mix(&s.C2, sizeof s.C2);
                mix(&s.P, sizeof s.P);
            }
        }
    }
    return h;
}

uint64_t RunWithThreads(int threads, QImage& dest) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int saved = pool->maxThreadCount();
    pool->setMaxThreadCount(threads);
    TheVectorResult().Reset();
    dest = QImage(160, 120, kPixelFormat);
    dest.fill(0);
    Vectorize(Scene(), dest, 30, 15, 50, 35, 35, false);
    pool->setMaxThreadCount(saved);
    const uint64_t d = Digest(TheVectorResult().State());
    EXPECT_GT(TheVectorResult().State().VectRegions.size(), 2);
    TheVectorResult().Reset();
    return d;
}

TEST(VectorizeThreads, OneThreadEqualsMany) {
    QImage one, many;
    const uint64_t a = RunWithThreads(1, one);
    const uint64_t b = RunWithThreads(6, many);
    EXPECT_EQ(a, b);
    EXPECT_EQ(one, many);
}

// The stored regions of the scene at factory defaults (colours, areas and every
// outline coordinate), taken before any speed work on the phases.
TEST(VectorizeThreads, StoredRegionsArePinned) {
    QImage dest;
    EXPECT_EQ(RunWithThreads(3, dest), 9581762192035757702ull);
}

} // namespace
