/*
 * Lets the user pick a look and watch it graded on a thumbnail. Initialize, a row change or a load
 * from disk sets the label and starts a shared timer; StartPreview then hands copies to a pool
 * task, whose image comes back to the GUI thread in Finished. A rising generation number decides
 * which image is still wanted. list_ holds the real selection and the widget mirrors it row for
 * row. Cancel, or an Apply with a usable table, sets stopped_, after which row changes, loads and
 * previews are ignored.
 */
#include "app/panels/lut_panel.h"
#include "app/panels/panel_widgets.h"

#include "app/shell/prompts.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace tq {

// The thumbnail is made once and reused by each preview. When it is null, looks can still be
// listed and applied; StartPreview merely leaves the preview empty.
LutPanel::LutPanel(QWidget* parent, Prompts& prompts, const SharedPicture& source)
    : QWidget(parent), prompts_(prompts), thumb_(LutThumbnail(source)) {
    setObjectName(QStringLiteral("lutPanel"));
    resize(990, 690);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    MakePanelCaption(this, Translate(QStringLiteral("Select LUT")), QRect(30, 16, 500, 28), 18);
    MakePanelCaption(this, Translate(QStringLiteral("Embedded LUTs:")), QRect(30, 56, 360, 22), 14);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("lutList"));
    list->setGeometry(30, 84, 360, 510);
    list->setStyleSheet(QStringLiteral("QListWidget { background: #1E2A3C; color: #FFFFFF; border-radius: 8px; }"
                                       "QListWidget::item { height: 30px; padding-left: 8px; }"
                                       "QListWidget::item:selected { background: #3B82F6; }"));
    loadButton = MakePanelButton(this, "loadLutButton", Translate(QStringLiteral("Load from disk...")),
                            QRect(30, 608, 220, 36), "ghostbuttonstyle");
    MakePanelCaption(this, Translate(QStringLiteral("Preview:")), QRect(400, 56, 300, 22), 14);
    previewBox = new QWidget(this);
    previewBox->setObjectName(QStringLiteral("lutPreview"));
    previewBox->setGeometry(400, 84, 564, 510);
    previewBox->installEventFilter(this);
    currentLabel = MakePanelCaption(this, QString(), QRect(400, 600, 564, 22), 14);
    currentLabel->setObjectName(QStringLiteral("currentLutLabel"));
    currentLabel->setAlignment(Qt::AlignCenter);
    currentLabel->setStyleSheet(QStringLiteral("color: #9AB0CC; font-size: 14px;"));
    cancelButton = MakePanelButton(this, "cancelLutButton", Translate(QStringLiteral("Cancel")), QRect(674, 632, 130, 40),
                              "ghostbuttonstyle");
    applyButton = MakePanelButton(this, "applyLutButton", Translate(QStringLiteral("Select")), QRect(814, 632, 150, 40),
                             "primarybuttonstyle");
    // The left edge is 956, so the 26-pixel button ends at 982, leaving 8 pixels to the right
    // edge, the same as above it.
    closeButton = MakePanelButton(this, "closeLutButton", QStringLiteral("\u00D7"), QRect(990 - 34, 8, 26, 26), nullptr);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                              "font-size: 20px; border-radius: 6px; padding: 0; }"
                                              "QPushButton:hover { background: #FF0000; color: #FFFFFF; }"));
    previewTimer = new QTimer(this);
    previewTimer->setObjectName(QStringLiteral("lutPreviewTimer"));
    // Calling start() on a running timer begins the wait anew: stepping through ten rows 50 ms
    // apart yields one preview, not ten.
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(300);
    FitTextsWhenShown(this);
    connect(previewTimer, &QTimer::timeout, this, &LutPanel::StartPreview);
    connect(list, &QListWidget::currentRowChanged, this, &LutPanel::RowChanged);
    connect(loadButton, &QPushButton::clicked, this, &LutPanel::LoadFromDisk);
    connect(applyButton, &QPushButton::clicked, this, &LutPanel::Apply);
    connect(cancelButton, &QPushButton::clicked, this, &LutPanel::Cancel);
    connect(closeButton, &QPushButton::clicked, this, &LutPanel::Cancel);
}

void LutPanel::FillList() {
    // Clearing the widget and setting its row both emit currentRowChanged. Without this flag
    // RowChanged would pass those passing rows to list_.Select and could lose the selection that
    // is about to be restored.
    filling_ = true;
    list->clear();
    for (const LutItem& item : list_.Items()) list->addItem(item.name);
    // Rows are added in the order of Items(), so a row number is also an index into list_. Sorting
    // or filtering the widget alone would break RowChanged.
    list->setCurrentRow(list_.Selected());
    filling_ = false;
}

void LutPanel::Initialize(const QString& name, const QByteArray& data, const QString& filePath) {
    list_.Initialize(name, data, filePath);
    FillList();
    // RowChanged was muted during the fill, so the label and the timer have to be handled here;
    // LoadFromDisk does the same.
    currentLabel->setText(list_.Current().name);
    previewTimer->start();
}

void LutPanel::RowChanged(int row) {
    // The flags are tested before Select, which changes list_; a row that Select refuses leaves
    // the label and preview as they were.
    if (filling_ || stopped_ || !list_.Select(row)) return;
    currentLabel->setText(list_.Current().name);
    previewTimer->start();
}

void LutPanel::StartPreview() {
    // A direct call may come while the timer is still waiting; stopping it avoids a second run for
    // the same choice.
    previewTimer->stop();
    if (stopped_) return;
    const CubeLut lut = list_.CurrentTable();
    if (!thumb_ || lut.size == 0) {
        ++generation_;  // whatever is still running is stale
        preview_ = QImage();
        previewBox->update();
        return;
    }
    // If tasks 5 and 6 are both running, generation_ is 6, so the image of task 5 is dropped
    // whichever finishes first. The old preview stays visible until the new one arrives.
    const int generation = ++generation_;
    ++pending_;
    // The task works on its own handle to the thumbnail and its own table, so the pool thread
    // reads no member of the panel, which may change or be destroyed meanwhile.
    const SharedPicture thumb = thumb_;
    const QPointer<LutPanel> panel(this);
    QThreadPool::globalInstance()->start([=] {
        QImage image = LutPreview(thumb, lut);
        QMetaObject::invokeMethod(
            qApp,
            [panel, generation, image = std::move(image)]() mutable {
                // Tested on the GUI thread, where the panel lives, so it cannot vanish between the
                // test and the call. Posting to qApp rather than to the panel keeps the pool
                // thread from touching it.
                if (panel) panel->Finished(generation, std::move(image));
            },
            Qt::QueuedConnection);
    });
}

void LutPanel::Finished(int generation, QImage image) {
    // Counted down before the staleness test, because dropped images were counted too. Both
    // changes to pending_ happen on the GUI thread and need no lock.
    --pending_;
    if (generation != generation_ || stopped_) return;  // overtaken
    preview_ = std::move(image);
    previewBox->update();
}

void LutPanel::LoadFromDisk() {
    if (stopped_) return;
    const QString filter = Translate(QStringLiteral("LUT files")) + QStringLiteral(" (*.cube;*.zip)|*.cube;*.zip|") +
                           Translate(QStringLiteral("All files")) + QStringLiteral(" (*.*)|*.*");
    const QStringList chosen = prompts_.OpenFiles(Translate(QStringLiteral("Select LUT File (.cube)")), filter);
    if (chosen.isEmpty()) return;
    QStringList problems;
    // One choice can both add looks and report problems, so the two results are handled
    // independently: good files are listed even when others fail.
    const int added = list_.AddFiles(chosen, problems);
    if (added > 0) {
        FillList();
        currentLabel->setText(list_.Current().name);
        previewTimer->start();
    }
    if (!problems.isEmpty())
        prompts_.ShowPlainMessage(Translate(QStringLiteral("These LUTs cannot be used:")) + QLatin1Char('\n') +
                                  problems.join(QLatin1Char('\n')));
}

void LutPanel::Apply() {
    if (stopped_) return;
    // The table is checked before stopped_ is set, so a refused look leaves the panel fully
    // working.
    const CubeLut lut = list_.CurrentTable();
    if (lut.size == 0) {
        // The window keeps its LUT; the panel stays for another choice.
        prompts_.ShowPlainMessage(Translate(QStringLiteral("These LUTs cannot be used:")) + QLatin1Char('\n') +
                                  lut.problem);
        return;
    }
    // Set before the callbacks run, so a second click or key press arriving during them cannot
    // apply or close twice.
    stopped_ = true;
    previewTimer->stop();
    const LutSelection& c = list_.Current();
    if (OnLutApplied) OnLutApplied(c.name, c.data, c.path);
    if (OnClose) OnClose();
}

// Also serves the close button. No look is handed on, and a preview task still running finishes
// but its image is discarded.
void LutPanel::Cancel() {
    if (stopped_) return;
    stopped_ = true;
    previewTimer->stop();
    if (OnClose) OnClose();
}

bool LutPanel::PanelKeyDown(int qtKey) {
    return ApplyOrCancelKey(qtKey, focusWidget() == cancelButton, [this] { Apply(); }, [this] { Cancel(); });
}

void LutPanel::paintEvent(QPaintEvent*) { PaintPanelPlate(this); }

// Paints the plain previewBox widget and handles its right button from outside, which spares a
// subclass. Returning true keeps the event from the widget's own handlers.
bool LutPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != previewBox) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(previewBox);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(IsLightTheme() ? ToQColor(MapThemeColor(0xFF1E2A3Cu, true)) : QColor(0x1E, 0x2A, 0x3C));
            p.drawRoundedRect(QRectF(previewBox->rect()), 8, 8);
            QImage shown = showingSource_ && thumb_ ? *thumb_ : preview_;
            if (shown.isNull() || shown.width() < 1 || shown.height() < 1) {
                p.fillRect(previewBox->rect().adjusted(4, 4, -4, -4), QColor(0x26, 0x30, 0x45));
                return true;
            }
            const QSizeF box(previewBox->size());
            // The smaller ratio fits the whole image, enlarging small ones too. In the 564 by 510
            // box a 300 by 200 image gets min(1.88, 2.55) = 1.88, becomes 564 by 376 and starts 67
            // pixels down.
            const double s = std::min(box.width() / shown.width(), box.height() / shown.height());
            const QSizeF size(shown.width() * s, shown.height() * s);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size),
                        shown);
            return true;
        }
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                showingSource_ = true;
                previewBox->update();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                // Qt sends the release to the widget that took the press, so letting go outside
                // the box still ends the ungraded view.
                showingSource_ = false;
                previewBox->update();
                return true;
            }
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
