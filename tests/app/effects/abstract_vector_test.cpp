// Abstract (507) and the "SVG format" switch in the window: a run with the switch off
// shows the raster pieces and keeps their shapes, so flipping the switch shows the
// vector form of the same result without running again, and back; a run with the
// switch on shows the shapes on white at once.
#include "main_window_test_support.h"

#include "app/effects/palette_knife_memory.h"
#include "effects/classic/classic_painter_run.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "vector/pending_vector_result.h"
#include "workspace/image_history.h"

#include <gtest/gtest.h>

namespace tq::testing {
namespace {

class AbstractVectorTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        TheVectorResult().Reset();
        SetTestEffectProc(507, classic::ClassicPainterEffect<507>);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        TheVectorResult().Reset();
    }
    // A disc on a two-tone ground, opened in the window.
    bool OpenDisc() {
        QImage picture(160, 120, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int dx = x - 80, dy = y - 60;
                picture.setPixel(x, y, dx * dx + dy * dy < 1600 ? qRgb(220, 70, 40)
                                                                 : (y < 50 ? qRgb(40, 90, 200) : qRgb(60, 160, 80)));
            }
        const QString path = pictureDir.filePath(QStringLiteral("disc.png"));
        return picture.save(path, "PNG") && OpenAndWait(path);
    }
    void RunAbstract() { PickApplyAndWait(5, 7, 507); }
};

TEST_F(AbstractVectorTest, FlippingSvgFormatSwapsTheRasterPiecesForTheirShapes) {
    ShowSettled();
    ASSERT_TRUE(OpenDisc());
    form->Options().paletteKnifeVector = false;
    RunAbstract();
    const SharedPicture raster = form->Pictures().result;
    ASSERT_TRUE(raster);
    EXPECT_EQ(form->Host().PaletteKnife().Effect(), 507);
    EXPECT_FALSE(TheVectorResult().VectorResultMatchesImage(raster));
    EXPECT_GT(TheVectorResult().StrokeSlot().VectStrokeRegions.size(), 0);
    const uint64_t runs = form->Runs().runSerial.load();

    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    const SharedPicture vector = form->Pictures().result;
    ASSERT_TRUE(vector);
    EXPECT_NE(vector, raster);
    EXPECT_FALSE(*vector == *raster);
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(vector));
    EXPECT_EQ(form->Runs().runSerial.load(), runs);  // no run

    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_EQ(*form->Pictures().result, *raster);
    EXPECT_EQ(form->Runs().runSerial.load(), runs);
}

TEST_F(AbstractVectorTest, ARunWithTheSwitchOnShowsTheShapesOnWhite) {
    ShowSettled();
    ASSERT_TRUE(OpenDisc());
    form->Options().paletteKnifeVector = true;
    RunAbstract();
    const SharedPicture shown = form->Pictures().result;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(shown));
    EXPECT_EQ(TheVectorResult().State().VectRegions.size(), TheVectorResult().StrokeSlot().VectStrokeRegions.size());
    // Off: the raster pieces the run kept beside them.
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_EQ(*form->Pictures().result, *TheVectorResult().StrokeSlot().VectStrokeSource);
}

} // namespace
} // namespace tq::testing
