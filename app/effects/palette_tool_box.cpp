/*
 * Lets the user choose a reference picture for effect 406 and draws that picture beside its colour
 * swatches. The picture, its path and the swatches live in the shared ColourChoices; the box keeps
 * no copy, so Refresh must run after they change. The button and a click on the drawing both lead
 * to ChooseReference, which loads the file, refreshes the box and then emits referenceLoaded.
 */
#include "app/effects/palette_tool_box.h"

#include "app/shell/prompts.h"
#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workflow/colour_choices.h"
#include "workflow/palette_box.h"
#include "workflow/run_state.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace tq {

PaletteToolBox::PaletteToolBox(QWidget* parent, ColourChoices& colours, const RunState& run, Prompts& prompts)
    : RoundedRect(parent, QStringLiteral("loadPaletteWindow")), colours_(colours), run_(run), prompts_(prompts) {
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF1E2A3C));
    setFixedSize(kPaletteBoxWidth, kPaletteBoxHeight);
    selectButton = new QPushButton(Translate(QStringLiteral("Reference image...")), this);
    selectButton->setObjectName(QStringLiteral("selectPaletteRefButton"));
    selectButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    selectButton->setGeometry(12, 12, 201, 40);
    area = new QWidget(this);
    area->setObjectName(QStringLiteral("paletteRefBox"));
    area->setGeometry(kPaletteAreaRect);
    area->setCursor(Qt::PointingHandCursor);
    // The area is a plain QWidget without a subclass, so its clicks and its painting are both
    // handled in this box's eventFilter.
    area->installEventFilter(this);
    area->hide();
    connect(selectButton, &QPushButton::clicked, this, &PaletteToolBox::ChooseReference);
    hide();
}

// Refresh runs for other effects too, so the height and drawing are already current when the box
// is next shown.
void PaletteToolBox::ShowFor(int effect) {
    setVisible(effect == 406);
    Refresh();
}

void PaletteToolBox::Refresh() {
    const bool loaded = bool(colours_.PaletteReference());
    setFixedHeight(PaletteBoxHeight(loaded));
    area->setVisible(loaded);
    // An area that was already visible gets no repaint from setVisible, so new swatches or a new
    // reference need this call.
    area->update();
}

void PaletteToolBox::ChooseReference() {
    if (run_.IsEffectRunning()) return;
    const QString filter = Translate(QStringLiteral("Image files")) +
                           QStringLiteral("|*.jpg;*.jpeg;*.png;*.bmp;*.webp|") + Translate(QStringLiteral("All files")) +
                           QStringLiteral("|*.*");
    // The dialog starts in the folder of the reference in use.
    const QString current = colours_.PaletteReferencePath();
    const QString path = prompts_.OpenFile(Translate(QStringLiteral("Select image file")), filter,
                                           current.isEmpty() ? QString() : QFileInfo(current).absolutePath());
    // A cancelled dialog gives an empty path: the reference stays and no message appears.
    if (path.isEmpty()) return;
    if (colours_.LoadPaletteReference(path)) {
        // The box takes its new height before listeners hear of the reference.
        Refresh();
        emit referenceLoaded();
    } else {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Failed to load image: ")) + QFileInfo(path).fileName());
    }
}

bool PaletteToolBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ChooseReference();
        return true;
    }
    if (watched == area && event->type() == QEvent::Paint) {
        const SharedPicture reference = colours_.PaletteReference();
        // Returning true ends the paint event here; without a reference the area draws nothing.
        if (!reference) return true;
        const std::vector<uint32_t>& swatches = colours_.Swatches();
        // The layout gets the swatch count, and the loop below uses each cell's index to look up
        // its swatch, so there must never be more cells than swatches.
        const PaletteAreaLayout l = LayOutPaletteArea(QRectF(area->rect()), reference->size(), int(swatches.size()));
        QPainter p(area);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath square;
        square.addRoundedRect(l.square, kPaletteCornerRadius, kPaletteCornerRadius);
        p.save();
        p.setClipPath(square);
        p.drawImage(l.square, *reference, QRectF(l.crop));
        // Drops the square's clip, so that the strip is clipped by its own rounded outline alone.
        p.restore();
        if (!l.cells.empty()) {
            QPainterPath strip;
            strip.addRoundedRect(l.strip, kPaletteCornerRadius, kPaletteCornerRadius);
            p.setClipPath(strip);
            // The mask removes the top byte and fromRgb gives an opaque colour: 0x80112233 is
            // painted as solid 0x112233.
            for (size_t i = 0; i < l.cells.size(); ++i)
                p.fillRect(l.cells[i], QColor::fromRgb(swatches[i] & 0xFFFFFFu));
        }
        return true;
    }
    return RoundedRect::eventFilter(watched, event);
}

} // namespace tq
