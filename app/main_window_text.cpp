// The text tool and the watermark of the window: opening the text window, the
// overlay following the window's controls, the caret-bar pulse, the colour popup,
// loading and bringing back a watermark, and the commit that burns both into the
// result as one history state.
#include "app/main_window.h"

#include "app/canvas_box.h"
#include "app/click_filter.h"
#include "app/hsb_color_panel.h"
#include "app/overlay_tools.h"
#include "app/screen_pipette.h"
#include "app/text_window.h"
#include "app/theme.h"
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
void StyleTextEdit(QLineEdit* edit, const TOverlayTools& o) {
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

void TForm1::WireTextTool() {
    TextWindow = new TTextWindow(this);
    TextWindow->hide();
    FOverlays = new TOverlayTools(SkPaintBox1);
    TOverlayTools& o = *FOverlays;
    TTextWindow& w = *TextWindow;
    o.TextEdit = w.TextToolEdit;
    o.ApplyRequested = [this] { ApplyTextButtonClick(); };
    o.DeleteTextRequested = [this] { DeleteText(); };
    o.WindowOpen = [this] { return TextWindowVisible(); };
    o.TextSizeDragged = [this](double size) {
        const QSignalBlocker block(TextWindow->NumberBox1);
        TextWindow->NumberBox1->setValue(size);
    };
    o.FShadowChecked = true;
    w.ShadowCheckBox->setChecked(true);
    StyleTextEdit(w.TextToolEdit, o);

    FTextBoxPulseTimer = new QTimer(this);
    FTextBoxPulseTimer->setObjectName(QStringLiteral("FTextBoxPulseTimer"));
    FTextBoxPulseTimer->setInterval(50);
    connect(FTextBoxPulseTimer, &QTimer::timeout, this, &TForm1::FTextBoxPulseTimerTimer);
    FontColorTimer = new QTimer(this);
    FontColorTimer->setObjectName(QStringLiteral("FontColorTimer"));
    FontColorTimer->setInterval(3000);
    connect(FontColorTimer, &QTimer::timeout, this, &TForm1::FontColorTimerTimer);
    PointerInFontColorPopup = [this] {
        QWidget* popup = TextWindow->FontColorRect;
        return popup->rect().contains(popup->mapFromGlobal(QCursor::pos()));
    };

    connect(w.TextToolEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        FOverlays->FTextString = text;
        if (!FOverlays->FTextToolActive) ActivateTextTool();
        FOverlays->FKeyMoveWm = false;
        FOverlays->Redraw();
    });
    connect(w.FontListBox, &QListWidget::currentTextChanged, this, [this](const QString& family) {
        if (family.isEmpty()) return;
        FOverlays->FTextFontName = family;
        StyleTextEdit(TextWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    });
    connect(w.NumberBox1, &QDoubleSpinBox::valueChanged, this, [this](double size) {
        FOverlays->FTextFontSize = size;
        FOverlays->Redraw();
    });
    connect(w.smallerlabel, &QPushButton::clicked, this, [this] { TextWindow->NumberBox1->stepBy(-1); });
    connect(w.Largerlabel, &QPushButton::clicked, this, [this] { TextWindow->NumberBox1->stepBy(1); });
    connect(w.Bold, &QToolButton::toggled, this, [this](bool on) {
        FOverlays->FTextBold = on;
        StyleTextEdit(TextWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    });
    connect(w.Italic, &QToolButton::toggled, this, [this](bool on) {
        FOverlays->FTextItalic = on;
        StyleTextEdit(TextWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    });
    connect(w.FontColor, &QToolButton::clicked, this, [this] {
        TextWindow->ColorPanel1->SetColor(QColor::fromRgba(FOverlays->FTextColor));
        TextWindow->FontColorRect->show();
        TextWindow->FontColorRect->raise();
        FontColorTimer->setInterval(3000);
        FontColorTimer->start();
    });
    // The panel has no alpha of its own: the text colour keeps its alpha.
    const auto setColour = [this](const QColor& c) {
        FOverlays->FTextColor = (FOverlays->FTextColor & 0xFF000000u) | (c.rgb() & 0x00FFFFFFu);
        StyleTextEdit(TextWindow->TextToolEdit, *FOverlays);
        FOverlays->Redraw();
    };
    connect(w.ColorPanel1, &THsbColorPanel::Changed, this, setColour);
    w.FTextPipette = CreatePipetteButton(
        TextWindow, 342, 258, 25, [this] { return TAlphaColor(FOverlays->FTextColor); },
        [this, setColour](TAlphaColor picked) {
            TextWindow->ColorPanel1->SetColor(QColor::fromRgba(picked));
            setColour(QColor::fromRgba(picked));
        });
    connect(w.ShadowCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        FOverlays->FShadowChecked = on;
        FOverlays->Redraw();
    });
    connect(w.LoadWatermarkBtn, &QPushButton::clicked, this, &TForm1::LoadWatermarkBtnClick);
    connect(w.CancelTextButton, &QPushButton::clicked, this, &TForm1::CancelTextButtonClick);
    connect(w.TextCloseBtn, &QPushButton::clicked, this, &TForm1::CancelTextButtonClick);
    connect(w.ApplyTextButton, &QPushButton::clicked, this, &TForm1::ApplyTextButtonClick);
    if (auto* row = findChild<QWidget*>(QStringLiteral("Label9Row"))) new TClickFilter(row, [this] { Label9Click(); });
}

bool TForm1::TextWindowVisible() const { return TextWindow && !TextWindow->isHidden(); }

bool TForm1::TextOverlayLive() const { return FOverlays && (FOverlays->TextLive() || FOverlays->WatermarkLive()); }

void TForm1::TextEscape() {
    if (QApplication::focusWidget() == TextWindow->TextToolEdit) {
        FOverlays->FTextToolActive = false;
        TextWindow->hide();
        TextWindow->FontColorRect->hide();
        FOverlays->Redraw();
        return;
    }
    CancelTextButtonClick();
}

bool TForm1::NudgeOverlayKey(int keyCode, bool shift) {
    static const int qtKeys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
    return FOverlays->NudgeOverlay(qtKeys[keyCode - keycode::Left], shift, QApplication::focusWidget());
}

void TForm1::PopulateFontListBox() {
    QListWidget* list = TextWindow->FontListBox;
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
    const auto found = list->findItems(base, Qt::MatchFixedString);
    list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

void TForm1::Label9Click() {
    if (IsEffectRunning() || !VUvImage) return;
    if (TextWindowVisible()) {
        CancelTextButtonClick();
        return;
    }
    if (!TextWindow->TextToolEdit->text().isEmpty() && !FOverlays->FTextToolActive) ActivateTextTool();
    if (TextWindow->FontListBox->count() == 0) PopulateFontListBox();
    // An empty or missing family: the default one, selected in the list.
    FOverlays->FTextFontName = FamilyOrDefault(FOverlays->FTextFontName, QFontDatabase::families());
    StyleTextEdit(TextWindow->TextToolEdit, *FOverlays);
    {
        const QSignalBlocker block(TextWindow->FontListBox);
        const auto found = TextWindow->FontListBox->findItems(FOverlays->FTextFontName, Qt::MatchFixedString);
        TextWindow->FontListBox->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    }
    // The pipette's icon in the text colour of the theme shown now.
    if (TextWindow->FTextPipette)
        TextWindow->FTextPipette->SetColors(ThemeTextColor(0xFFD5D5D5), ThemeTextColor(0xFFD5D5D5));
    TextWindow->show();
    TextWindow->raise();
    StartPulse();
}

void TForm1::ActivateTextTool() {
    TOverlayTools& o = *FOverlays;
    o.FTextFontName = FamilyOrDefault(o.FTextFontName, QFontDatabase::families());
    o.FTextFontSize = TextWindow->NumberBox1->value();
    o.FTextString = TextWindow->TextToolEdit->text();
    if (o.FTextString.isEmpty()) return;
    if (!o.FTextToolActive) {
        o.FTextAngle = 0;
        o.FTextAlpha = 1;
    }
    o.FTextToolActive = true;
    const TTextMetrics m =
        MeasureOverlayText(MakeOverlayFont(o.FTextFontName, o.FTextBold, o.FTextItalic), o.FTextString, o.FTextFontSize);
    QPointF c;
    if (VUvImage && o.ViewCentre(c)) o.FTextPos = QPointF(c.x() - m.w / 2, c.y() - (m.a + m.d) / 2);
    else o.FTextPos = QPointF(100, 100);
    o.Redraw();
}

void TForm1::CommitText() {
    TOverlayTools& o = *FOverlays;
    if (!(o.FTextToolActive || o.WatermarkLive()) || !VUvImage) return;
    const TWatermarkOverlay wm = o.WatermarkOverlay();
    const TTextOverlay text = o.TextOverlay();
    const QImage burnt = BurnOverlays(*VUvImage, o.WatermarkLive() ? &wm : nullptr, o.FTextToolActive ? &text : nullptr);
    o.RememberWatermark(VUvImage->size());
    SetCurrentImage(MakeImage(burnt));
    SaveHistorySnapshot();
    o.FTextToolActive = false;
    o.FTextString.clear();
    {
        const QSignalBlocker block(TextWindow->TextToolEdit);
        TextWindow->TextToolEdit->clear();
    }
    o.DropWatermark();
    RedrawCanvas();
}

void TForm1::ApplyTextButtonClick() {
    CommitText();
    TextWindow->hide();
    TextWindow->FontColorRect->hide();
}

void TForm1::CancelTextButtonClick() {
    TOverlayTools& o = *FOverlays;
    o.FTextToolActive = false;
    if (VUvImage) o.RememberWatermark(VUvImage->size());
    o.DropWatermark();
    RedrawCanvas();
    TextWindow->hide();
    TextWindow->FontColorRect->hide();
}

void TForm1::DeleteText() {
    FOverlays->FTextToolActive = false;
    FOverlays->FTextString.clear();
    {
        const QSignalBlocker block(TextWindow->TextToolEdit);
        TextWindow->TextToolEdit->clear();
    }
    FOverlays->Redraw();
}

void TForm1::LoadWatermarkBtnClick() {
    if (!VUvImage) return;
    TOverlayTools& o = *FOverlays;
    if (!o.WatermarkLive() && !o.FWmLastImage.isNull()) {
        o.RestoreWatermark(VUvImage->size());
        RedrawCanvas();
        return;
    }
    const QString title = Translate(QStringLiteral("Select image file"));
    const QString filter = Translate(QStringLiteral("Image files")) + QStringLiteral("|*.png;*.jpg;*.jpeg;*.bmp;*.webp|") +
                           Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
    const QString chosen =
        OpenFileDialog ? OpenFileDialog(title, filter) : QFileDialog::getOpenFileName(this, title, QString(), filter);
    if (chosen.isEmpty()) return;
    const ISkImage picture = DecodeImageFile(chosen);
    if (!picture) {
        ShowPlainMessage(Translate(QStringLiteral("Failed to load image: ")) + chosen);
        return;
    }
    o.PlaceWatermark(*picture, VUvImage->size());
    RedrawCanvas();
}

void TForm1::StartPulse() {
    TextWindow->Rectangle4->StartPulse();
    FTextBoxPulseTimer->setInterval(50);
    FTextBoxPulseTimer->start();
}

void TForm1::FTextBoxPulseTimerTimer() {
    if (!TextWindowVisible()) {
        FTextBoxPulseTimer->stop();
        TextWindow->Rectangle4->SetOpacity(0);
        return;
    }
    TextWindow->Rectangle4->PulseTick();
}

void TForm1::FontColorTimerTimer() {
    QWidget* popup = TextWindow->FontColorRect;
    if (popup->isHidden()) {
        FontColorTimer->stop();
        FontColorTimer->setInterval(3000);
        return;
    }
    FontColorTimer->setInterval(300);
    if (PointerInFontColorPopup && PointerInFontColorPopup()) {
        const QRgb panel = TextWindow->ColorPanel1->Color().rgb() & 0x00FFFFFFu;
        if (panel != (FOverlays->FTextColor & 0x00FFFFFFu)) {
            FOverlays->FTextColor = (FOverlays->FTextColor & 0xFF000000u) | panel;
            StyleTextEdit(TextWindow->TextToolEdit, *FOverlays);
            FOverlays->Redraw();
        }
        return;
    }
    popup->hide();
    FontColorTimer->stop();
    FontColorTimer->setInterval(3000);
}

} // namespace tq
