/*
 * Shows brush tips while they are being prepared, with the preparation running inside the call to
 * Run. Run gives RunBrushOptimizer three hooks: one draws the current stamp, one tells whether to
 * skip the display, and one serves events, which lets a click on Skip or the Esc key through
 * before Run returns. The finished stamps go to the completion callback, and OnClose follows.
 */
#include "app/brushes/brush_optimizer_panel.h"

#include "app/shell/rounded_rect.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/translation.h"
#include "workflow/run_state.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tq {

namespace {

QLabel* MakeLine(QWidget* parent, const char* name, const QString& text, QRect geometry, int size) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #D5D5D5; font-family: Inter; font-size: %1px;").arg(size));
    return l;
}

} // namespace

BrushOptimizerPanel::BrushOptimizerPanel(QWidget* parent, RunState& run) : QWidget(parent), run_(run) {
    setObjectName(QStringLiteral("brushOptimizerPanel"));
    resize(kWidth, kHeight);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    titleLabel =
        MakeLine(this, "brushOptimizerTitle", Translate(QStringLiteral("Optimizing brushes")), QRect(44, 22, 512, 17), 14);
    cell = new RoundedRect(this, QStringLiteral("brushOptimizerCell"));
    cell->setGeometry(44, 56, 512, 256);
    cell->SetFillColor(QColor(0x2A, 0x36, 0x48));
    cell->cornerRadius = 8;
    cell->setProperty(kThemeSkipProperty, true);
    image = new QWidget(cell);
    image->setObjectName(QStringLiteral("brushOptimizerImage"));
    // The cell's 512 x 256 less 8 on each side leaves 496 x 240, the size of the preview, which is
    // drawn unscaled.
    image->setGeometry(cell->rect().adjusted(8, 8, -8, -8));
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->installEventFilter(this);
    preview_ = QImage(kOptimizerPreviewWidth, kOptimizerPreviewHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so a paint before the first stamp needs this fill.
    preview_.fill(Qt::transparent);
    infoLabel = MakeLine(this, "brushOptimizerInfo", QString(), QRect(44, 324, 512, 17), 13);
    skipButton = new QPushButton(Translate(QStringLiteral("Skip")), this);
    skipButton->setObjectName(QStringLiteral("brushOptimizerSkip"));
    skipButton->setGeometry(436, 356, 120, 47);
    skipButton->setCursor(Qt::PointingHandCursor);
    skipButton->setProperty(kStyleLookupProperty, QStringLiteral("ghostbuttonstyle"));
    connect(skipButton, &QPushButton::clicked, this, &BrushOptimizerPanel::Skip);
    FitTextsWhenShown(this);
}

void BrushOptimizerPanel::paintEvent(QPaintEvent*) { PaintPanelPlate(this); }

bool BrushOptimizerPanel::eventFilter(QObject* watched, QEvent* event) {
    // The preview at its own size, no scaling.
    if (watched == image && event->type() == QEvent::Paint) {
        QPainter p(image);
        p.drawImage(QPoint(0, 0), preview_);
        // Handled here, so the widget's own paint handler does not run afterwards.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool BrushOptimizerPanel::PanelKeyDown(int qtKey) {
    if (qtKey != Qt::Key_Escape) return false;
    Skip();
    return true;
}

void BrushOptimizerPanel::ShowStamp(const OPBrush& stamp, int index, int count) {
    ++framesShown_;
    preview_ = StampPreview(stamp);
    // repaint draws at once; update would wait for the next time events are served, and frames
    // could be lost in between.
    image->repaint();
    infoLabel->setText(OptimizerInfoText(index, count, StampFillPercent(stamp)));
}

void BrushOptimizerPanel::Run(const std::vector<BrushMask>& masks,
                              const std::function<void(const OPBrushList&)>& completion) {
    cell->SetFillColor(QColor(0x2A, 0x36, 0x48));
    skipButton->setFocus();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A close of the window meanwhile waits for the run and skips the display.
    run_.BeginBackgroundWorker();
    OPBrushList stamps;
    BrushOptimizerHooks hooks;
    // skip_ stays set once it is true, so a single click, Esc or a close request holds for all
    // remaining tips.
    hooks.skip = [this] {
        if (run_.closeRequested) skip_ = true;
        return skip_;
    };
    hooks.show = [this](const OPBrush& stamp, int index, int count) { ShowStamp(stamp, index, count); };
    hooks.serveEvents = [] { QCoreApplication::processEvents(); };
    try {
        stamps = RunBrushOptimizer(masks, hooks);
    } catch (...) {
        // Undoes the cursor and the worker mark before the exception goes on to the caller;
        // neither completion nor OnClose is called then.
        QApplication::restoreOverrideCursor();
        run_.EndBackgroundWorker();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The worker is ended last, so a window close that waits for it also waits until the stamps
    // are handed over. As run_ is still used after OnClose, that callback must not delete the
    // panel on the spot.
    if (completion) completion(stamps);
    if (OnClose) OnClose();
    run_.EndBackgroundWorker();
}

} // namespace tq
