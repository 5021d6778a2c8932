// The text tool and the watermark on the real main window: typing, styling, turning
// with Shift and committing a text; loading, trimming, placing and committing a
// watermark and bringing it back; Esc, Cancel and the arrow keys.
#include "main_window_test_support.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/hsb_color_panel.h"
#include "app/canvas/overlay_tools.h"
#include "app/canvas/text_window.h"
#include "workspace/image_history.h"
#include "workspace/overlay_handles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QKeyEvent>
#include <QToolButton>

namespace tq {
namespace {

constexpr QRgb kGrey = 0xFF285078;  // the picture under the overlays

class TextToolTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(kGrey);
        picture = MakeImage(img);
        form->Pictures().result = form->Pictures().source = picture;
        form->Workspace().canvas->SetPictures(picture, picture);
        form->Workspace().canvas->FullSizeAndCenter();
        form->Stage().SaveSnapshot();
        o = form->Text().overlays;
        w = form->Text().textWindow;
        ASSERT_NE(o, nullptr);
        ASSERT_NE(w, nullptr);
    }
    int HistoryCount() {
        form->Pictures().history->Flush();
        return form->Pictures().history->Count();
    }
    // Pointer events on the canvas at canvas points.
    void Mouse(QEvent::Type type, QPointF canvasPoint, Qt::MouseButtons held) {
        CanvasBox* canvas = form->Workspace().canvas;
        const QPointF local = canvasPoint - canvas->View().ViewportPos();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, canvas->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    // Key presses of the characters of `text` on `target`.
    static void Type(QWidget* target, const QString& text) {
        for (QChar ch : text) {
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &e);
        }
    }
    void Press(QPointF p) { Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void MoveHeld(QPointF p) { Mouse(QEvent::MouseMove, p, Qt::LeftButton); }
    void Release(QPointF p) { Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton); }
    // The box of the pixels of the result that differ from the grey picture.
    QRect ChangedBox() {
        const QImage& img = *form->Pictures().result;
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != kGrey) box |= QRect(x, y, 1, 1);
        return box;
    }

    SharedPicture picture;
    OverlayTools* o = nullptr;
    TextWindow* w = nullptr;
};

TEST_F(TextToolTest, ATextIsTypedStyledTurnedWithShiftAndCommitted) {
    form->Text().Toggle();
    ASSERT_TRUE(form->Text().IsOpen());
    EXPECT_TRUE(form->Text().pulseTimer->isActive());
    // The family list comes from the system and the default family is selected.
    ASSERT_GT(w->FontListBox->count(), 0);
    ASSERT_NE(w->FontListBox->currentItem(), nullptr);
    EXPECT_EQ(w->FontListBox->currentItem()->text(), QStringLiteral("Inter"));
    // An empty edit never makes the overlay live.
    EXPECT_FALSE(o->FTextToolActive);

    w->Bold->click();
    EXPECT_TRUE(o->FTextBold);
    w->fontSizeBox->setValue(60);
    EXPECT_DOUBLE_EQ(o->FTextFontSize, 60);
    emit w->colourPanel->Changed(QColor(255, 0, 0));
    EXPECT_EQ(o->FTextColor, 0xBFFF0000u);  // the colour keeps its alpha
    w->ShadowCheckBox->setChecked(false);
    EXPECT_FALSE(o->FShadowChecked);
    EXPECT_FALSE(o->FTextToolActive);
    // The first character makes the text live, centred in the view (here: on the
    // picture's centre); more text grows it from there.
    Type(w->TextToolEdit, QStringLiteral("H"));
    EXPECT_TRUE(o->FTextToolActive);
    EXPECT_NEAR(o->TextImageRect().center().x(), 200, 1.0);
    EXPECT_NEAR(o->TextImageRect().center().y(), 150, 1.0);
    Type(w->TextToolEdit, QStringLiteral("ello"));
    EXPECT_EQ(o->FTextString, QStringLiteral("Hello"));
    o->FTextPos = QPointF(100, 170);
    const QRectF imageBox = o->TextImageRect();

    // Turning by the rotate handle with Shift held: 15-degree steps.
    o->ShiftHeld = [] { return true; };
    const QRectF r = o->TextScreenRect();
    const QPointF c = r.center();
    Press(OverlayRotHandle(r));
    const auto at = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return c + QPointF(std::cos(a), std::sin(a)) * 120;
    };
    MoveHeld(at(37));
    EXPECT_DOUBLE_EQ(o->FTextAngle, 30);
    MoveHeld(at(53));
    EXPECT_DOUBLE_EQ(o->FTextAngle, 60);
    MoveHeld(at(96));
    EXPECT_DOUBLE_EQ(o->FTextAngle, 90);
    Release(at(96));
    o->ShiftHeld = [] { return false; };
    MoveHeld(at(20));  // the turn ended with the release
    EXPECT_DOUBLE_EQ(o->FTextAngle, 90);

    // Enter commits: one history state, the window hides and the edit empties.
    const int history = HistoryCount();
    EXPECT_TRUE(form->Commands().KeyDown(Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier));
    EXPECT_EQ(HistoryCount(), history + 1);
    EXPECT_FALSE(form->Text().IsOpen());
    EXPECT_FALSE(o->FTextToolActive);
    EXPECT_TRUE(w->TextToolEdit->text().isEmpty());
    EXPECT_EQ(form->Pictures().source, picture);  // the source is never touched

    // Turned a quarter about the box centre: the ink stands upright inside the turned
    // box, not beside the baseline's start.
    const QPointF bc = imageBox.center();
    const QRectF turned(bc.x() - imageBox.height() / 2, bc.y() - imageBox.width() / 2, imageBox.height(),
                        imageBox.width());
    const QRect ink = ChangedBox();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(turned.adjusted(-2, -2, 2, 2).contains(QRectF(ink))) << ink.x() << "," << ink.y() << " " << ink.width()
                                                                     << "x" << ink.height();
    EXPECT_GT(ink.height(), ink.width());
    EXPECT_GT(ink.height(), imageBox.width() * 0.7);
    // Red at three quarters over the grey somewhere in the ink.
    bool red = false;
    for (int y = ink.top(); y <= ink.bottom() && !red; ++y)
        for (int x = ink.left(); x <= ink.right() && !red; ++x) {
            const QRgb p = form->Pictures().result->pixel(x, y);
            red = qRed(p) > 180 && qBlue(p) < 60;
        }
    EXPECT_TRUE(red);
}

TEST_F(TextToolTest, ATextIsCommittedAtPicturePixelSizeWhateverTheZoom) {
    form->Workspace().canvas->View().FZoomFactor = 0.5;
    form->Workspace().canvas->View().FPanOffset = QPointF(20, 20);
    form->Text().Toggle();
    w->ShadowCheckBox->setChecked(false);
    w->fontSizeBox->setValue(80);
    Type(w->TextToolEdit, QStringLiteral("Wide"));
    o->FTextPos = QPointF(40, 200);
    const QRectF box = o->TextImageRect();
    const QRectF screen = o->TextScreenRect();
    // The canvas box is the picture box at half size, with its 5-unit margin.
    EXPECT_NEAR(screen.width(), box.width() / 2 + 10, 1e-6);
    w->ApplyTextButton->click();
    const QRect ink = ChangedBox();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(QRectF(ink)));
    EXPECT_GT(ink.width(), box.width() * 0.7);
}

TEST_F(TextToolTest, AWatermarkIsLoadedTrimmedPlacedCommittedAndBroughtBack) {
    // A red 200 x 100 logo inside a wide transparent border.
    QImage logo(400, 300, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    for (int y = 60; y < 160; ++y)
        for (int x = 100; x < 300; ++x) logo.setPixel(x, y, 0xFFFF0000);
    const QString path = settingsDir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(path));
    int dialogs = 0;
    form->UserPrompts().openFileDialog = [&](const QString&, const QString&) {
        ++dialogs;
        return path;
    };

    form->Text().Toggle();
    w->LoadWatermarkBtn->click();
    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(o->FWmActive);
    EXPECT_EQ(o->FWmImage.size(), QSize(200, 100));  // trimmed
    EXPECT_DOUBLE_EQ(o->FWmScale, 0.5);              // a quarter of the 400-pixel result
    EXPECT_NEAR(o->FWmPos.x(), 150, 1.0);            // centred in the view: (200, 150)
    EXPECT_NEAR(o->FWmPos.y(), 125, 1.0);

    // Moved by 20 x 10 canvas units at 100 %.
    const QPointF start = o->FWmPos;
    const QRectF r = o->WatermarkScreenRect();
    Press(r.center());
    MoveHeld(r.center() + QPointF(20, 10));
    Release(r.center() + QPointF(20, 10));
    EXPECT_NEAR(o->FWmPos.x(), start.x() + 20, 1e-9);
    EXPECT_NEAR(o->FWmPos.y(), start.y() + 10, 1e-9);
    // Half opacity from the middle of the opacity bar's track.
    const QRectF r2 = o->WatermarkScreenRect();
    const QRectF bar = OverlayAlphaBarRect(r2, 0, form->Workspace().canvas->View().ViewportRect());
    Press(OverlayAlphaTrackRect(bar).center());
    Release(OverlayAlphaTrackRect(bar).center());
    EXPECT_NEAR(o->FWmAlpha, 0.5, 1e-9);

    // Put to whole pixels so that the burnt rectangle is exact.
    o->FWmPos = QPointF(170, 135);
    const int history = HistoryCount();
    w->ApplyTextButton->click();
    EXPECT_EQ(HistoryCount(), history + 1);
    EXPECT_FALSE(form->Text().IsOpen());
    EXPECT_FALSE(o->FWmActive);
    // 100 x 50 of half-opaque red over the grey, nothing outside.
    EXPECT_EQ(ChangedBox(), QRect(170, 135, 100, 50));
    const QRgb mid = form->Pictures().result->pixel(220, 160);
    EXPECT_NEAR(qRed(mid), (255 + qRed(kGrey)) / 2, 2);
    EXPECT_NEAR(qBlue(mid), qBlue(kGrey) / 2, 2);

    // The next click brings the remembered watermark back without a dialog, in the
    // same relative place.
    form->Text().Toggle();
    w->LoadWatermarkBtn->click();
    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(o->FWmActive);
    EXPECT_NEAR(o->FWmPos.x(), 170, 1e-6);
    EXPECT_NEAR(o->FWmPos.y(), 135, 1e-6);
    EXPECT_NEAR(o->FWmAlpha, 0.5, 1e-9);
    // Its close handle forgets it: the button asks for a file again.
    const QRectF r3 = o->WatermarkScreenRect();
    Press(OverlayCloseHandle(r3));
    Release(OverlayCloseHandle(r3));
    EXPECT_FALSE(o->FWmActive);
    w->LoadWatermarkBtn->click();
    EXPECT_EQ(dialogs, 2);
}

TEST_F(TextToolTest, EscapeCancelAndArrowKeys) {
    form->Text().Toggle();
    Type(w->TextToolEdit, QStringLiteral("Hi"));
    w->TextToolEdit->setFocus();
    // With the focus in the edit holding text, the arrows stay with the edit.
    const QPointF pos = o->FTextPos;
    EXPECT_FALSE(form->Commands().KeyDown(Qt::Key_Right, QString(), Qt::NoModifier));
    EXPECT_EQ(o->FTextPos, pos);
    // Picked on the canvas, the text moves: 1 pixel at 100 %, 10 with Shift.
    const QRectF r = o->TextScreenRect();
    Press(r.center());
    Release(r.center());
    EXPECT_TRUE(form->Commands().KeyDown(Qt::Key_Right, QString(), Qt::NoModifier));
    EXPECT_EQ(o->FTextPos, pos + QPointF(1, 0));
    EXPECT_TRUE(form->Commands().KeyDown(Qt::Key_Up, QString(), Qt::ShiftModifier));
    EXPECT_EQ(o->FTextPos, pos + QPointF(1, -10));

    // Esc in the edit: the text overlay goes, the edit keeps its text; reopening brings
    // it back.
    w->TextToolEdit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->TextToolEdit);
    EXPECT_TRUE(form->Commands().KeyDown(Qt::Key_Escape, QString(), Qt::NoModifier));
    EXPECT_FALSE(form->Text().IsOpen());
    EXPECT_FALSE(o->FTextToolActive);
    EXPECT_EQ(w->TextToolEdit->text(), QStringLiteral("Hi"));
    form->Text().Toggle();
    EXPECT_TRUE(o->FTextToolActive);
    EXPECT_DOUBLE_EQ(o->FTextAngle, 0);
    // A second click on the tool cancels: the picture stays as it was.
    form->Text().Toggle();
    EXPECT_FALSE(form->Text().IsOpen());
    EXPECT_EQ(form->Pictures().result, picture);
}

TEST_F(TextToolTest, EscInTheColourPopupClosesOnlyThePopup) {
    form->Text().Toggle();
    Type(w->TextToolEdit, QStringLiteral("Hi"));
    // From the edit and from the popup's own controls.
    for (QWidget* focus : {static_cast<QWidget*>(w->TextToolEdit), static_cast<QWidget*>(w->colourPanel)}) {
        w->FontColor->click();
        ASSERT_FALSE(w->FontColorRect->isHidden());
        focus->setFocus();
        EXPECT_TRUE(form->Commands().KeyDown(Qt::Key_Escape, QString(), Qt::NoModifier));
        EXPECT_TRUE(w->FontColorRect->isHidden()) << focus->objectName().toStdString();
        EXPECT_TRUE(form->Text().IsOpen()) << focus->objectName().toStdString();
        EXPECT_TRUE(o->FTextToolActive) << focus->objectName().toStdString();
        EXPECT_EQ(o->FTextString, QStringLiteral("Hi"));
    }
    // With the popup closed, Esc closes the text tool as before.
    w->TextToolEdit->setFocus();
    EXPECT_TRUE(form->Commands().KeyDown(Qt::Key_Escape, QString(), Qt::NoModifier));
    EXPECT_FALSE(form->Text().IsOpen());
}

TEST_F(TextToolTest, TheCaretBarPulsesWhileTheWindowShows) {
    form->Text().Toggle();
    EXPECT_EQ(w->caretPulseBar->Opacity(), 0);
    for (int i = 0; i < 10; ++i) form->Text().PulseTick();
    EXPECT_NEAR(w->caretPulseBar->Opacity(), 0.2, 1e-4);
    form->Text().Cancel();
    form->Text().PulseTick();
    EXPECT_FALSE(form->Text().pulseTimer->isActive());
    EXPECT_EQ(w->caretPulseBar->Opacity(), 0);
}


// A prompt longer than the edit in the language shown is drawn smaller, never cut off;
// what is typed keeps the full size and the overlay's family and weight.
TEST_F(TextToolTest, ThePromptFitsTheEditInEveryLanguageAndTypedTextKeepsItsSize) {
    form->Text().Toggle();
    ASSERT_TRUE(form->Text().IsOpen());
    w->Bold->click();
    const auto promptWidth = [&] {
        w->TextToolEdit->ensurePolished();
        return QFontMetricsF(w->TextToolEdit->font()).horizontalAdvance(w->TextToolEdit->placeholderText());
    };
    for (const char* code : {"de", "ru", "fr", "en"}) {
        SCOPED_TRACE(code);
        form->Language().Switch(QString::fromLatin1(code));
        EXPECT_LE(promptWidth(), w->TextToolEdit->width() - 8.0);
        EXPECT_TRUE(w->TextToolEdit->font().bold());
    }
    form->Language().Switch(QStringLiteral("de"));
    EXPECT_LT(w->TextToolEdit->font().pointSizeF(), 24);  // "Geben Sie hier Ihren Text ein" at 24 pt is too wide
    Type(w->TextToolEdit, QStringLiteral("Hallo"));
    w->TextToolEdit->ensurePolished();
    EXPECT_EQ(w->TextToolEdit->font().pointSizeF(), 24);
    EXPECT_TRUE(w->TextToolEdit->font().bold());
    w->TextToolEdit->clear();
    EXPECT_LT(w->TextToolEdit->font().pointSizeF(), 24);
    form->Language().Switch(QStringLiteral("en"));
}

} // namespace
} // namespace tq
