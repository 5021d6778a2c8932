/*
 * Blends a second picture over the base on a pool thread and shows the outcome in a box that can
 * be panned and zoomed. SetImages must come first: it restores the remembered mode and amount and
 * requests the first blend. Mode changes request a blend at once, slider moves only after a pause.
 * Each request carries a generation number, and Finished accepts the newest one alone. Apply
 * reuses the finished blend if it matches the current settings and otherwise makes one on the
 * spot. After Apply or Cancel stopped_ stays set and later requests are ignored.
 */
#include "app/panels/combine_panel.h"
#include "app/panels/panel_widgets.h"

#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/kept_pictures.h"
#include "gfx/rounding.h"
#include "workflow/panel_choices.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace tq {

namespace {

QString PercentText(double amount) { return QStringLiteral("%1%").arg(RoundI(amount * 100)); }

} // namespace

CombinePanel::CombinePanel(QWidget* parent, PanelChoices& choices) : QWidget(parent), choices_(choices) {
    setObjectName(QStringLiteral("combinePanel"));
    resize(1200, 816);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    setFocusPolicy(Qt::StrongFocus);
    MakePanelCaption(this, Translate(QStringLiteral("Combine images")), QRect(31, 16, 600, 28), 18);
    previewBox = new QWidget(this);
    previewBox->setObjectName(QStringLiteral("combinePreview"));
    previewBox->setGeometry(31, 56, 1138, 600);
    previewBox->setCursor(Qt::SizeAllCursor);
    previewBox->installEventFilter(this);
    MakePanelCaption(this, Translate(QStringLiteral("Blend amount")), QRect(31, 676, 200, 22), 14);
    amountSlider = new QSlider(Qt::Horizontal, this);
    amountSlider->setObjectName(QStringLiteral("combineAmountSlider"));
    amountSlider->setGeometry(31, 704, 400, 24);
    amountSlider->setRange(0, 100);
    amountSlider->setValue(50);
    amountLabel = MakePanelCaption(this, QStringLiteral("50%"), QRect(445, 704, 60, 24), 14);
    MakePanelCaption(this, Translate(QStringLiteral("Blend mode")), QRect(560, 676, 200, 22), 14);
    modeBox = new QComboBox(this);
    modeBox->setObjectName(QStringLiteral("combineModeBox"));
    modeBox->setGeometry(560, 702, 220, 30);
    applyButton = MakePanelButton(this, "applyCombineButton", Translate(QStringLiteral("Apply")), QRect(1019, 750, 150, 40),
                             "primarybuttonstyle");
    cancelButton = MakePanelButton(this, "cancelCombineButton", Translate(QStringLiteral("Cancel")),
                              QRect(869, 750, 130, 40), "ghostbuttonstyle");
    amountTimer = new QTimer(this);
    amountTimer->setObjectName(QStringLiteral("combineAmountTimer"));
    // Each slider move restarts the single shot, so a drag leads to one blend 250 ms after it
    // rests and not to one per step.
    amountTimer->setSingleShot(true);
    amountTimer->setInterval(250);
    FitTextsWhenShown(this);
    connect(amountSlider, &QSlider::valueChanged, this, [this](int v) {
        // The label follows the slider at once, while amount_ keeps its old value until
        // CommitAmount runs.
        amountLabel->setText(QStringLiteral("%1%").arg(v));
        if (!stopped_) amountTimer->start();
    });
    connect(amountTimer, &QTimer::timeout, this, [this] {
        CommitAmount();
        RequestBlend();
    });
    connect(modeBox, &QComboBox::currentIndexChanged, this, &CombinePanel::ModeChanged);
    connect(applyButton, &QPushButton::clicked, this, &CombinePanel::Apply);
    connect(cancelButton, &QPushButton::clicked, this, &CombinePanel::Cancel);
}

// The flag is shared with the pool task, so the task can still read it after the panel's members
// are gone.
CombinePanel::~CombinePanel() {
    // A blend still running stops early; its result finds no panel.
    stop_->store(true);
}

void CombinePanel::SetImages(const SharedPicture& base, const SharedPicture& blend) {
    base_ = base;
    blend_ = blend;
    // A remembered amount outside 0 to 1 is pulled to the nearer end: 1.4 becomes 1.0 and the
    // slider stands at 100.
    amount_ = std::clamp(choices_.combineAmount, 0.0, 1.0);
    {
        // Without the blocker, setting the slider would start amountTimer and bring a second,
        // needless blend.
        const QSignalBlocker quiet(amountSlider);
        amountSlider->setValue(RoundI(amount_ * 100));
    }
    amountLabel->setText(PercentText(amount_));
    {
        // Filling an empty combo box selects its first entry by itself. Unblocked, that would
        // reach ModeChanged(0) and overwrite choices_.combineMode before it is read below.
        const QSignalBlocker quiet(modeBox);
        modeBox->clear();
        for (const char* mode : {"Normal", "Multiply", "Darken", "Lighten"})
            modeBox->addItem(Translate(QString::fromLatin1(mode)));
        const int index = choices_.combineMode;
        // A remembered index that no longer fits the list falls back to 0, Normal.
        modeBox->setCurrentIndex(index >= 0 && index < modeBox->count() ? index : 0);
    }
    // Called by hand because the signal was blocked; this starts the first blend.
    ModeChanged(modeBox->currentIndex());
    // The blend centred at 1:1 (its size is the union of both placed pictures).
    if (base_ && blend_)
        view_.Centre(QSizeF(previewBox->size()),
                     PlanCombine(base_->size(), KeptRectFor(base_), blend_->size(), KeptRectFor(blend_)).size);
    previewBox->update();
}

// The list order must match the CombineMode values, since the index is cast straight to the enum.
// An empty box (index -1) counts as Normal.
CombineMode CombinePanel::Mode() const {
    const int i = modeBox->currentIndex();
    return i >= 0 && i < kCombineModeCount ? CombineMode(i) : CombineMode::Normal;
}

double CombinePanel::Amount() const { return amount_; }

void CombinePanel::ModeChanged(int index) {
    // An emptied box reports -1, which must not replace the remembered mode.
    if (index >= 0) choices_.combineMode = index;
    RequestBlend();
}

// The one place where the slider becomes the amount: 35 gives 0.35. Stopping the timer keeps a
// pending timeout from committing the same value again.
void CombinePanel::CommitAmount() {
    amountTimer->stop();
    amount_ = amountSlider->value() / 100.0;
    choices_.combineAmount = amount_;
    amountLabel->setText(PercentText(amount_));
}

bool CombinePanel::BlendIsCurrent() const {
    // The exact comparison of doubles holds because previewAmount_ is a copy of the amount_ the
    // blend was requested with.
    return preview_.picture && previewMode_ == Mode() && previewAmount_ == amount_;
}

void CombinePanel::RequestBlend() {
    if (stopped_ || !base_ || !blend_) return;
    // Raising the number makes all earlier requests stale. They are not interrupted; Finished
    // throws their results away.
    const int generation = ++generation_;
    ++pending_;
    const CombineMode mode = Mode();
    const double amount = amount_;
    // The task works on local copies taken here, so it never reads the panel's members from the
    // pool thread.
    const SharedPicture base = base_, blend = blend_;
    const std::shared_ptr<std::atomic<bool>> stop = stop_;
    const QPointer<CombinePanel> panel(this);
    QThreadPool::globalInstance()->start([=] {
        CombineResult result = CombinePictures(base, blend, mode, amount, stop.get());
        // Queued to the application object, the landing runs on the main thread, where the panel
        // is also destroyed, so the panel cannot vanish between the check and the call.
        QMetaObject::invokeMethod(
            qApp,
            [panel, generation, result = std::move(result), mode, amount]() mutable {
                if (panel) panel->Finished(generation, std::move(result), mode, amount);
            },
            Qt::QueuedConnection);
    });
}

void CombinePanel::Finished(int generation, CombineResult result, CombineMode mode, double amount) {
    // Counted down before the stale check, so that overtaken blends also leave the pending count.
    --pending_;
    // Overtaken by a newer request: dropped.
    if (generation != generation_ || stopped_) return;
    preview_ = std::move(result);
    // Stored with the picture, because the mode box or amount may have moved on by the time it
    // lands; BlendIsCurrent compares these two.
    previewMode_ = mode;
    previewAmount_ = amount;
    previewBox->update();
}

// Until the first blend lands, or if it brought no picture, the base stands in, so the box is
// empty only without a base.
SharedPicture CombinePanel::Shown() const {
    if (showingBase_ || !preview_.picture) return base_;
    return preview_.picture;
}

void CombinePanel::Apply() {
    if (stopped_) return;
    // Takes in a slider move whose 250 ms have not passed. Moving from 50 to 70 and applying at
    // once must give 0.70, not the 0.50 of the last preview.
    CommitAmount();
    if (!base_ || !blend_) return;
    CombineResult result = preview_;
    // This blend runs on the calling thread and is passed no stop flag, so the panel waits until
    // it is done.
    if (!BlendIsCurrent()) result = CombinePictures(base_, blend_, Mode(), amount_);
    // Set before the callbacks, so a second click or key during them does nothing, and a pool
    // result landing later is dropped.
    stopped_ = true;
    stop_->store(true);
    // A result without a picture is still handed on if it names a problem, so that the receiver
    // can report it.
    if ((result.picture || !result.problem.isEmpty()) && OnApply) OnApply(result, Mode(), amount_);
    if (OnClose) OnClose();
}

// The timer is stopped without committing, so a slider move from the last 250 ms is not
// remembered; amounts and modes committed earlier stay in choices_.
void CombinePanel::Cancel() {
    if (stopped_) return;
    stopped_ = true;
    stop_->store(true);
    amountTimer->stop();
    if (OnClose) OnClose();
}

bool CombinePanel::PanelKeyDown(int qtKey) {
    return ApplyOrCancelKey(qtKey, focusWidget() == cancelButton, [this] { Apply(); }, [this] { Cancel(); });
}

void CombinePanel::paintEvent(QPaintEvent*) { PaintPanelPlate(this); }

// The preview box is a plain QWidget, so its painting and mouse handling live here. Returning true
// keeps the event from the box's own handlers.
bool CombinePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != previewBox) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(previewBox);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(previewBox->rect()), 15, 15);
            p.setClipPath(clip);
            p.fillRect(previewBox->rect(),
                       IsLightTheme() ? ToQColor(DarkenColor(0xFFF7FAFDu)) : QColor(0x2A, 0x2A, 0x2A));
            if (const SharedPicture shown = Shown()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                // The pan is the picture's top left corner in box units, and the zoom scales its
                // size: 800x600 at zoom 0.5 covers 400x300 from there.
                p.drawImage(QRectF(view_.pan, QSizeF(shown->width() * view_.zoom, shown->height() * view_.zoom)),
                            *shown);
            }
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                panning_ = true;
                lastMouse_ = m->position();
            }
            // The left button both pans and shows the base; the right button only shows the base.
            if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton) {
                showingBase_ = true;
                previewBox->update();
            }
            return true;
        }
        case QEvent::MouseMove:
            if (panning_) {
                auto* m = static_cast<QMouseEvent*>(event);
                // Adds just the distance since the last event, so lastMouse_ has to move along
                // each time.
                view_.pan += m->position() - lastMouse_;
                lastMouse_ = m->position();
                previewBox->update();
            }
            return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) panning_ = false;
            if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton) {
                showingBase_ = false;
                previewBox->update();
            }
            return true;
        }
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(event);
            view_.Wheel(w->angleDelta().y() > 0, w->position());
            previewBox->update();
            event->accept();
            return true;
        }
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
