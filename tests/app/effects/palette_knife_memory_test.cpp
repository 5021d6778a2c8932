// The window's memory of the last result with vector strokes: after a line halftone
// run with "SVG format" off, flipping the switch shows the vector form of the same
// result without running again, and back; each swap is one history state, and undo
// steps through them. Moving a slider first leaves the result alone.
#include "main_window_test_support.h"

#include "app/effects/palette_knife_memory.h"
#include "effects/oldpaint/old_painting_entries.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/op_brushstrokes.h"
#include "effects/oldpaint/op_impressionist.h"
#include "effects/oldpaint/op_palette_knife.h"
#include "effects/oldpaint/op_watercolor.h"
#include "effects/oldpaint/vector_stroke_slot.h"
#include "effects/stylize/stylize_effects.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "vector/pending_vector_result.h"
#include "workflow/custom_brushes.h"
#include "workspace/image_history.h"

#include <QApplication>
#include <QSlider>

#include <gtest/gtest.h>

namespace tq::testing {
namespace {

class PaletteKnifeMemoryTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        TheVectorResult().Reset();
        SetTestEffectProc(506, LineHalftone);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        TheVectorResult().Reset();
    }
    // A picture with tones for the lines to follow, opened in the window.
    bool OpenTones() {
        QImage picture(160, 120, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(40 + x, 60 + y, 200 - x / 2));
        const QString path = pictureDir.filePath(QStringLiteral("tones.png"));
        return picture.save(path, "PNG") && OpenAndWait(path);
    }
    void RunLineHalftone() { PickApplyAndWait(5, 6, 506); }
    int HistoryCount() {
        form->Pictures().history->Flush();
        return form->Pictures().history->Count();
    }
};

TEST_F(PaletteKnifeMemoryTest, FlippingSvgFormatSwapsTheLastResultAndUndoStepsBack) {
    ShowSettled();
    ASSERT_TRUE(OpenTones());
    form->Options().paletteKnifeVector = false;
    RunLineHalftone();
    PaletteKnifeMemory& memory = form->Host().PaletteKnife();
    const SharedPicture raster = form->Pictures().result;
    ASSERT_TRUE(raster);
    EXPECT_EQ(memory.Effect(), 506);
    EXPECT_EQ(memory.Result(), raster);
    EXPECT_EQ(memory.Params(), form->ParamPanel().Values());
    EXPECT_FALSE(TheVectorResult().VectorResultMatchesImage(raster));
    const uint64_t runs = form->Runs().runSerial.load();
    const int states = HistoryCount();

    // On: the vector form, drawn from the regions the kept builder makes, in the
    // background: the click returns at once with the busy cursor up.
    form->ParamPanel().VectorStrokesClick();
    EXPECT_TRUE(form->Options().paletteKnifeVector);
    EXPECT_TRUE(memory.Building());
    EXPECT_EQ(form->Pictures().result, raster);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(form->Runs().IsBackgroundWorkRunning());
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_FALSE(QApplication::overrideCursor());
    const SharedPicture vector = form->Pictures().result;
    ASSERT_TRUE(vector);
    EXPECT_NE(vector, raster);
    EXPECT_EQ(vector->size(), raster->size());
    EXPECT_EQ(memory.Result(), vector);
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(vector));
    EXPECT_TRUE(TheVectorResult().StrokeSlot().VectStrokesOn);
    EXPECT_FALSE(TheVectorResult().StrokeSlot().VectStrokeBuilder);
    EXPECT_EQ(form->Runs().runSerial.load(), runs);  // no run
    EXPECT_EQ(HistoryCount(), states + 1);
    // White paper with the lines on it, like the raster form.
    EXPECT_EQ(PixA(ConstRow(*vector, 0)[0]), 255);

    // Off again: the raster form the run left.
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    const SharedPicture back = form->Pictures().result;
    EXPECT_NE(back, vector);
    EXPECT_EQ(*back, *raster);
    EXPECT_FALSE(TheVectorResult().VectorResultMatchesImage(back));
    EXPECT_FALSE(TheVectorResult().StrokeSlot().VectStrokesOn);
    EXPECT_EQ(form->Runs().runSerial.load(), runs);
    EXPECT_EQ(HistoryCount(), states + 2);

    // Undo: the vector form again, owning the vector result; then the raster run.
    form->Stage().Undo();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(form->Pictures().result));
    form->Stage().Undo();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_FALSE(TheVectorResult().VectorResultMatchesImage(form->Pictures().result));
    form->Stage().Redo();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(form->Pictures().result));
}

TEST_F(PaletteKnifeMemoryTest, AfterASliderMovedTheSwitchDoesNotSwap) {
    ShowSettled();
    ASSERT_TRUE(OpenTones());
    form->Options().paletteKnifeVector = false;
    RunLineHalftone();
    const SharedPicture raster = form->Pictures().result;
    const int states = HistoryCount();
    QSlider* spacing = form->ParamPanel().sliders[0];
    spacing->setValue(spacing->value() + 5);
    form->EffectRuns().previewTimer->stop();
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_EQ(form->Pictures().result, raster);
    EXPECT_EQ(HistoryCount(), states);
    // Nor when another picture is shown or another effect selected.
    spacing->setValue(spacing->value() - 5);
    form->Chooser().Pick(5, 2);
    ASSERT_TRUE(ServeUntilEffectsIdle());
    form->EffectRuns().previewTimer->stop();
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_EQ(form->Pictures().result, raster);
}

TEST_F(PaletteKnifeMemoryTest, ARunMadeWithTheSwitchOnShowsTheVectorFormAtOnce) {
    ShowSettled();
    ASSERT_TRUE(OpenTones());
    form->Options().paletteKnifeVector = true;
    RunLineHalftone();
    const SharedPicture shown = form->Pictures().result;
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(shown));
    EXPECT_EQ(form->Host().PaletteKnife().Result(), shown);
    // Off: the raster form, without a run.
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_NE(form->Pictures().result, shown);
    EXPECT_EQ(*form->Pictures().result, *TheVectorResult().StrokeSlot().VectStrokeSource);
}

// The switch flipped while the run worked: the hand-over finds the other form wanted
// and shows it once it is made, as its own history state.
TEST_F(PaletteKnifeMemoryTest, TheHandOverShowsTheFormTheSwitchNowAsksFor) {
    ShowSettled();
    ASSERT_TRUE(OpenTones());
    form->Options().paletteKnifeVector = false;
    RunLineHalftone();
    const SharedPicture raster = form->Pictures().result;
    const int states = HistoryCount();
    form->Options().paletteKnifeVector = true;
    form->Host().NotePaletteKnifeResult(506, form->ParamPanel().Values());
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_NE(form->Pictures().result, raster);
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(form->Pictures().result));
    EXPECT_EQ(HistoryCount(), states + 1);
}

// With "Add texture" on and a texture stored, the swapped-in form carries it too.
TEST_F(PaletteKnifeMemoryTest, TheSwappedInFormCarriesTheTexture) {
    ShowSettled();
    ASSERT_TRUE(OpenTones());
    form->Options().paletteKnifeVector = false;
    form->Options().addTexture = false;
    RunLineHalftone();
    QImage texture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texture.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(20, 20, 20) : qRgb(240, 240, 240));
    form->Choices().textureBitmap = texture;
    form->Choices().textureStrength = 80;
    form->Options().addTexture = true;
    for (int flip = 0; flip < 2; ++flip) {
        form->ParamPanel().VectorStrokesClick();
        ASSERT_TRUE(ServeUntilEffectsIdle());
        const SharedPicture shown = form->Pictures().result;
        const SharedPicture plain = form->Options().paletteKnifeVector
                                        ? TheVectorResult().DrawVectorResult(true)
                                        : TheVectorResult().StrokeSlot().VectStrokeSource;
        ASSERT_TRUE(shown && plain);
        EXPECT_NE(*shown, *plain) << "flip " << flip;
        if (form->Options().paletteKnifeVector) TheVectorResult().SetOwner(shown);
    }
}

// Flipped on and at once off again: the vector form made meanwhile is not shown, the
// switch and the picture stay in agreement.
TEST_F(PaletteKnifeMemoryTest, FlippedBackBeforeTheVectorFormIsMadeKeepsTheRasterForm) {
    ShowSettled();
    ASSERT_TRUE(OpenTones());
    form->Options().paletteKnifeVector = false;
    RunLineHalftone();
    const SharedPicture raster = form->Pictures().result;
    const int states = HistoryCount();
    form->ParamPanel().VectorStrokesClick();
    form->ParamPanel().VectorStrokesClick();
    EXPECT_FALSE(form->Options().paletteKnifeVector);
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_EQ(form->Pictures().result, raster);
    EXPECT_FALSE(TheVectorResult().StrokeSlot().VectStrokesOn);
    EXPECT_EQ(HistoryCount(), states);
    // On again: now it swaps.
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(form->Pictures().result));
}

// The palette knife: its last result swaps form like the line halftone's, but not after
// other brushes were imported for it (they would paint other strokes).
class PaletteKnifeBrushesTest : public PaletteKnifeMemoryTest {
protected:
    void SetUp() override {
        PaletteKnifeMemoryTest::SetUp();
        // The knife's renderer and its stroke hand-over, as the effect table installs them.
        OldPaintingRenderers painters;
        painters.paletteKnife = &OldPainting4;
        painters.impressionist = &OPImpressionist;
        painters.watercolor = &OPWatercolor;
        painters.brushstrokes = &OPBrushstrokes;
        SetOldPaintingRenderers(std::move(painters));
        ConnectStrokeSlotToVectorResult();
        SetTestEffectProc(309, PaletteKnife);
    }
    void TearDown() override {
        SetTestEffectProc(309, nullptr);
        PaletteKnifeMemoryTest::TearDown();
    }
    void RunPaletteKnife() {
        form->Chooser().Select(309);
        ASSERT_EQ(form->Selection().selectedEffectNumber, 309);
        ASSERT_TRUE(ServeUntilEffectsIdle());
        form->EffectRuns().previewTimer->stop();
        form->EffectRuns().Apply();
        ASSERT_TRUE(ServeUntilEffectsIdle());
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(ServeUntilPoolIdle());
    }
    static OPBrushList RoundBrush() {
        OPBrush b;
        b.W = b.H = 16;
        b.Px.assign(16 * 16 * 4, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56) b.Px[(y * 16 + x) * 4 + 3] = 255;
        return {b};
    }
};

TEST_F(PaletteKnifeBrushesTest, TheSwitchSwapsTheKnifesResultUnlessOtherBrushesWereImported) {
    ShowSettled();
    ASSERT_TRUE(OpenTones());
    form->Options().paletteKnifeVector = false;
    RunPaletteKnife();
    PaletteKnifeMemory& memory = form->Host().PaletteKnife();
    const SharedPicture raster = form->Pictures().result;
    ASSERT_TRUE(raster);
    ASSERT_EQ(memory.Effect(), 309);
    const uint64_t runs = form->Runs().runSerial.load();

    // The same brushes: the switch swaps in the vector form without a run.
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    const SharedPicture vector = form->Pictures().result;
    EXPECT_NE(vector, raster);
    EXPECT_TRUE(TheVectorResult().VectorResultMatchesImage(vector));
    EXPECT_EQ(form->Runs().runSerial.load(), runs);
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_EQ(*form->Pictures().result, *raster);

    // Other brushes imported for the knife: the result stays as it is.
    form->Brushes().on309 = true;
    form->Brushes().brushes309 = RoundBrush();
    const SharedPicture before = form->Pictures().result;
    form->ParamPanel().VectorStrokesClick();
    ASSERT_TRUE(ServeUntilEffectsIdle());
    EXPECT_EQ(form->Pictures().result, before);
    EXPECT_FALSE(TheVectorResult().VectorResultMatchesImage(form->Pictures().result));
}

} // namespace
} // namespace tq::testing
