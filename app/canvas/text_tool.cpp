// The text tool and the watermark: the text window, the overlay following the window's
// controls, the caret-bar pulse, the colour popup, loading and bringing back a
// watermark, and the commit that burns both into the result as one history state.
#include "app/canvas/text_tool.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/overlay_tools.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_edit_look.h"
#include "app/canvas/text_window.h"
#include "app/shell/hsb_color_panel.h"
#include "app/shell/prompts.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/theme.h"
#include "core/shortcut_keys.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workflow/run_state.h"
#include "workspace/font_families.h"
#include "workspace/picture_files.h"
#include "workspace/work_pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDoubleSpinBox>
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
void StyleTextEdit(TextEditLook& look, const OverlayTools& o) {
    // The fallback family goes to the edit only; the overlay's own FTextFontName is left untouched
    // here.
    look.SetStyle(QColor::fromRgba(o.FTextColor), FamilyOrDefault(o.FTextFontName, QFontDatabase::families()),
                  o.FTextBold, o.FTextItalic);
}

} // namespace

TextTool::TextTool(QWidget* window, PictureStage& stage, const RunState& run, Prompts& prompts)
    : QObject(window), window_(window), stage_(stage), pictures_(stage.Pictures()), run_(run), prompts_(prompts) {
    textWindow = new TextWindow(window);
    textWindow->hide();
    overlays = new OverlayTools(&stage.Canvas());
    OverlayTools& o = *overlays;
    TextWindow& w = *textWindow;
    o.TextEdit = w.TextToolEdit;
    o.ApplyRequested = [this] { Apply(); };
    o.DeleteTextRequested = [this] { DeleteText(); };
    o.WindowOpen = [this] { return IsOpen(); };
    o.TextSizeDragged = [this](double size) {
        // The size comes from the overlay itself. Unblocked, valueChanged would write the box's
        // value, rounded and kept within its limits, back over the dragged size.
        const QSignalBlocker block(textWindow->fontSizeBox);
        textWindow->fontSizeBox->setValue(size);
    };
    // Flag and box are set separately because the box's toggled signal is connected only further
    // down.
    o.FShadowChecked = true;
    w.ShadowCheckBox->setChecked(true);
    StyleTextEdit(*w.editLook, o);

    pulseTimer = new QTimer(this);
    pulseTimer->setObjectName(QStringLiteral("pulseTimer"));
    pulseTimer->setInterval(50);
    connect(pulseTimer, &QTimer::timeout, this, &TextTool::PulseTick);
    fontColorTimer = new QTimer(this);
    fontColorTimer->setObjectName(QStringLiteral("fontColorTimer"));
    // The first tick comes after three seconds, which gives the pointer time to reach the popup;
    // from then on FontColorTick shortens the interval to 300 ms.
    fontColorTimer->setInterval(3000);
    connect(fontColorTimer, &QTimer::timeout, this, &TextTool::FontColorTick);
    pointerInColourPopup = [this] {
        QWidget* popup = textWindow->FontColorRect;
        return popup->rect().contains(popup->mapFromGlobal(QCursor::pos()));
    };

    connect(w.TextToolEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        overlays->FTextString = text;
        // The first character typed starts the overlay; for empty text Activate returns without
        // switching it on. It is not called while the overlay is active, since it would centre the
        // text again and lose the place it was dragged to.
        if (!overlays->FTextToolActive) Activate();
        overlays->FKeyMoveWm = false;
        overlays->Redraw();
    });
    connect(w.FontListBox, &QListWidget::currentTextChanged, this, [this](const QString& family) {
        // The list reports an empty name when no row is current; the overlay then keeps its
        // family.
        if (family.isEmpty()) return;
        overlays->FTextFontName = family;
        StyleTextEdit(*textWindow->editLook, *overlays);
        overlays->Redraw();
    });
    connect(w.fontSizeBox, &QDoubleSpinBox::valueChanged, this, [this](double size) {
        overlays->FTextFontSize = size;
        overlays->Redraw();
    });
    // Stepping the box keeps its limits and reaches the overlay through the valueChanged handler
    // above.
    connect(w.smallerlabel, &QPushButton::clicked, this, [this] { textWindow->fontSizeBox->stepBy(-1); });
    connect(w.Largerlabel, &QPushButton::clicked, this, [this] { textWindow->fontSizeBox->stepBy(1); });
    connect(w.Bold, &QToolButton::toggled, this, [this](bool on) {
        overlays->FTextBold = on;
        StyleTextEdit(*textWindow->editLook, *overlays);
        overlays->Redraw();
    });
    connect(w.Italic, &QToolButton::toggled, this, [this](bool on) {
        overlays->FTextItalic = on;
        StyleTextEdit(*textWindow->editLook, *overlays);
        overlays->Redraw();
    });
    connect(w.FontColor, &QToolButton::clicked, this, [this] {
        // The panel must hold the text colour before the popup opens: FontColorTick copies the
        // panel's colour into the text whenever the two differ, so an old panel colour would
        // replace it.
        textWindow->colourPanel->SetColor(QColor::fromRgba(overlays->FTextColor));
        textWindow->FontColorRect->show();
        textWindow->FontColorRect->raise();
        fontColorTimer->setInterval(3000);
        fontColorTimer->start();
    });
    // The panel has no alpha of its own: the text colour keeps its alpha.
    const auto setColour = [this](const QColor& c) {
        // With a text colour of 0xBF112233 and a chosen 0xFFFF8800 the result is 0xBFFF8800: the
        // top byte stays, the lower three are replaced.
        overlays->FTextColor = (overlays->FTextColor & 0xFF000000u) | (c.rgb() & 0x00FFFFFFu);
        StyleTextEdit(*textWindow->editLook, *overlays);
        overlays->Redraw();
    };
    connect(w.colourPanel, &HsbColorPanel::Changed, this, setColour);
    w.FTextPipette = CreatePipetteButton(
        textWindow, 342, 258, 25, [this] { return AlphaColor(overlays->FTextColor); },
        [this, setColour](AlphaColor picked) {
            // The panel takes the picked colour as well; otherwise the next FontColorTick with the
            // pointer in the popup would put the panel's old colour back.
            textWindow->colourPanel->SetColor(QColor::fromRgba(picked));
            setColour(QColor::fromRgba(picked));
        });
    connect(w.ShadowCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        overlays->FShadowChecked = on;
        overlays->Redraw();
    });
    connect(w.LoadWatermarkBtn, &QPushButton::clicked, this, &TextTool::LoadWatermark);
    connect(w.CancelTextButton, &QPushButton::clicked, this, &TextTool::Cancel);
    connect(w.TextCloseBtn, &QPushButton::clicked, this, &TextTool::Cancel);
    connect(w.ApplyTextButton, &QPushButton::clicked, this, &TextTool::Apply);
}

// isHidden tells whether the window itself was hidden, so it still counts as open while only its
// parent is out of sight.
bool TextTool::IsOpen() const { return textWindow && !textWindow->isHidden(); }

bool TextTool::OverlayLive() const { return overlays && (overlays->TextLive() || overlays->WatermarkLive()); }

void TextTool::Escape() {
    // An open colour popup closes alone; the text tool stays.
    if (!textWindow->FontColorRect->isHidden()) {
        textWindow->FontColorRect->hide();
        fontColorTimer->stop();
        fontColorTimer->setInterval(3000);
        return;
    }
    if (QApplication::focusWidget() == textWindow->TextToolEdit) {
        // Only the overlay is switched off. The edit keeps its text, so the next Toggle brings it
        // back through Activate.
        overlays->FTextToolActive = false;
        textWindow->hide();
        textWindow->FontColorRect->hide();
        overlays->Redraw();
        return;
    }
    Cancel();
}

// `keyCode` must be one of four consecutive numbers from keycode::Left on, in the order left, up,
// right, down, as it indexes the table directly: keycode::Left + 2 gives Qt::Key_Right.
bool TextTool::Nudge(int keyCode, bool shift) {
    static const int qtKeys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
    return overlays->NudgeOverlay(qtKeys[keyCode - keycode::Left], shift, QApplication::focusWidget());
}

void TextTool::FillFontList() {
    QListWidget* list = textWindow->FontListBox;
    // Blocked so that selecting a row at the end does not write its name back into FTextFontName.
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
    // MatchFixedString ignores case. A family that is not in the list leaves no row selected.
    const QString base = BaseFontFamily(overlays->FTextFontName);
    const auto found = list->findItems(base, Qt::MatchFixedString);
    list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

void TextTool::Toggle() {
    if (run_.IsEffectRunning() || !pictures_.result) return;
    if (IsOpen()) {
        Cancel();
        return;
    }
    // Text left in the edit by Cancel or Escape becomes a live overlay again, centred anew.
    if (!textWindow->TextToolEdit->text().isEmpty() && !overlays->FTextToolActive) Activate();
    if (textWindow->FontListBox->count() == 0) FillFontList();
    // An empty or missing family: the default one, selected in the list.
    overlays->FTextFontName = FamilyOrDefault(overlays->FTextFontName, QFontDatabase::families());
    // This also fits the prompt's size again: Commit clears the edit with its signals blocked, so
    // TextEditLook has not heard that the text went.
    StyleTextEdit(*textWindow->editLook, *overlays);
    {
        // The list is filled only while it is empty, and before the family was settled above, so
        // the row is selected again at each opening. The blocker keeps this from counting as the
        // user's choice.
        const QSignalBlocker block(textWindow->FontListBox);
        const auto found = textWindow->FontListBox->findItems(overlays->FTextFontName, Qt::MatchFixedString);
        textWindow->FontListBox->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    }
    // The pipette's icon in the text colour of the theme shown now.
    if (textWindow->FTextPipette)
        textWindow->FTextPipette->SetColors(ThemeTextColor(0xFFD5D5D5), ThemeTextColor(0xFFD5D5D5));
    textWindow->show();
    textWindow->raise();
    StartPulse();
}

// Takes family, size and text from the overlay and the window. Empty text ends it after these are
// copied, with the active flag and the position unchanged.
void TextTool::Activate() {
    OverlayTools& o = *overlays;
    o.FTextFontName = FamilyOrDefault(o.FTextFontName, QFontDatabase::families());
    o.FTextFontSize = textWindow->fontSizeBox->value();
    o.FTextString = textWindow->TextToolEdit->text();
    if (o.FTextString.isEmpty()) return;
    // Turning and opacity start afresh only for a new overlay; one that is already active keeps
    // them.
    if (!o.FTextToolActive) {
        o.FTextAngle = 0;
        o.FTextAlpha = 1;
    }
    o.FTextToolActive = true;
    const TextMetrics m =
        MeasureOverlayText(MakeOverlayFont(o.FTextFontName, o.FTextBold, o.FTextItalic), o.FTextString, o.FTextFontSize);
    QPointF c;
    // The position is the text box's top left corner: with the view's centre at (400, 300) and a
    // text 200 wide and 50 high (`a` plus `d`) it becomes (300, 275). Without a picture or a view
    // centre it falls back to (100, 100).
    if (pictures_.result && o.ViewCentre(c)) o.FTextPos = QPointF(c.x() - m.w / 2, c.y() - (m.a + m.d) / 2);
    else o.FTextPos = QPointF(100, 100);
    o.Redraw();
}

// Does nothing unless a text or watermark is live and there is a result to burn it into. The
// overlays are read first, burnt into a new picture, and cleared only after that picture has
// become the result and a history state.
void TextTool::Commit() {
    OverlayTools& o = *overlays;
    if (!(o.FTextToolActive || o.WatermarkLive()) || !pictures_.result) return;
    const WatermarkOverlay wm = o.CurrentWatermarkOverlay();
    const TextOverlay text = o.CurrentTextOverlay();
    // A null pointer leaves that overlay out, so text and watermark can be burnt alone or
    // together.
    const QImage burnt = BurnOverlays(*pictures_.result, o.WatermarkLive() ? &wm : nullptr, o.FTextToolActive ? &text : nullptr);
    // Has to come before DropWatermark below, while the watermark's place is still known.
    o.RememberWatermark(pictures_.result->size());
    stage_.SetResult(MakeImage(burnt));
    stage_.SaveSnapshot();
    o.FTextToolActive = false;
    o.FTextString.clear();
    {
        // The overlay's string is already cleared by hand; unblocked, the textChanged handler
        // would repeat that and ask for a redraw while the watermark is still live.
        const QSignalBlocker block(textWindow->TextToolEdit);
        textWindow->TextToolEdit->clear();
    }
    o.DropWatermark();
    stage_.Redraw();
}

// The window closes even when Commit found nothing to burn.
void TextTool::Apply() {
    Commit();
    textWindow->hide();
    textWindow->FontColorRect->hide();
}

// The edit's text is not cleared, so opening the window again revives it. Without a result there
// is no size to relate the watermark to, and its place is not remembered.
void TextTool::Cancel() {
    OverlayTools& o = *overlays;
    o.FTextToolActive = false;
    if (pictures_.result) o.RememberWatermark(pictures_.result->size());
    o.DropWatermark();
    stage_.Redraw();
    textWindow->hide();
    textWindow->FontColorRect->hide();
}

// Unlike Cancel this empties the edit too, and leaves a watermark alone. As the overlay is now
// inactive, the next character typed starts a new one, centred and unturned.
void TextTool::DeleteText() {
    overlays->FTextToolActive = false;
    overlays->FTextString.clear();
    {
        const QSignalBlocker block(textWindow->TextToolEdit);
        textWindow->TextToolEdit->clear();
    }
    overlays->Redraw();
}

void TextTool::LoadWatermark() {
    if (!pictures_.result) return;
    OverlayTools& o = *overlays;
    // The remembered watermark returns only while none is live. With one on the canvas, the button
    // goes on to the file dialog, which is the way to choose another picture.
    if (!o.WatermarkLive() && !o.FWmLastImage.isNull()) {
        o.RestoreWatermark(pictures_.result->size());
        stage_.Redraw();
        return;
    }
    const QString title = Translate(QStringLiteral("Select image file"));
    const QString filter = Translate(QStringLiteral("Image files")) + QStringLiteral("|*.png;*.jpg;*.jpeg;*.bmp;*.webp|") +
                           Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
    const QString chosen = prompts_.OpenFile(title, filter);
    // A cancelled dialog leaves a live watermark as it was, and so does a file that cannot be
    // decoded.
    if (chosen.isEmpty()) return;
    const SharedPicture picture = DecodeImageFile(chosen);
    if (!picture) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Failed to load image: ")) + chosen);
        return;
    }
    o.PlaceWatermark(*picture, pictures_.result->size());
    stage_.Redraw();
}

void TextTool::StartPulse() {
    textWindow->caretPulseBar->StartPulse();
    pulseTimer->setInterval(50);
    pulseTimer->start();
}

// Apply, Cancel and Escape only hide the window; the timer notices it here at its next tick, stops
// itself and blanks the bar.
void TextTool::PulseTick() {
    if (!IsOpen()) {
        pulseTimer->stop();
        textWindow->caretPulseBar->SetOpacity(0);
        return;
    }
    textWindow->caretPulseBar->PulseTick();
}

// Closes the colour popup once the pointer is outside it. The first check comes 3 s after opening,
// the later ones every 300 ms, so a popup the pointer has left goes within about a third of a
// second.
void TextTool::FontColorTick() {
    QWidget* popup = textWindow->FontColorRect;
    // Apply and Cancel hide the popup without stopping the timer, so it is stopped here, with the
    // long first interval restored for the next opening.
    if (popup->isHidden()) {
        fontColorTimer->stop();
        fontColorTimer->setInterval(3000);
        return;
    }
    fontColorTimer->setInterval(300);
    if (pointerInColourPopup && pointerInColourPopup()) {
        // Both sides are compared without alpha, since the panel has none to offer; equal colours
        // skip the restyling and the redraw.
        const QRgb panel = textWindow->colourPanel->Color().rgb() & 0x00FFFFFFu;
        if (panel != (overlays->FTextColor & 0x00FFFFFFu)) {
            overlays->FTextColor = (overlays->FTextColor & 0xFF000000u) | panel;
            StyleTextEdit(*textWindow->editLook, *overlays);
            overlays->Redraw();
        }
        return;
    }
    popup->hide();
    fontColorTimer->stop();
    fontColorTimer->setInterval(3000);
}

} // namespace tq
