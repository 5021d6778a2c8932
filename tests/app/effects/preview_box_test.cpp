// The preview pane of the real main window: what it shows of an opened picture,
// dragging and zooming its region, the debounce that restarts the live preview; and
// opening pictures off the main thread (only the latest load lands, closing the window
// during a load is safe).
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/effects/preview_pane_box.h"
#include "core/picture_repository.h"
#include "core/theme_colors.h"
#include "workspace/image_history.h"
#include "workspace/preview_pane.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

namespace tq {
namespace {

using testing::Halves;
using testing::SameColour;
using testing::SendMouse;
using testing::SendWheel;

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// The colour the pane shows at a pane point (from a grab of the widget).
QRgb PaneShows(PreviewPaneBox* pane, QPoint at) {
    const QImage shot = pane->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    return shot.pixel(int(at.x() * ratio), int(at.y() * ratio));
}

class PreviewPaneWindowTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        ShowSettled();
        pane = form->Preview().pane;
        ASSERT_NE(pane, nullptr);
    }
    QString Write(const QString& name, const QImage& picture) {
        const QString path = files.filePath(name);
        EXPECT_TRUE(picture.save(path, "PNG")) << name.toStdString();
        return path;
    }
    // Opens a 600 x 400 picture, red left of x = 300 and blue right of it.
    void OpenHalves() { ASSERT_TRUE(OpenAndWait(Write("halves.png", Halves(600, 400, kRed, kBlue)))); }
    void Click(QWidget* w) {
        SendMouse(w, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        SendMouse(w, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    }
    QColor Background() const { return ToQColor(ThemeColor(0xFF111827)); }

    QTemporaryDir files;
    PreviewPaneBox* pane = nullptr;
};

TEST_F(PreviewPaneWindowTest, AnOpenedPictureShowsItsMiddleRegionAtFullSize) {
    EXPECT_EQ(pane->objectName(), "previewPane");
    EXPECT_EQ(form->Preview().percentLabel->objectName(), "previewPercent");
    EXPECT_EQ(form->Preview().percentLabel->parentWidget(), pane);
    EXPECT_EQ(form->Host().PreviewDisplaySize(), QSize(225, 225));
    OpenHalves();
    // The region starts 100 pixels up and left of the middle: (200, 100), 225 square.
    EXPECT_EQ(form->Preview().start, QPoint(200, 100));
    EXPECT_EQ(form->Host().PreviewStart(), QPoint(200, 100));
    EXPECT_EQ(form->Preview().zoomFactor, 1.0);
    EXPECT_EQ(pane->ZoomText()->text(), "100%");
    // Pane x 50 is picture x 250 (red), pane x 150 is picture x 350 (blue).
    EXPECT_TRUE(SameColour(PaneShows(pane, {50, 112}), kRed));
    EXPECT_TRUE(SameColour(PaneShows(pane, {95, 150}), kRed));
    EXPECT_TRUE(SameColour(PaneShows(pane, {105, 150}), kBlue));
    EXPECT_TRUE(SameColour(PaneShows(pane, {200, 200}), kBlue));
}

TEST_F(PreviewPaneWindowTest, ASmallPictureShowsWholeAtTheTopLeftOnTheBackground) {
    ASSERT_TRUE(OpenAndWait(Write("small.png", Halves(120, 90, kGreen, kGreen))));
    EXPECT_EQ(form->Preview().start, QPoint(0, 0));
    EXPECT_TRUE(SameColour(PaneShows(pane, {60, 45}), kGreen));
    EXPECT_TRUE(SameColour(PaneShows(pane, {170, 45}), Background().rgb()));
    EXPECT_TRUE(SameColour(PaneShows(pane, {60, 150}), Background().rgb()));
}

TEST_F(PreviewPaneWindowTest, DraggingMovesTheRegionWithinThePicture) {
    OpenHalves();
    const int generation = form->Runs().previewGeneration;
    SendMouse(pane, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(form->Runs().previewGeneration, generation + 1);
    // The pointer goes left and up by (40, 30): the region goes right and down.
    SendMouse(pane, QEvent::MouseMove, {60, 70}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(form->Preview().start, QPoint(240, 130));
    EXPECT_EQ(form->Host().PreviewStart(), QPoint(240, 130));
    // The first step of a drag restarts the preview's debounce.
    EXPECT_EQ(form->Runs().previewGeneration, generation + 2);
    EXPECT_TRUE(form->Preview().debounceTimer->isActive());
    // Far beyond the picture: held at its right and bottom edges (600 − 225, 400 − 225).
    SendMouse(pane, QEvent::MouseMove, {-5000, -5000}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(form->Preview().start, QPoint(375, 175));
    EXPECT_TRUE(SameColour(PaneShows(pane, {60, 112}), kBlue));  // all of it right of x = 300
    // And back past the top-left corner.
    SendMouse(pane, QEvent::MouseMove, {5000, 5000}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(form->Preview().start, QPoint(0, 0));
    EXPECT_TRUE(SameColour(PaneShows(pane, {200, 150}), kRed));  // picture x 200
    // Moves without the button change nothing.
    SendMouse(pane, QEvent::MouseMove, {-40, -40}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form->Preview().start, QPoint(0, 0));
    // The release leaves the start of the preview to the running debounce.
    form->EffectRuns().previewTimer->stop();
    SendMouse(pane, QEvent::MouseButtonRelease, {-40, -40}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(form->EffectRuns().previewTimer->isActive());
    EXPECT_TRUE(form->Preview().debounceTimer->isActive());
}

TEST_F(PreviewPaneWindowTest, TheDebounceRestartsThePreviewOnlyForASelectedEffectOnAPicture) {
    struct Case {
        const char* name;
        bool picture;
        int effect;
        bool restarts;
    } cases[] = {{"picture and effect", true, 300, true},
                 {"no effect selected", true, -1, false},
                 {"no picture", false, 300, false}};
    for (const Case& c : cases) {
        if (!form->Pictures().result) OpenHalves();
        SendWheel(pane, {100, 100}, 120);
        ASSERT_TRUE(form->Preview().debounceTimer->isActive()) << c.name;
        if (!c.picture) {
            answer = true;
            form->Lifetime().FullReset();
            ASSERT_FALSE(form->Pictures().result);
        }
        form->Selection().selectedEffectNumber = c.effect;
        form->EffectRuns().previewTimer->stop();
        const int generation = form->Runs().previewGeneration;
        // The debounce fires once, a second after the last change.
        EXPECT_TRUE(ServeUntil([&] { return !form->Preview().debounceTimer->isActive(); })) << c.name;
        EXPECT_EQ(form->Runs().previewGeneration, generation + (c.restarts ? 1 : 0)) << c.name;
        EXPECT_EQ(form->EffectRuns().previewTimer->isActive(), c.restarts) << c.name;
    }
}

TEST_F(PreviewPaneWindowTest, ZoomingChangesTheLabelAndTheRegionsExtent) {
    OpenHalves();
    QLabel* label = pane->ZoomText();
    struct Step {
        const char* input;
        const char* label;
        double zoom;
    } steps[] = {
        {"wheel up", "110%", 1.1},
        {"zoom in", "132%", 1.32},
        {"wheel down", "120%", 1.2},
        {"label", "100%", 1.0},
        {"zoom out", "83%", 1 / 1.2},
        {"pill", "100%", 1.0},
    };
    for (const Step& s : steps) {
        const std::string input = s.input;
        if (input == "wheel up") SendWheel(pane, {100, 100}, 120);
        else if (input == "wheel down") SendWheel(pane, {100, 100}, -120);
        else if (input == "zoom in") Click(pane->ZoomInIcon());
        else if (input == "zoom out") Click(pane->ZoomOutIcon());
        else if (input == "label") Click(label);
        else Click(pane->ZoomPill());
        EXPECT_EQ(label->text(), s.label) << s.input;
        EXPECT_NEAR(form->Host().PreviewZoomFactor(), s.zoom, 1e-5) << s.input;
        EXPECT_EQ(form->Preview().start, QPoint(200, 100)) << s.input;  // the corner stays
    }
    // Eight clicks out reach 25 %: the region is 900 pixels square, so the whole picture
    // shows in the pane's top-left 150 x 100 and the background beyond it.
    for (int i = 0; i < 10; ++i) Click(pane->ZoomOutIcon());
    EXPECT_EQ(label->text(), "25%");
    EXPECT_EQ(PreviewCropExtent(QSizeF(form->Host().PreviewDisplaySize()), form->Host().PreviewZoomFactor()), QSize(900, 900));
    EXPECT_EQ(form->Preview().start, QPoint(0, 0));
    EXPECT_TRUE(SameColour(PaneShows(pane, {60, 80}), kRed));    // picture (240, 320)
    EXPECT_TRUE(SameColour(PaneShows(pane, {130, 80}), kBlue));  // picture (520, 320)
    EXPECT_TRUE(SameColour(PaneShows(pane, {200, 80}), Background().rgb()));
    EXPECT_TRUE(SameColour(PaneShows(pane, {60, 160}), Background().rgb()));
    // At 500 % the region is 45 pixels square and can reach the picture's corner.
    for (int i = 0; i < 20; ++i) Click(pane->ZoomInIcon());
    EXPECT_EQ(label->text(), "500%");
    SendMouse(pane, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseMove, {-9000, -9000}, Qt::NoButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, {-9000, -9000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form->Preview().start, QPoint(555, 355));
}

TEST_F(PreviewPaneWindowTest, ThePillShowsWhileThePointerIsOverIt) {
    struct Step {
        QWidget* target;
        QEvent::Type type;
        double opacity;
    } steps[] = {
        {pane->ZoomPill(), QEvent::Enter, 0.8},   {pane->ZoomPill(), QEvent::Leave, 0.0},
        {pane->ZoomInIcon(), QEvent::Enter, 0.8}, {pane->ZoomInIcon(), QEvent::Leave, 0.0},
        {pane->ZoomText(), QEvent::Enter, 0.8},   {pane->ZoomText(), QEvent::Leave, 0.8},
    };
    EXPECT_EQ(pane->PillOpacity(), 0.0);
    for (const Step& s : steps) {
        QEvent e(s.type);
        QCoreApplication::sendEvent(s.target, &e);
        EXPECT_DOUBLE_EQ(pane->PillOpacity(), s.opacity) << s.target->objectName().toStdString() << s.type;
    }
}

TEST_F(PreviewPaneWindowTest, EffectPicturesAndTheProgressRingShowInThePane) {
    OpenHalves();
    // A preview result replaces the drawn region.
    QImage green(225, 225, QImage::Format_ARGB32_Premultiplied);
    green.fill(kGreen);
    form->Host().ShowPreviewResult(green);
    EXPECT_TRUE(SameColour(PaneShows(pane, {112, 60}), kGreen));
    // The ring circles the percentage label (centre (112, 112.5), radius 18.5) from
    // 12 o'clock clockwise: at 50 % it covers the right half only.
    const QPoint top(112, 94), right(130, 112), left(93, 112);
    const QRgb ring = 0xFF3B82F6;
    struct Case {
        int percent;
        bool top, right, left;
    } cases[] = {{0, false, false, false}, {50, true, true, false}, {99, true, true, true}, {100, false, false, false}};
    for (const Case& c : cases) {
        form->Host().SetProgressPercent(c.percent);
        form->Host().ShowPreviewPercent(c.percent);
        EXPECT_EQ(SameColour(PaneShows(pane, top), ring, 40), c.top) << c.percent;
        EXPECT_EQ(SameColour(PaneShows(pane, right), ring, 40), c.right) << c.percent;
        EXPECT_EQ(SameColour(PaneShows(pane, left), ring, 40), c.left) << c.percent;
    }
    form->Host().HidePreviewPercent();
    // The next change of the region draws the picture again.
    SendWheel(pane, {100, 100}, 120);
    EXPECT_TRUE(SameColour(PaneShows(pane, {50, 160}), kRed));
}

TEST_F(PreviewPaneWindowTest, TheStartTheEngineClampedIsWhereTheNextDragBegins) {
    OpenHalves();
    form->Host().SetPreviewStart(QPoint(10, 20));
    SendMouse(pane, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseMove, {95, 90}, Qt::NoButton, Qt::LeftButton);
    SendMouse(pane, QEvent::MouseButtonRelease, {95, 90}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form->Preview().start, QPoint(15, 30));
}

TEST_F(PreviewPaneWindowTest, OnlyTheLatestOfTwoQuickOpensLands) {
    const QString first = Write("first.png", Halves(1600, 1200, kRed, kRed));
    const QString second = Write("second.png", Halves(80, 60, kBlue, kBlue));
    const QString broken = files.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture here");
    f.close();
    QStringList landed;
    QObject::connect(&form->Opening(), &PictureOpening::landed, form.get(),
                     [&](const QString& file, bool) { landed << file; });

    form->Opening().Load(first);
    form->Opening().Load(second);
    EXPECT_TRUE(form->Opening().Pending());
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    ASSERT_TRUE(WaitForPictureLoad());
    // Let the earlier load come back too: it is dropped.
    ASSERT_TRUE(ServeUntilPoolIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(landed, QStringList{second});
    EXPECT_EQ(form->Pictures().sourceFileName, second);
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_EQ(form->Pictures().result->size(), QSize(80, 60));
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    form->Pictures().history->Flush();
    EXPECT_EQ(form->Pictures().history->Count(), 1);
    EXPECT_TRUE(messages.isEmpty());

    // A good file then a broken one: only the broken one's message; nothing changes.
    const SharedPicture shown = form->Pictures().result;
    form->Opening().Load(first);
    form->Opening().Load(broken);
    ASSERT_TRUE(WaitForPictureLoad());
    ASSERT_TRUE(ServeUntilPoolIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList{"Failed to load image: " + broken});
    EXPECT_EQ(form->Pictures().result, shown);
    EXPECT_EQ(form->Pictures().sourceFileName, second);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PreviewPaneWindowTest, ADefaultPictureOrAFullResetDropsALoadStillDecoding) {
    CreateRepository();
    const QString file = Write("late.png", Halves(1600, 1200, kRed, kRed));
    form->Opening().Load(file);
    form->Left().defaultImageButton->click();
    EXPECT_FALSE(form->Opening().Pending());
    ASSERT_TRUE(ServeUntilPoolIdle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->Pictures().sourceFileName.isEmpty());  // still the built-in picture
    EXPECT_EQ(form->Pictures().result, Repository()->DefaultImage.Get());

    // The canvas's own background work (a sharp copy of the built-in picture) ends
    // first: a full reset waits for no job and is refused while one runs.
    ASSERT_TRUE(ServeUntil([&] { return form->Runs().backgroundWorkers.load() == 0; }));
    form->Opening().Load(file);
    answer = true;
    form->Lifetime().FullReset();
    ASSERT_TRUE(ServeUntilPoolIdle());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Pictures().result);
    EXPECT_FALSE(form->Workspace().dropZone->isHidden());
}

TEST_F(PreviewPaneWindowTest, ClosingTheWindowDuringALoadIsSafe) {
    const QString file = Write("big.png", Halves(2000, 1500, kRed, kBlue));
    form->Opening().Load(file);
    EXPECT_TRUE(form->close());
    form.reset();
    // The decode ends and its result comes back to a window that is gone.
    ASSERT_TRUE(ServeUntilPoolIdle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace tq
