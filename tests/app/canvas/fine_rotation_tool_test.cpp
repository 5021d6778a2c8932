// The fine-rotation tool on the real main window: box and track in step, previews,
// Cancel, Apply from the unturned base, Auto straightening.
#include "fine_rotate_test_support.h"

#include "engine/picture_rotation.h"
#include "workspace/image_history.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <functional>

namespace tq {
namespace {

using testing::FineRotPattern;
using FineRotateTest = testing::FineRotateWindowTest;

TEST_F(FineRotateTest, TheBoxAndTheTrackStayInStep) {
    Show(MakeImage(FineRotPattern(60, 40)));
    form->FineRotation().Toggle();
    ASSERT_TRUE(win->isVisible());
    // The track holds whole tenths of a degree, so 2.34 becomes 23 there, while Angle() still
    // gives 2.34: the track's rounding must not be written back into the box.
    win->FineRotateAngleBox->setValue(2.34);
    EXPECT_EQ(win->TrackValue(), 23);
    EXPECT_DOUBLE_EQ(win->Angle(), 2.34);
    // The other way round the track wins: -125 tenths replace the typed value with -12.5 in both
    // the box and Angle().
    win->FineRotateTrack->setValue(-125);
    EXPECT_DOUBLE_EQ(win->FineRotateAngleBox->value(), -12.5);
    EXPECT_DOUBLE_EQ(win->Angle(), -12.5);
    // A change asks for the full-quality preview a moment later.
    EXPECT_TRUE(form->FineRotation().refineTimer->isActive());
}

// Applying twice must not add up the losses of two resamplings. The second apply renders 3 degrees
// from the untouched base instead of turning the 2-degree result by one more degree.
TEST_F(FineRotateTest, TwoThenThreeDegreesTurnTheBaseByThree) {
    const SharedPicture base = MakeImage(FineRotPattern(120, 80));
    Show(base);
    form->FineRotation().Toggle();
    win->FineRotateTrack->setValue(20);
    ASSERT_TRUE(ApplyAndWait());
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(form->Pictures().result->size(), RotatedSize(120, 80, 2.0f, false));
    // Reopened: the applied angle is on the track, and 3 degrees start from the base.
    form->FineRotation().Toggle();
    // The track shows the angle already applied to the base (20 tenths), not 0, so the value set
    // next is a total and not an addition.
    EXPECT_EQ(win->TrackValue(), 20);
    win->FineRotateTrack->setValue(30);
    ASSERT_TRUE(ApplyAndWait());
    // Rendering the base directly at 3 degrees gives the reference, and the pixels must match
    // exactly. A result turned by 2 and then by 1 would differ. The source is held to the same
    // picture because Show used the base for both.
    const SharedPicture expected = RotateImageFine(base, 3.0f, false, false);
    ASSERT_EQ(form->Pictures().result->size(), expected->size());
    EXPECT_EQ(*form->Pictures().result, *expected);
    EXPECT_EQ(*form->Pictures().source, *expected);
}

// ApplyAndWait already proves the single history step. The comparisons below are of the shared
// pictures themselves and not of their pixels, so even an identical copy would fail.
TEST_F(FineRotateTest, ATinyAngleChangesNothingButOneHistoryStep) {
    const SharedPicture picture = MakeImage(FineRotPattern(60, 40));
    Show(picture);
    form->FineRotation().Toggle();
    win->FineRotateAngleBox->setValue(0.0);
    ASSERT_TRUE(ApplyAndWait());
    EXPECT_EQ(form->Pictures().result, picture);
    EXPECT_EQ(form->Pictures().source, picture);
}

TEST_F(FineRotateTest, CancelAfterAPreviewBringsTheEntryPicturesBack) {
    const SharedPicture picture = MakeImage(FineRotPattern(200, 100));
    Show(picture);
    // Taken before the tool opens, as the reference for both the turned preview and the cancelled
    // state.
    const QPointF centre = form->Workspace().canvas->View().ImageScreenRect().center();
    form->FineRotation().Toggle();
    win->FineRotateTrack->setValue(100);
    // Nothing here calls Preview, so the wait also covers the refine timer: the track change
    // starts it, and its full-quality preview then replaces the result.
    ASSERT_TRUE(ServeUntil([&] { return form->Pictures().result != picture; }));
    EXPECT_EQ(form->Pictures().result->size(), RotatedSize(200, 100, 10.0f, false));
    // The turned picture keeps the centre on the canvas.
    EXPECT_NEAR(form->Workspace().canvas->View().ImageScreenRect().center().x(), centre.x(), 1e-6);
    // The result can change before the worker count is back to zero. Waiting for zero means no
    // render is still under way when Cancel puts the pictures back.
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
    win->FineRotateCancelButton->click();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(form->Pictures().result, picture);
    EXPECT_NEAR(form->Workspace().canvas->View().ImageScreenRect().center().x(), centre.x(), 1e-6);
}

TEST_F(FineRotateTest, AutoStraightensATurnedScan) {
    const QString page = QStringLiteral(TM_TESTDATA_DIR "/photos/page.png");
    // The scan is a data file that may be absent; its absence skips the test instead of failing
    // it.
    if (!QFile::exists(page)) GTEST_SKIP() << "no scanned page at " << page.toStdString();
    const SharedPicture scan = MakeImage(QImage(page).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // One turn each way, one of them not a whole degree. Auto has to find the opposite angle:
    // about -3 for a page turned by 3, about 7.5 for one turned by -7.5, each within half a
    // degree.
    for (double turn : {3.0, -7.5}) {
        Show(RotateImageFine(scan, float(turn), false, false));
        form->FineRotation().Toggle();
        win->FineRotateAutoButton->click();
        EXPECT_NEAR(win->Angle(), -turn, 0.5) << turn;
        // Cancel closes the window, so that Toggle opens it again in the next round over the newly
        // shown scan.
        win->FineRotateCancelButton->click();
    }
}

// The vector side is replaced by hooks on the form, so the test decides whose vector result it is
// and whether turning it yields a picture. The tool has to fall back to turning the raster base in
// the two cases where no vector picture is to be had.
TEST_F(FineRotateTest, AVectorResultOfTheBaseIsTurnedAndDrawnAgainAsTheResult) {
    const SharedPicture base = MakeImage(FineRotPattern(120, 80));
    // The source is the mirror image of the base, so that a result made from the wrong one of the
    // two cannot match.
    const SharedPicture source = MakeImage(FineRotPattern(120, 80).mirrored(true, false));
    const QSize turned = RotatedSize(120, 80, 5.0f, true);
    QImage flat(turned, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgb(0, 200, 0));
    const SharedPicture rendered = MakeImage(flat);
    struct Case {
        const char* name;
        bool ownerIsBase;     // the vector result belongs to the shown picture
        bool vectorRenders;   // the vector side yields a picture
        bool expectVector;    // the result is the vector side's picture
    } cases[] = {
        {"vector", true, true, true},
        {"vector side yields nothing: raster", true, false, false},
        {"vector result of another picture: raster", false, true, false},
    };
    for (const Case& c : cases) {
        Show(base, source);
        const SharedPicture other = MakeImage(FineRotPattern(10, 10));
        form->VectorResult().owner = [&] { return c.ownerIsBase ? base : other; };
        form->VectorResult().stampsOf = nullptr;  // the stamps follow the fake owner
        form->VectorResult().restoreFor = nullptr;
        int calls = 0;
        double gotAngle = 0;
        bool gotCrop = false;
        // This hook calls done before it returns, with null to say that no vector picture came
        // out. The angle and crop flag are kept to check that the window's settings reach it
        // unchanged: 50 tenths arrive as 5.0.
        form->VectorResult().rotateAsync = [&](const SharedPicture& picture, double angle, bool crop,
                                               std::function<void(const SharedPicture&)> done) {
            ++calls;
            EXPECT_EQ(picture, base) << c.name;
            gotAngle = angle;
            gotCrop = crop;
            done(c.vectorRenders ? rendered : nullptr);
        };
        form->FineRotation().Toggle();
        win->FineRotateAutoCropCheck->setChecked(true);
        win->FineRotateTrack->setValue(50);
        ASSERT_TRUE(ApplyAndWait()) << c.name;
        // A vector result that belongs to another picture must not be asked at all, hence 0 calls
        // in the third case.
        EXPECT_EQ(calls, c.ownerIsBase ? 1 : 0) << c.name;
        if (c.ownerIsBase) {
            EXPECT_DOUBLE_EQ(gotAngle, 5.0) << c.name;
            EXPECT_TRUE(gotCrop) << c.name;
        }
        // The source is always the raster source turned.
        EXPECT_EQ(*form->Pictures().source, *RotateImageFine(source, 5.0f, false, true)) << c.name;
        // The vector picture must be the very one the hook handed over, while the raster fallback
        // is a new picture and can be compared by its pixels alone.
        if (c.expectVector)
            EXPECT_EQ(form->Pictures().result, rendered) << c.name;
        else
            EXPECT_EQ(*form->Pictures().result, *RotateImageFine(base, 5.0f, false, true)) << c.name;
        win->FineRotateAutoCropCheck->setChecked(false);
    }
    // The hooks refer to locals of this test, so they are taken off the form before those go out
    // of scope.
    form->VectorResult().owner = nullptr;
    form->VectorResult().rotateAsync = nullptr;
}

// Only the part of the angle not yet in the entry picture survives the turn. With 2.0 degrees
// applied and 2.5 set, the entry already holds 2.0, so 25 - 20 = 5 tenths stay on the track; with
// nothing applied all 25 stay.
TEST_F(FineRotateTest, AQuarterTurnWithTheWindowOpenKeepsTheFineAngle) {
    struct Case {
        const char* name;
        int applied;  // tenths applied before reopening (0: none)
        int set;      // tenths set in the window
        int kept;     // tenths on the track after the turn
    } cases[] = {{"fresh", 0, 25, 25}, {"after an apply of 2.0", 20, 25, 5}};
    for (const Case& c : cases) {
        const SharedPicture picture = MakeImage(FineRotPattern(120, 80));
        Show(picture);
        // The picture the window opens over: the original, or the result of the earlier apply. The
        // quarter turn is checked against it.
        SharedPicture entry = picture;
        if (c.applied) {
            form->FineRotation().Toggle();
            win->FineRotateTrack->setValue(c.applied);
            ASSERT_TRUE(ApplyAndWait()) << c.name;
            entry = form->Pictures().result;
        }
        form->FineRotation().Toggle();
        win->FineRotateTrack->setValue(c.set);
        // Stopping the timer and asking for the preview directly leaves one known render, and puts
        // a preview in the result before the turn, which the turn must then ignore.
        form->FineRotation().refineTimer->stop();
        form->FineRotation().Preview(false);
        ASSERT_TRUE(WaitForWorkers()) << c.name;
        ASSERT_TRUE(form->FineRotation().state->FFineRotPreviewHighQuality) << c.name;
        // Counted after the preview has landed, so the one new step belongs to the quarter turn.
        const int history = HistoryCount();
        form->Geometry().TurnRight();
        // The pictures as they were at the opening are turned, not the preview.
        EXPECT_EQ(form->Pictures().result->size(), QSize(entry->height(), entry->width())) << c.name;
        EXPECT_EQ(*form->Pictures().result, *RotateImageQuarter(entry, true)) << c.name;
        EXPECT_EQ(HistoryCount(), history + 1) << c.name;
        // The window goes on over the turned pictures at the kept angle.
        EXPECT_TRUE(win->isVisible()) << c.name;
        // The turned picture becomes the tool's new base. An angle applied earlier is now part of
        // its pixels, which is why the track must drop it.
        EXPECT_EQ(form->FineRotation().state->FFineRotBaseImage, form->Pictures().result) << c.name;
        EXPECT_EQ(win->TrackValue(), c.kept) << c.name;
        EXPECT_DOUBLE_EQ(win->FineRotateAngleBox->value(), c.kept / 10.0) << c.name;
        EXPECT_TRUE(form->FineRotation().state->FFineRotLive) << c.name;
        form->FineRotation().refineTimer->stop();
        form->FineRotation().Preview(false);
        ASSERT_TRUE(WaitForWorkers()) << c.name;
        // Width and height are swapped before the fine angle is added: in the fresh case the size
        // is that of an 80 x 120 picture turned by 2.5 degrees.
        EXPECT_EQ(form->Pictures().result->size(), RotatedSize(entry->height(), entry->width(), c.kept / 10.0f, false))
            << c.name;
        // Cancel now goes back to the quarter-turned entry and not to the picture before the turn:
        // the quarter turn is a step of its own and outlives the window.
        win->FineRotateCancelButton->click();
        EXPECT_EQ(*form->Pictures().result, *RotateImageQuarter(entry, true)) << c.name;
    }
}

// Each way of changing the picture must raise the preview generation and start the effect preview
// timer. A new operation that replaces the source can be covered by adding a case.
TEST_F(FineRotateTest, EveryNewSourcePictureRefreshesWhatDependsOnIt) {
    struct Case {
        const char* name;
        std::function<bool()> run;  // false: it did not land
    } cases[] = {
        {"crop",
         [this] {
             form->Cropping().Toggle();
             form->Cropping().Apply();
             return true;
         }},
        {"quarter turn",
         [this] {
             form->Geometry().TurnLeft();
             return true;
         }},
        {"resize",
         [this] {
             form->Geometry().Resize(30, 20);
             // The resize may land after the call returns, so the new size is waited for.
             return ServeUntil([&] { return form->Pictures().result->size() == QSize(30, 20); });
         }},
        {"fine rotation applied",
         [this] {
             form->FineRotation().Toggle();
             win->FineRotateTrack->setValue(40);
             return ApplyAndWait();
         }},
        {"fine rotation cancelled after a preview",
         [this] {
             const SharedPicture before = form->Pictures().result;
             form->FineRotation().Toggle();
             win->FineRotateTrack->setValue(40);
             if (!ServeUntil([&] { return form->Pictures().result != before; })) return false;
             if (!WaitForWorkers()) return false;
             // The preview may raise the generation too, so it is read again here, once the
             // workers are idle. The increase checked below then comes from the cancel itself.
             const int generation = form->Runs().previewGeneration;
             win->FineRotateCancelButton->click();
             return form->Pictures().result == before && form->Runs().previewGeneration > generation;
         }},
        {"opened picture",
         [this] { return OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png")); }},
    };
    for (const auto& c : cases) {
        Show(MakeImage(FineRotPattern(60, 40)));
        // Read after Show and with the timer stopped, so that neither the setup nor an earlier
        // case can satisfy the checks below.
        const int generation = form->Runs().previewGeneration;
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(c.run()) << c.name;
        EXPECT_GT(form->Runs().previewGeneration, generation) << c.name;
        EXPECT_TRUE(form->EffectRuns().previewTimer->isActive()) << c.name;
    }
}

} // namespace
} // namespace tq
