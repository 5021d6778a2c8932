// The text tool and the watermark of the window: opening the text window, the
// overlay following the window's controls, the caret-bar pulse, the colour popup,
// loading and bringing back a watermark, and the commit that burns both into the
// result as one history state.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/click_filter.h"
#include "app/shell/hsb_color_panel.h"
#include "app/canvas/overlay_tools.h"
#include "app/shell/screen_pipette.h"
#include "app/canvas/text_window.h"
#include "app/shell/theme.h"
#include "core/shortcut_keys.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workspace/font_families.h"
#include "workspace/picture_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace tq {

namespace {

// The edit shows the overlay's family, style and colour.
void StyleTextEdit(QLineEdit* edit, const OverlayTools& o) {
    // The alpha byte is kept, so 0x80FF0000 becomes rgba(255,0,0,128). The edit stays at 24pt
    // whatever size the overlay has.
    const QColor c = QColor::fromRgba(o.FTextColor);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: rgba(%1,%2,%3,%4); "
                                       "font-size: 24pt; font-family: \"%5\"; font-weight: %6; font-style: %7; }")
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue())
                            .arg(c.alpha())
                            .arg(FamilyOrDefault(o.FTextFontName, QFontDatabase::families()))
                            .arg(o.FTextBold ? 700 : 400)
                            .arg(o.FTextItalic ? QStringLiteral("italic") : QStringLiteral("normal")));
}

} // namespace

// Creates the text window and the overlays, then ties them together in both directions: controls
// write overlay fields and redraw, while the overlays call back for apply, delete and a dragged
// size. The overlays must exist before the connections below, whose handlers use FOverlays without
// a check.
void MainWindow::WireTextTool() {
    textWindow = new TextWindow(this);
    textWindow->hide();
    FOverlays = new OverlayTools(SkPaintBox1);
    OverlayTools& o = *FOverlays;
    TextWindow& w = *textWindow;
    o.TextEdit = w.TextToolEdit;
    o.ApplyRequested = [this] { ApplyTextButtonClick(); };
    o.DeleteTextRequested = [this] { DeleteText(); };
    o.WindowOpen = [this] { return TextWindowVisible(); };
    o.TextSizeDragged = [this](double size) {
        // The overlay already has the dragged size; blocking keeps the number box from writing its
        // own value back.
        const QSignalBlocker block(textWindow->NumberBox1);
        textWindow->NumberBox1->setValue(size);
    };
    // Field and check box are set by hand because the toggled handler is not connected yet.
    o.FShadowChecked = true;
    w.ShadowCheckBox->setChecked(true);
    StyleTextEdit(w.TextToolEdit, o);

    FTextBoxPulseTimer = new QTimer(this);
    FTextBoxPulseTimer->setObjectName(QStringLiteral("FTextBoxPulseTimer"));
    FTextBoxPulseTimer->setInterval(50);
    connect(FTextBoxPulseTimer, &QTimer::timeout, this, &MainWindow::FTextBoxPulseTimerTimer);
    FontColorTimer = new QTimer(this);
    FontColorTimer->setObjectName(QStringLiteral("FontColorTimer"));
    // The colour popup gets 3 seconds before its first check; FontColorTimerTimer then shortens
    // the interval.
    FontColorTimer->setInterval(3000);
    connect(FontColorTimer, &QTimer::timeout, this, &MainWindow::FontColorTimerTimer);
    PointerInFontColorPopup = [this] {
        QWidget* popup = textWindow->FontColorRect;
        // The cursor position is global and has to be mapped into the popup before it is compared
        // with the popup's rectangle.
        return popup->rect().contains(popup->mapFromGlobal(QCursor::pos()));
    };

    connect(w.TextToolEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        FOverlays->FTextString = text;
        // The first character typed places the text on the canvas. Later ones find the tool
        // active, so the overlay keeps its position, angle and opacity.
        if (!FOverlays->FTextToolActive) ActivateTextTool();
        FOverlays->FKeyMoveWm = false;
        FOverlays->Redraw();
    });
    connect(w.FontListBox, &QListWidget::currentTextChanged, this, [this](const QString& family) {
        // The list reports an empty family when it has no current item; the overlay then keeps its
        // font.
        if (family.isEmpty()) return;
        FOverlays->FTextFontName = family;
        StyleTextEdit(textWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    });
    connect(w.NumberBox1, &QDoubleSpinBox::valueChanged, this, [this](double size) {
        FOverlays->FTextFontSize = size;
        FOverlays->Redraw();
    });
    // Stepping the number box reaches the overlay through valueChanged, within the box's own
    // limits.
    connect(w.smallerlabel, &QPushButton::clicked, this, [this] { textWindow->NumberBox1->stepBy(-1); });
    connect(w.Largerlabel, &QPushButton::clicked, this, [this] { textWindow->NumberBox1->stepBy(1); });
    connect(w.Bold, &QToolButton::toggled, this, [this](bool on) {
        FOverlays->FTextBold = on;
        StyleTextEdit(textWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    });
    connect(w.Italic, &QToolButton::toggled, this, [this](bool on) {
        FOverlays->FTextItalic = on;
        StyleTextEdit(textWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    });
    connect(w.FontColor, &QToolButton::clicked, this, [this] {
        textWindow->ColorPanel1->SetColor(QColor::fromRgba(FOverlays->FTextColor));
        textWindow->FontColorRect->show();
        textWindow->FontColorRect->raise();
        // The last popup may have left the interval at 300.
        FontColorTimer->setInterval(3000);
        FontColorTimer->start();
    });
    // The panel has no alpha of its own: the text colour keeps its alpha.
    const auto setColour = [this](const QColor& c) {
        // Takes the alpha from the old colour and the rest from the new one: 0x80112233 with a
        // picked 0xFF445566 gives 0x80445566.
        FOverlays->FTextColor = (FOverlays->FTextColor & 0xFF000000u) | (c.rgb() & 0x00FFFFFFu);
        StyleTextEdit(textWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    };
    connect(w.ColorPanel1, &HsbColorPanel::Changed, this, setColour);
    w.FTextPipette = CreatePipetteButton(
        textWindow, 342, 258, 25, [this] { return AlphaColor(FOverlays->FTextColor); },
        [this, setColour](AlphaColor picked) {
            textWindow->ColorPanel1->SetColor(QColor::fromRgba(picked));
            setColour(QColor::fromRgba(picked));
        });
    connect(w.ShadowCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        FOverlays->FShadowChecked = on;
        FOverlays->Redraw();
    });
    connect(w.LoadWatermarkBtn, &QPushButton::clicked, this, &MainWindow::LoadWatermarkBtnClick);
    connect(w.CancelTextButton, &QPushButton::clicked, this, &MainWindow::CancelTextButtonClick);
    connect(w.TextCloseBtn, &QPushButton::clicked, this, &MainWindow::CancelTextButtonClick);
    connect(w.ApplyTextButton, &QPushButton::clicked, this, &MainWindow::ApplyTextButtonClick);
}

// isHidden reports only an explicit hide, so the text window still counts as open while a parent
// is hidden.
bool MainWindow::TextWindowVisible() const { return textWindow && !textWindow->isHidden(); }

bool MainWindow::TextOverlayLive() const { return FOverlays && (FOverlays->TextLive() || FOverlays->WatermarkLive()); }

// With the cursor in the edit, Escape takes away the text overlay and the window but leaves a
// watermark live. Elsewhere it cancels both.
void MainWindow::TextEscape() {
    if (QApplication::focusWidget() == textWindow->TextToolEdit) {
        FOverlays->FTextToolActive = false;
        textWindow->hide();
        textWindow->FontColorRect->hide();
        FOverlays->Redraw();
        return;
    }
    CancelTextButtonClick();
}

// The subtraction makes keyCode an index, so it must be one of the four arrow codes, numbered in
// the order left, up, right, down. Left + 2 gives Qt::Key_Right.
bool MainWindow::NudgeOverlayKey(int keyCode, bool shift) {
    static const int qtKeys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
    return FOverlays->NudgeOverlay(qtKeys[keyCode - keycode::Left], shift, QApplication::focusWidget());
}

void MainWindow::PopulateFontListBox() {
    QListWidget* list = textWindow->FontListBox;
    // Without the block, clearing and filling the list could overwrite the overlay's font through
    // currentTextChanged.
    const QSignalBlocker block(list);
    list->clear();
    const QColor text = QColor::fromRgba(ThemeTextColor(0xFFFFFFFF));
    for (const QString& family : FontFamilyList(QFontDatabase::families())) {
        auto* item = new QListWidgetItem(family, list);
        QFont f(family);
        f.setPointSize(14);
        item->setFont(f);
        item->setForeground(text);
        item->setSizeHint(QSize(0, 26));
    }
    const QString base = BaseFontFamily(FOverlays->FTextFontName);
    // MatchFixedString compares the whole name without regard to case.
    const auto found = list->findItems(base, Qt::MatchFixedString);
    list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

// Works as a toggle: with the text window open it cancels, otherwise it prepares the font controls
// and shows the window.
void MainWindow::Label9Click() {
    if (IsEffectRunning() || !pictures_.result) return;
    if (TextWindowVisible()) {
        CancelTextButtonClick();
        return;
    }
    // Cancel leaves the typed text in the edit, so opening the window again puts it back on the
    // canvas.
    if (!textWindow->TextToolEdit->text().isEmpty() && !FOverlays->FTextToolActive) ActivateTextTool();
    // The list is filled at the first opening and kept while it has entries.
    if (textWindow->FontListBox->count() == 0) PopulateFontListBox();
    // An empty or missing family: the default one, selected in the list.
    FOverlays->FTextFontName = FamilyOrDefault(FOverlays->FTextFontName, QFontDatabase::families());
    StyleTextEdit(textWindow->TextToolEdit, *FOverlays);
    {
        const QSignalBlocker block(textWindow->FontListBox);
        const auto found = textWindow->FontListBox->findItems(FOverlays->FTextFontName, Qt::MatchFixedString);
        textWindow->FontListBox->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    }
    // The pipette's icon in the text colour of the theme shown now.
    if (textWindow->FTextPipette)
        textWindow->FTextPipette->SetColors(ThemeTextColor(0xFFD5D5D5), ThemeTextColor(0xFFD5D5D5));
    textWindow->show();
    textWindow->raise();
    StartPulse();
}

void MainWindow::ActivateTextTool() {
    OverlayTools& o = *FOverlays;
    o.FTextFontName = FamilyOrDefault(o.FTextFontName, QFontDatabase::families());
    o.FTextFontSize = textWindow->NumberBox1->value();
    o.FTextString = textWindow->TextToolEdit->text();
    // Empty text never makes the tool active, though font, size and string have been taken over by
    // now.
    if (o.FTextString.isEmpty()) return;
    // Only a fresh start resets rotation and opacity; a call while the tool is active keeps them.
    if (!o.FTextToolActive) {
        o.FTextAngle = 0;
        o.FTextAlpha = 1;
    }
    o.FTextToolActive = true;
    const TextMetrics m =
        MeasureOverlayText(MakeOverlayFont(o.FTextFontName, o.FTextBold, o.FTextItalic), o.FTextString, o.FTextFontSize);
    QPointF c;
    // Shifts the text by half its measured size so that it sits centred in the view: a centre of
    // (400, 300) with m.w 200 and m.a + m.d 40 gives (300, 280). Without a picture or a centre it
    // starts at (100, 100).
    if (pictures_.result && o.ViewCentre(c)) o.FTextPos = QPointF(c.x() - m.w / 2, c.y() - (m.a + m.d) / 2);
    else o.FTextPos = QPointF(100, 100);
    o.Redraw();
}

// Does nothing unless the text or a watermark is live and there is a result. Both overlays are
// burnt in one pass and followed by one snapshot, so a single undo step covers them.
void MainWindow::CommitText() {
    OverlayTools& o = *FOverlays;
    if (!(o.FTextToolActive || o.WatermarkLive()) || !pictures_.result) return;
    const WatermarkOverlay wm = o.CurrentWatermarkOverlay();
    const TextOverlay text = o.CurrentTextOverlay();
    // A null pointer leaves that overlay out, so text and watermark can each be applied alone.
    const QImage burnt = BurnOverlays(*pictures_.result, o.WatermarkLive() ? &wm : nullptr, o.FTextToolActive ? &text : nullptr);
    // Has to come before DropWatermark, so that the watermark can be brought back later.
    o.RememberWatermark(pictures_.result->size());
    SetCurrentImage(MakeImage(burnt));
    SaveHistorySnapshot();
    o.FTextToolActive = false;
    o.FTextString.clear();
    {
        // The fields are already reset; the block keeps the textChanged handler from running on
        // the cleared text.
        const QSignalBlocker block(textWindow->TextToolEdit);
        textWindow->TextToolEdit->clear();
    }
    o.DropWatermark();
    RedrawCanvas();
}

// The window closes even when there was nothing to commit.
void MainWindow::ApplyTextButtonClick() {
    CommitText();
    textWindow->hide();
    textWindow->FontColorRect->hide();
}

// Leaves the result picture as it is. The typed text stays in the edit and the watermark is
// remembered, so both can return later.
void MainWindow::CancelTextButtonClick() {
    OverlayTools& o = *FOverlays;
    o.FTextToolActive = false;
    if (pictures_.result) o.RememberWatermark(pictures_.result->size());
    o.DropWatermark();
    RedrawCanvas();
    textWindow->hide();
    textWindow->FontColorRect->hide();
}

// Unlike a cancel, this also empties the edit, so the text does not come back at the next opening.
// The window and any watermark stay.
void MainWindow::DeleteText() {
    FOverlays->FTextToolActive = false;
    FOverlays->FTextString.clear();
    {
        const QSignalBlocker block(textWindow->TextToolEdit);
        textWindow->TextToolEdit->clear();
    }
    FOverlays->Redraw();
}

void MainWindow::LoadWatermarkBtnClick() {
    if (!pictures_.result) return;
    OverlayTools& o = *FOverlays;
    // With no live watermark but a remembered one, the click restores that one without a file
    // dialog. A further click, now with a live watermark, opens the dialog to choose another.
    if (!o.WatermarkLive() && !o.FWmLastImage.isNull()) {
        o.RestoreWatermark(pictures_.result->size());
        RedrawCanvas();
        return;
    }
    const QString title = Translate(QStringLiteral("Select image file"));
    const QString filter = Translate(QStringLiteral("Image files")) + QStringLiteral("|*.png;*.jpg;*.jpeg;*.bmp;*.webp|") +
                           Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
    const QString chosen =
        prompts_.OpenFile(title, filter);
    if (chosen.isEmpty()) return;
    const SharedPicture picture = DecodeImageFile(chosen);
    if (!picture) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Failed to load image: ")) + chosen);
        return;
    }
    // The picture size goes along because the watermark is placed in relation to the result.
    o.PlaceWatermark(*picture, pictures_.result->size());
    RedrawCanvas();
}

void MainWindow::StartPulse() {
    textWindow->Rectangle4->StartPulse();
    FTextBoxPulseTimer->setInterval(50);
    FTextBoxPulseTimer->start();
}

// The timer ends itself: the first tick after the window is hidden stops it and clears the bar, so
// the code that hides the window need not do so.
void MainWindow::FTextBoxPulseTimerTimer() {
    if (!TextWindowVisible()) {
        FTextBoxPulseTimer->stop();
        textWindow->Rectangle4->SetOpacity(0);
        return;
    }
    textWindow->Rectangle4->PulseTick();
}

// Closes the colour popup once the pointer is outside it. The first check comes after 3 seconds,
// later ones every 300 ms, and the interval returns to 3000 whenever the timer stops.
void MainWindow::FontColorTimerTimer() {
    QWidget* popup = textWindow->FontColorRect;
    if (popup->isHidden()) {
        FontColorTimer->stop();
        FontColorTimer->setInterval(3000);
        return;
    }
    FontColorTimer->setInterval(300);
    if (PointerInFontColorPopup && PointerInFontColorPopup()) {
        // While the pointer stays inside, each tick also carries the panel's colour over to the
        // text. Alpha is masked out of the comparison, as the text keeps its own.
        const QRgb panel = textWindow->ColorPanel1->Color().rgb() & 0x00FFFFFFu;
        if (panel != (FOverlays->FTextColor & 0x00FFFFFFu)) {
            FOverlays->FTextColor = (FOverlays->FTextColor & 0xFF000000u) | panel;
            StyleTextEdit(textWindow->TextToolEdit, *FOverlays);
            FOverlays->Redraw();
        }
        return;
    }
    popup->hide();
    FontColorTimer->stop();
    FontColorTimer->setInterval(3000);
}

} // namespace tq
