// Degenerate pictures through every effect: a 1 x 1, 2 x 2, 3 x 3, 1 x 400 or 400 x 1
// picture, and a picture of each effect's smallest size, come back as a picture, never
// as a blank page (fully transparent, or white where the photograph has no white).
// Under its smallest size an effect hands the picture back unchanged.
#include "effects/effect_admission_table.h"
#include "effects/effect_table.h"
#include "effects/effect_test_pictures.h"

#include "core/picture_repository.h"
#include "engine/effect_admission.h"
#include "engine/effect_sync_run.h"
#include "gfx/image.h"
#include "workflow/parameter_table.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace tq {
namespace {

enum class Outcome { Picture, Unchanged, Transparent, WhitePage };

const char* Name(Outcome o) {
    switch (o) {
    case Outcome::Picture: return "a picture";
    case Outcome::Unchanged: return "the picture unchanged";
    case Outcome::Transparent: return "a fully transparent page";
    case Outcome::WhitePage: return "a white page";
    }
    return "?";
}

Outcome Judge(const QImage& source, const QImage& result) {
    bool same = true, visible = false, white = true;
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x) {
            const uint32_t p = ConstRow(result, y)[x];
            if (p != ConstRow(source, y)[x]) same = false;
            if (PixA(p) != 0) visible = true;
            if (p != 0xFFFFFFFFu) white = false;
        }
    if (same) return Outcome::Unchanged;
    if (!visible) return Outcome::Transparent;
    if (white) return Outcome::WhitePage;
    return Outcome::Picture;
}

class TinyPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateRepository(); }
    static void TearDownTestSuite() { FreeRepository(); }

    // The top left corner of the coffee photograph (dark: no white pixel in it).
    static SharedPicture Corner(int w, int h) {
        static const SharedPicture photo = testing::Photo("coffee.png", 400);
        return MakeImage(photo->copy(0, 0, w, h));
    }

    // Runs `effect` on a `w` x `h` corner with the factory parameters and with 50 for
    // each (the headless mode's defaults).
    static void Check(int effect, int w, int h) {
        const SharedPicture source = Corner(w, h);
        for (uint32_t y = 0; y < uint32_t(h); ++y)
            for (uint32_t x = 0; x < uint32_t(w); ++x)
                ASSERT_NE(ConstRow(*source, int(y))[x], 0xFFFFFFFFu) << "the corner holds white";
        const bool below = BelowEffectMinimum(effect, QSize(w, h));
        const std::array<int, 5> factory = FactoryParameters(effect).Values();
        for (const std::array<int, 5>& p : {factory, std::array<int, 5>{50, 50, 50, 50, 50}}) {
            QImage dest = MakeSurface(w, h);
            ProcessEffectOnSurface(source, dest, effect, p[0], p[1], p[2], p[3], p[4], false);
            const Outcome got = Judge(*source, dest);
            if (below)
                EXPECT_EQ(got, Outcome::Unchanged) << effect << " on " << w << " x " << h << " gave " << Name(got);
            else
                EXPECT_TRUE(got == Outcome::Picture || got == Outcome::Unchanged)
                    << effect << " on " << w << " x " << h << " (P1 " << p[0] << ") gave " << Name(got);
        }
    }
};

TEST_F(TinyPictures, EveryEffectGivesAPictureNeverABlankPage) {
    const std::array<QSize, 5> sizes = {QSize(1, 1), QSize(2, 2), QSize(3, 3), QSize(1, 400), QSize(400, 1)};
    for (const EffectTableEntry& e : BuiltInEffectTable())
        for (const QSize& s : sizes) Check(e.number, s.width(), s.height());
}

// At its smallest size (and just under it) the effect runs and gives a picture.
TEST_F(TinyPictures, AtItsSmallestSizeEachEffectRuns) {
    for (const EffectAdmission& a : BuiltInEffectAdmissions()) {
        Check(a.number, a.minWidth, a.minHeight);
        if (a.minWidth > 1) Check(a.number, a.minWidth - 1, a.minHeight);
        if (a.minHeight > 1) Check(a.number, a.minWidth, a.minHeight - 1);
    }
}

TEST(EffectAdmissionTable, EveryBuiltEffectHasOneEntry) {
    std::set<int> built, listed;
    for (const EffectTableEntry& e : BuiltInEffectTable()) built.insert(e.number);
    for (const EffectAdmission& a : BuiltInEffectAdmissions()) {
        EXPECT_TRUE(listed.insert(a.number).second) << "listed twice: " << a.number;
        EXPECT_GT(a.bytesPerPixel, 0) << a.number;
        EXPECT_GE(a.minWidth, 1) << a.number;
        EXPECT_GE(a.minHeight, 1) << a.number;
    }
    EXPECT_EQ(built, listed);
}

// The space-filling effects' peak grows by 43.8 bytes per added pixel (measured between
// 2.2 and 8.6 megapixels; 47.4 bytes per pixel in all at 48 megapixels): with 44 bytes
// per pixel less one byte available they are refused, with 60 they run.
TEST(EffectAdmissionTable, TheSpaceFillingEffectsAreAdmittedByTheirOwnPeak) {
    InstallBuiltInEffects();
    for (const QSize size : {QSize(8000, 6000), QSize(10000, 10000)}) {
        const qint64 pixels = qint64(size.width()) * size.height();
        for (int effect : {500, 502, 503}) {
            EXPECT_FALSE(EffectFitsInMemory(effect, size, pixels * 44 - 1)) << effect;
            EXPECT_TRUE(EffectFitsInMemory(effect, size, pixels * 60)) << effect;
        }
    }
}

} // namespace
} // namespace tq
