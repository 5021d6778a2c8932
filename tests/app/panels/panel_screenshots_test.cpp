// Screenshots of the frame and texture panels on the whole main window in both themes
// (a photograph open, the frame panel, a frame applied, the texture panel with its
// preview), and sheets of every built-in frame around a test photograph and of the six
// textures at their defaults on every test photograph. Only run by
// scripts/panel_screenshots.sh (TM_SHOT_OUT names the folder); skipped otherwise.
#include "main_window_test_support.h"

#include "app/panels/frame_application.h"
#include "app/panels/frame_panel.h"
#include "app/panels/panel_gallery_view.h"
#include "app/panels/texture_panel.h"
#include "core/picture_repository.h"
#include "engine/texture_overlay.h"
#include "gfx/resample.h"
#include "workflow/picture_framing.h"
#include "workspace/picture_files.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPainter>

namespace tq {
namespace {

// Fixture that writes pictures of the window to a folder. It checks little beyond the steps
// succeeding and the files being saved; the pictures are for looking at.
class PanelScreenshots : public testing::MainWindowTest {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        // The skip leaves SetUp before the main window exists. The test body is then not run, but
        // TearDown still is.
        if (out.isEmpty()) GTEST_SKIP() << "screenshots only on request (scripts/panel_screenshots.sh)";
        MainWindowTest::SetUp();
        CreateRepository();
        form->resize(1600, 1000);
        ShowSettled();
        // Both timers are stopped so that neither changes the view between two shots.
        form->CleanUpClock().stop();
        form->DisplayFit().timer->stop();
    }
    void TearDown() override {
        // An empty folder name means that SetUp stopped early, so there is nothing of the base
        // fixture to take down.
        if (!out.isEmpty()) MainWindowTest::TearDown();
    }
    void Settle() {
        ASSERT_TRUE(ServeUntilPoolIdle());
        // Background work can queue events for the window and these can start animations, hence
        // the order: pool, events, animations. A shot taken sooner could catch a half-faded panel.
        for (int k = 0; k < 20; ++k) QCoreApplication::processEvents();
        ASSERT_TRUE(ServeUntil([&] {
            for (QAbstractAnimation* a : form->findChildren<QAbstractAnimation*>())
                if (a->state() == QAbstractAnimation::Running) return false;
            return true;
        }));
    }
    void Shoot(const QString& name, bool light) {
        Settle();
        ASSERT_TRUE(form->grab().toImage().save(
            QDir(out).filePath(name + (light ? QStringLiteral("_light.png") : QStringLiteral("_dark.png")))));
    }
    QString out;
};

TEST_F(PanelScreenshots, PanelsInBothThemes) {
    for (const bool light : {false, true}) {
        // SwitchTheme toggles, so it is called just when the current theme is not the wanted one.
        if (light != IsLightTheme()) form->Commands().SwitchTheme();
        // Choices made in the dark round would otherwise be remembered, and the two themes would
        // show different panels.
        form->Choices().ResetFrameAndTexture();
        ASSERT_TRUE(OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png")));
        form->EffectRuns().previewTimer->stop();
        form->Workspace().canvas->CalculateBestFitAndCenter();
        FramePanel* frame = form->Commands().AddFrame();
        ASSERT_NE(frame, nullptr);
        frame->gallery->Select(1, false);
        frame->marginBox->setValue(40);
        Shoot(QStringLiteral("frame_panel"), light);
        frame->Apply();
        // The frame is made in the background, so its landing is awaited before the shot.
        ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsBackgroundWorkRunning(); }, 60000));
        Settle();
        Shoot(QStringLiteral("frame_applied"), light);
        // The mat alone: its tile shows the margin.
        frame = form->Commands().AddFrame();
        ASSERT_NE(frame, nullptr);
        // A negative index means that the list has no borderless entry; the remembered frame then
        // stays selected.
        if (frame->borderlessIndex >= 0) frame->gallery->Select(frame->borderlessIndex, false);
        Shoot(QStringLiteral("frame_panel_mat"), light);
        // Cancelled and not applied, so the texture shots below show the picture with the single
        // frame from above.
        frame->Cancel();
        Settle();
        TexturePanel* texture = form->Commands().AddTexture();
        ASSERT_NE(texture, nullptr);
        Shoot(QStringLiteral("texture_panel"), light);
        texture->Apply();
        Settle();
        Shoot(QStringLiteral("texture_applied"), light);
    }
}

// A sheet of pictures side by side, each scaled to `cell` high, with a caption.
QImage Sheet(const std::vector<std::pair<QString, QImage>>& pictures, int cell) {
    int width = 0;
    std::vector<QImage> scaled;
    for (const auto& [name, p] : pictures) {
        // The width follows the picture's proportions: 600 x 400 at a cell of 300 gives 450. The
        // lower limits of 1 prevent a division by zero and a width of zero.
        const int w = std::max(1, p.width() * cell / std::max(1, p.height()));
        scaled.push_back(ResizeImage(p.convertToFormat(kPixelFormat), w, cell, ResampleFilter::Mitchell));
        width += w + 10;
    }
    // There is a gap of 10 after each picture and one more at the left edge. The extra 40 in
    // height holds 10 above the pictures and the caption, whose baseline is at cell + 30.
    QImage sheet(width + 10, cell + 40, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x60, 0x60, 0x60));
    QPainter p(&sheet);
    int x = 10;
    for (size_t i = 0; i < scaled.size(); ++i) {
        p.drawImage(x, 10, scaled[i]);
        p.setPen(Qt::white);
        p.drawText(x, cell + 30, pictures[i].first);
        x += scaled[i].width() + 10;
    }
    return sheet;
}

TEST_F(PanelScreenshots, EveryFrameAroundAPhotographAndEveryTextureOnEveryPhotograph) {
    const auto repo = Repository();
    const SharedPicture photo = DecodeImageFile(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png"));
    ASSERT_TRUE(photo);
    std::vector<std::pair<QString, QImage>> framed;
    for (const ImageListItem& item : repo->FrameList.Items()) {
        // An entry without a bitmap has no border to draw and is left out of the sheet.
        if (!item.Bitmap) continue;
        const FrameOpening o = DetectFrameOpening(*item.Bitmap);
        try {
            framed.emplace_back(item.Name, *FramePicture(photo, *item.Bitmap, o, 20, 0xFFFFFFFF));
        } catch (const FramingError& e) {
            // Not a fatal failure, so one bad frame is reported by name and the others still reach
            // the sheet.
            ADD_FAILURE() << "frame " << item.Name.toStdString() << ": " << e.what();
        }
    }
    ASSERT_TRUE(Sheet(framed, 300).save(QDir(out).filePath(QStringLiteral("frames_on_coffee.png"))));
    for (const QString& name : QDir(QStringLiteral(TM_TESTDATA_DIR "/photos")).entryList({"*.png"})) {
        const SharedPicture p = DecodeImageFile(QStringLiteral(TM_TESTDATA_DIR "/photos/") + name);
        ASSERT_TRUE(p);
        std::vector<std::pair<QString, QImage>> textured{{QStringLiteral("none"), *p}};
        for (const ImageListItem& item : repo->TextureList.Items()) {
            // Starts again from the plain photograph for each texture, so the textures do not pile
            // up on one another.
            SharedPicture t = p;
            ApplyTexture(t, *item.Bitmap, 50, 1.0f);
            // The middle at 1:1, where the texture shows.
            const QRect middle(std::max(0, t->width() / 2 - 150), std::max(0, t->height() / 2 - 150), 300, 300);
            textured.emplace_back(item.Name, t->copy(middle));
        }
        // The untouched photograph went in whole as the first entry. It is cut here to the same
        // middle 300 x 300 as the textured ones, so that they can be compared side by side; a
        // width of 600 gives columns 150 to 449.
        textured[0].second = p->copy(QRect(std::max(0, p->width() / 2 - 150), std::max(0, p->height() / 2 - 150), 300, 300));
        ASSERT_TRUE(Sheet(textured, 300).save(QDir(out).filePath(QStringLiteral("textures_on_") + name)));
    }
}

} // namespace
} // namespace tq
