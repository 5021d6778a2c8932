/*
 * Lets the user pick one opaque colour and keeps several views of it in step. The panel, the
 * preset cells, the hex field and the pipette all report to SetCanvasColor, which stores the
 * colour and writes it back to the widgets. FSyncing is set during that write-back, so the signals
 * it causes are not taken for new input. Build creates the widgets and has to run before
 * SetCanvasColor. The choice stays in the dialog until ShowCanvasColorWindow sees an accepted
 * result and copies it to the global value and the settings.
 */
#include "app/dialogs/canvas_colour_dialog.h"

#include "app/shell/hsb_color_panel.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/theme.h"
#include "core/settings.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace tq {

void CanvasColourDialog::Build() {
    const double cardW = 400;
    InitWindow(Translate(QStringLiteral("Clear the canvas")), cardW);

    auto* text = new QLabel(
        Translate(QStringLiteral("The result becomes a plain canvas of this colour. The source picture is kept.")), FBack);
    text->setObjectName(QStringLiteral("Explanation"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setCursor(Qt::ArrowCursor);
    text->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; color: #D5D5D5; }"));
    text->setFixedWidth(352);
    text->move(24, 60);
    // Measured in the style sheet's font, not the default one.
    text->ensurePolished();
    // A word-wrapped label's height depends on its width, so it is worked out for the fixed 352.
    // QRect's bottom() is the last row inside, hence the + 1 below: a label 34 high at 60 has
    // bottom 93, and the picker card starts at 93 + 1 + 14 = 108.
    text->setFixedHeight(text->heightForWidth(352));
    int y = text->geometry().bottom() + 1 + 14;

    auto* pickerCard = new RoundedRect(FBack, QStringLiteral("PickerCard"));
    pickerCard->setGeometry(24, y, 185, 171);
    pickerCard->SetFillColor(ToQColor(0xFF111827));
    pickerCard->cornerRadius = 15;
    pickerCard->setCursor(Qt::ArrowCursor);
    FColorPanel = new HsbColorPanel(pickerCard);
    FColorPanel->setGeometry(20, 7, 153, 161);
    connect(FColorPanel, &HsbColorPanel::Changed, this, [this](const QColor& c) {
        if (!FSyncing) SetCanvasColor(AlphaColor(c.rgba()));
    });
    const int cardTop = y;

    y += 6;
    for (int i = 0; i < 9; ++i) {
        auto* cell = new RoundedRect(FBack, QStringLiteral("Swatch%1").arg(i));
        // Three columns and three rows, 40 apart: cell 5 is in column 2, row 1, so it lies at x =
        // 233 + 80 = 313 and y + 40.
        cell->setGeometry(233 + 40 * (i % 3), y + 40 * (i / 3), 32, 32);
        cell->cornerRadius = 4;
        if (i == 0) {
            cell->setCursor(Qt::ArrowCursor);
            cell->SetStrokeWidth(2);
            FPreview = cell;
        } else {
            cell->setCursor(Qt::PointingHandCursor);
            cell->SetStrokeWidth(1);
            cell->SetFillColor(ToQColor(kPresets[size_t(i - 1)]));
            // Preset clicks arrive in eventFilter. The preview cell gets no filter, so clicking it
            // does nothing.
            cell->installEventFilter(this);
        }
        Cells[size_t(i)] = cell;
    }

    FHexEdit = new QLineEdit(FBack);
    FHexEdit->setObjectName(QStringLiteral("FHexEdit"));
    FHexEdit->setGeometry(233, y + 130, 112, 28);
    FHexEdit->setPlaceholderText(QStringLiteral("#RRGGBB"));
    connect(FHexEdit, &QLineEdit::textChanged, this, &CanvasColourDialog::CanvasHexChange);
    FPipette = CreatePipetteButton(FBack, 317, y + 130, 28, [this] { return Color; },
                                   [this](AlphaColor c) { SetCanvasColor(c); });
    // With a pipette at x = 317 the field must end before it: 233 + 78 = 311 leaves a gap of 6.
    // Without one it keeps the full 112.
    if (FPipette) FHexEdit->setFixedWidth(78);

    const int y2 = cardTop + 171 + 24;
    FCancelBtn = new QPushButton(Translate(QStringLiteral("Cancel")), FBack);
    FCancelBtn->setObjectName(QStringLiteral("FCancelBtn"));
    FCancelBtn->setGeometry(100, y2, 130, 34);
    FCancelBtn->setCursor(Qt::PointingHandCursor);
    // A focused auto-default button takes over as the default one; this keeps Clear in that role.
    FCancelBtn->setAutoDefault(false);
    FCancelBtn->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    connect(FCancelBtn, &QPushButton::clicked, this, [this] { done(kCancel); });
    FClearBtn = new QPushButton(Translate(QStringLiteral("Clear")), FBack);
    FClearBtn->setObjectName(QStringLiteral("ClearButton"));
    FClearBtn->setGeometry(246, y2, 130, 34);
    FClearBtn->setCursor(Qt::PointingHandCursor);
    FClearBtn->setDefault(true);
    FClearBtn->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    connect(FClearBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    FinishLayout(y2 + 58);

    const QColor line = ToQColor(ThemeTextColor(0xFFD5D5D5));
    for (RoundedRect* cell : Cells) cell->SetStrokeColor(line);
    if (FPipette) {
        FPipette->SetFillColor(Qt::transparent);
        FPipette->SetColors(line.rgba(), line.rgba());
    }
    QPalette pal = FHexEdit->palette();
    pal.setColor(QPalette::Text, ToQColor(ThemeTextColor(0xFFD5D5D5)));
    FHexEdit->setPalette(pal);
    // Comes last because SetCanvasColor writes to the panel, the preview and the hex field, which
    // must exist by then.
    SetCanvasColor(AdvCanvasColor);
}

void CanvasColourDialog::SetCanvasColor(AlphaColor c) {
    // Forces the alpha byte to FF, so 0x00123456 becomes 0xFF123456.
    Color = c | 0xFF000000u;
    // setText emits textChanged before it returns; without the flag CanvasHexChange would call
    // back into this method.
    FSyncing = true;
    FColorPanel->SetColor(ToQColor(Color));
    FPreview->SetFillColor(ToQColor(Color));
    if (!FHexEdit->hasFocus()) FHexEdit->setText(ColorToHex(Color));
    FSyncing = false;
}

void CanvasColourDialog::CanvasHexChange(const QString& text) {
    if (FSyncing) return;
    AlphaColor c = 0;
    // Text that does not parse, such as a half-typed value, leaves the last colour in place, and
    // so does a parsed value of 0.
    if (ParseHexColor(text, c) && c != 0) SetCanvasColor(c);
}

bool CanvasColourDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 1; i < 9; ++i) {
            // Cells starts out filled with null, so an event that arrives before the grid is built
            // matches no cell.
            if (watched == Cells[size_t(i)]) {
                SetCanvasColor(AlphaColor(Cells[size_t(i)]->FillColor().rgba()));
                return true;
            }
        }
    }
    return DialogCard::eventFilter(watched, event);
}

bool ShowCanvasColorWindow(QWidget* owner, const std::function<int(QDialog&)>& runModal, AlphaColor& c) {
    CanvasColourDialog form(owner);
    form.Build();
    const int result = runModal ? runModal(form) : form.exec();
    const bool ok = result == QDialog::Accepted;
    // The global value and the setting change together, and only here, so Cancel leaves both as
    // they were.
    if (ok) {
        AdvCanvasColor = form.Color;
        SetSetting(QStringLiteral("canvascolor"), ColorToHex(AdvCanvasColor));
    }
    c = AdvCanvasColor;
    return ok;
}

} // namespace tq
