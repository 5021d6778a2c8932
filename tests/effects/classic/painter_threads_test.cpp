// One picture for every thread limit: the byte maps the painter keeps are the same
// whatever the size of its worker team, on both analysis paths.
#include "effects/classic/painter.h"
#include "classic_test_pictures.h"
#include "team_pin.h"

#include <gtest/gtest.h>

using namespace tq;
using namespace tq::classic;

namespace {

// Copies of the maps, held apart from the painter that made them, so that two runs can be compared
// after both painters are gone.
struct Maps {
    BytePlane scene[3], imp, dir, flesh;
    int32_t analysisW = 0;
};

Maps MapsOf(const OPImage& img, const CPStyle& style, int limit, int refLong = 0, float offX = 0, float offY = 0,
            float fullW = 0, float fullH = 0) {
    // The pin is declared before the painter and so outlives it: the limit holds from the
    // painter's construction to its destruction.
    ThreadLimitPin pin(limit);
    Painter p(img, style, refLong, false, offX, offY, fullW, fullH, nullptr, false);
    Maps m;
    for (int c = 0; c < 3; ++c) m.scene[c] = *p.SceneB[c];
    m.imp = *p.ImpB;
    m.dir = *p.Dir;
    m.flesh = p.FleshB;
    m.analysisW = p.AnalysisW;
    return m;
}

void ExpectSame(const Maps& a, const Maps& b, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(a.scene[c] == b.scene[c]) << what << " scene " << c;
    EXPECT_TRUE(a.imp == b.imp) << what << " importance";
    EXPECT_TRUE(a.dir == b.dir) << what << " direction";
    EXPECT_TRUE(a.flesh == b.flesh) << what << " skin";
}

OPImage Crop(const OPImage& img, int x0, int y0, int w, int h) {
    OPImage out;
    out.SetSize(w, h);
    // A pixel takes three bytes, hence the factor 3 on the start column and on the width. The
    // rectangle must lie inside the source, as nothing here clips it: with x0 = 60 and w = 300,
    // bytes 180 to 1079 of each source row are copied.
    for (int y = 0; y < h; ++y) std::copy_n(img.Row(y0 + y) + x0 * 3, w * 3, out.Row(y));
    return out;
}

} // namespace

TEST(PainterThreads, DirectAnalysisGivesTheSameMapsForEveryLimit) {
    // A crop of a photograph inside a larger full picture, every style.
    const OPImage photo = ClassicPhoto("chelsea.png");
    const OPImage crop = Crop(photo, 60, 40, 300, 220);
    for (int effect : {508, 600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610}) {
        const CPStyle style = CPStyleForEffect(effect, 50, 60, 50, 50, 50);
        const Maps one = MapsOf(crop, style, 1, 451, 60, 40, 451, 300);
        // The analysis is as wide as the crop, which shows that it ran on the crop itself and not
        // on a reduced copy.
        EXPECT_EQ(one.analysisW, 300);
        if (style.FleshCalm > 0) EXPECT_EQ(one.flesh.size(), size_t(300 * 220));
        for (int limit : {2, 4, 8, 16})
            ExpectSame(one, MapsOf(crop, style, limit, 451, 60, 40, 451, 300),
                       std::to_string(effect) + " at " + std::to_string(limit));
    }
}

TEST(PainterThreads, ReducedAnalysisGivesTheSameMapsForEveryLimit) {
    // 1600 x 1376 is just above the limit: analysed on a 1525 x 1311 copy.
    const OPImage photo = ClassicPhoto("astronaut.png", 1600, 1376);
    const CPStyle style = CPStyleForEffect(609, 50, 60, 50, 50, 50);
    const Maps one = MapsOf(photo, style, 1);
    EXPECT_EQ(one.analysisW, 1525);
    // Both maps have the size of the picture, not of the reduced copy. Checking this first also
    // keeps two empty maps from passing as equal.
    ASSERT_EQ(one.dir.size(), size_t(1600 * 1376));
    ASSERT_EQ(one.flesh.size(), size_t(1600 * 1376));
    for (int limit : {2, 4, 8, 16}) ExpectSame(one, MapsOf(photo, style, limit), "limit " + std::to_string(limit));
}
