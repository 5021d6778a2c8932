/*
 * Turns a picture into flat pieces by building a Painter and reading its analysed scene.
 * CPAbstract only derives the style and hands over to CPScenePaint, which picks a working size,
 * runs the analysis there, then brings the scene and the optional shapes back to the size of the
 * source. The scene planes are in the order red, green, blue, while the output buffer holds blue
 * first.
 */
#include "effects/classic/abstract_painting.h"

#include "effects/classic/downscale_image.h"
#include "effects/classic/painter.h"
#include "effects/classic/upsample.h"
#include "effects/oldpaint/op_team.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tq::classic {

CPStyle AbstractStyle(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t seed) {
    CPStyle st = CPStylePreset("abstract");
    st.Seed = seed;
    // 50 leaves the preset as it is, 0 halves it and 100 doubles it.
    st.Planes = st.Planes * std::exp2(float(p1 - 50) / 50.0f);
    st.PlaneMin = st.PlaneMin * std::exp2(float(p2 - 50) / 50.0f);
    st.CubistTol = float(p3) * st.CubistTol / 50.0f;
    st.Cubist = std::max(0.01f, float(p4) * st.Cubist / 50.0f);
    // Two slopes meet here: at 50 the first gives 3; at 51 the second gives 37 / 50 = 0.74,
    // rounded to 1, plus 3, so 4.
    if (p5 <= 50)
        st.Facets = static_cast<int32_t>(std::nearbyint(6.0f * float(p5) / 100.0f));
    else
        st.Facets = static_cast<int32_t>(std::nearbyint((37.0f * float(p5) - 1850.0f) / 50.0f)) + 3;
    return st;
}

void CPAbstract(const OPImage& src, OPImage& dest, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                int32_t refLong, int32_t offX, int32_t offY, int32_t fullW, int32_t fullH,
                const PercentProgress& progress, std::vector<CPShape>* shapes, int32_t seed) {
    CPScenePaint(src, dest, AbstractStyle(p1, p2, p3, p4, p5, seed), refLong, offX, offY, fullW, fullH, progress,
                 shapes);
}

void CPScenePaint(const OPImage& src, OPImage& dest, const CPStyle& st, int32_t refLong, int32_t offX, int32_t offY,
                  int32_t fullW, int32_t fullH, const PercentProgress& progress, std::vector<CPShape>* shapes) {
    const int32_t w = src.W, h = src.H;
    const double u0 = double(refLong >= 1 ? refLong : std::max(w, h)) / 1600.0;
    if (fullW < 1) offX = 0, offY = 0, fullW = w, fullH = h;
    double k = 1;
    // For example 4000 x 2000 is 8,000,000 pixels, so k = 0.5 and the analysis runs at 2000 x
    // 1000.
    if (int64_t(w) * h > kDirectAnalysisPixels) k = std::sqrt(2000000.0 / (double(w) * double(h)));
    const int32_t w2 = std::max(2, static_cast<int32_t>(std::nearbyint(w * k)));
    const int32_t h2 = std::max(2, static_cast<int32_t>(std::nearbyint(h * k)));
    const bool reduced = k < 1;
    if (progress) progress(5);

    // The team outlives the painter that borrows it.
    OPTeam team(0);
    std::unique_ptr<Painter> p;
    if (reduced) {
        const OPImage small = DownscaleImage(src, w2, h2);
        // The reference length shrinks by k, but the crop placement uses the rounded ratios w2 / w
        // and h2 / h, which match the small picture exactly.
        p = std::make_unique<Painter>(small, st, static_cast<int32_t>(std::nearbyint(u0 * k * 1600)), true,
                                      float(w2) * float(offX) / float(w), float(h2) * float(offY) / float(h),
                                      float(w2) * float(fullW) / float(w), float(h2) * float(fullH) / float(h), &team,
                                      shapes != nullptr);
    } else {
        p = std::make_unique<Painter>(src, st, refLong, true, float(offX), float(offY), float(fullW), float(fullH),
                                      &team, shapes != nullptr);
    }
    // Neither dest nor shapes has been written yet, so an exception from this call leaves both as
    // the caller passed them.
    if (progress) progress(90);

    if (shapes) {
        *shapes = std::move(p->Shapes);
        if (reduced)
            for (CPShape& s : *shapes)
                for (PointF& q : s.Pts) q.X = float(w) * q.X / float(w2), q.Y = float(h) * q.Y / float(h2);
    }
    std::array<BytePlane, 3> bytes;
    for (int c = 0; c < 3; ++c) {
        if (reduced) {
            bytes[c] = UpsampleBytes(p->Scene[c], w2, h2, w, h, 1, &team);
        } else {
            bytes[c].resize(size_t(w) * h);
            for (size_t i = 0; i < bytes[c].size(); ++i)
                bytes[c][i] =
                    static_cast<uint8_t>(std::nearbyint(std::clamp(p->Scene[c][i], 0.0f, 1.0f) * 255.0f));
        }
    }
    // All that is still needed is in bytes, so the painter is freed before the output is
    // allocated.
    p.reset();

    dest.W = w, dest.H = h;
    dest.Px.assign(size_t(w) * h * 3, 0);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        dest.Px[i * 3 + 0] = bytes[2][i];
        dest.Px[i * 3 + 1] = bytes[1][i];
        dest.Px[i * 3 + 2] = bytes[0][i];
    }
}

} // namespace tq::classic
