// What an effect keeps for the next preview of a picture is let go of when the window's
// picture changes: after another picture is opened or the full reset empties the
// window, nothing kept for the old picture is found any more.
#include "main_window_test_support.h"

#include "app/effects/effect_chooser.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/parameter_panel.h"
#include "app/window_lifetime.h"
#include "effects/stylize/cartoon_smoothing_cache.h"
#include "effects/stylize/stylize_effects.h"
#include "engine/effect_dispatch.h"
#include "engine/preview_caches.h"

#include <QSlider>

#include <gtest/gtest.h>

#include <span>

namespace tq::testing {
namespace {

const PreviewCacheClear kCartoonCache[] = {ClearCartoonSmoothing};

class PreviewCachesWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        installed_ = InstalledPreviewCaches();
        InstallPreviewCaches(kCartoonCache);
        SetTestEffectProc(501, CartoonEffect);
        ClearCartoonSmoothing();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        SetTestEffectProc(501, nullptr);
        InstallPreviewCaches(installed_);
        ClearCartoonSmoothing();
    }
    // Previews Cartoon on the window's picture; its smoothing slider.
    int PreviewCartoon() {
        form->Chooser().Pick(5, 1);
        EXPECT_EQ(form->Selection().selectedEffectNumber, 501);
        EXPECT_TRUE(ServeUntilEffectsIdle());
        form->EffectRuns().previewTimer->stop();
        form->EffectRuns().PreviewTick();
        EXPECT_TRUE(ServeUntilEffectsIdle());
        form->EffectRuns().previewTimer->stop();
        EXPECT_TRUE(ServeUntilPoolIdle());
        return form->ParamPanel().sliders[0]->value();
    }

private:
    std::span<const PreviewCacheClear> installed_;
};

TEST_F(PreviewCachesWindowTest, OpeningAnotherPictureLetsGoOfTheOldPicturesSmoothing) {
    ShowSettled();
    ASSERT_TRUE(OpenFilledPicture(48, 36, QColor(200, 40, 40)));
    const SharedPicture first = form->Pictures().source;
    const int smoothing = PreviewCartoon();
    ASSERT_FALSE(FindCartoonSmoothing(first, smoothing).isNull());

    QImage second(40, 30, QImage::Format_ARGB32);
    second.fill(QColor(20, 90, 200));
    const QString path = pictureDir.filePath(QStringLiteral("second.png"));
    ASSERT_TRUE(second.save(path, "PNG"));
    ASSERT_TRUE(OpenAndWait(path));
    // No preview of the new picture has run yet.
    form->EffectRuns().previewTimer->stop();
    EXPECT_TRUE(FindCartoonSmoothing(first, smoothing).isNull());
}

TEST_F(PreviewCachesWindowTest, TheFullResetLetsGoOfThePicturesSmoothing) {
    ShowSettled();
    ASSERT_TRUE(OpenFilledPicture(48, 36, QColor(200, 40, 40)));
    const SharedPicture first = form->Pictures().source;
    const int smoothing = PreviewCartoon();
    ASSERT_FALSE(FindCartoonSmoothing(first, smoothing).isNull());

    answer = true;
    form->Lifetime().FullReset();
    ASSERT_FALSE(form->Pictures().source);
    EXPECT_TRUE(FindCartoonSmoothing(first, smoothing).isNull());
}

} // namespace
} // namespace tq::testing
