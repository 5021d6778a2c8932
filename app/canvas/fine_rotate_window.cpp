// The fine-rotation window's controls and how the box and the track follow each other.
#include "app/canvas/fine_rotate_window.h"

#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "core/translation.h"
#include "workspace/fine_rotation_rules.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Makes a button with translated text. `text` is read as Latin-1, so other characters must be set
// afterwards; a null `style` leaves the style property unset.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QRect geometry, const char* style) {
    auto* b = new QPushButton(Translate(QString::fromLatin1(text)), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    if (style) b->setProperty(kStyleLookupProperty, QString::fromLatin1(style));
    return b;
}

// The transparent area over the track that takes the pointer for it.
class TrackHitArea : public QWidget {
public:
    // The window is both the parent and the target of the calls, so FWindow stays valid for the
    // life of this widget.
    TrackHitArea(FineRotateWindow* window, QWidget* parent) : QWidget(parent), FWindow(window) {
        setObjectName(QStringLiteral("FineRotateTrackHitArea"));
        setCursor(Qt::PointingHandCursor);
        // A move without the button (its release was missed) ends the drag.
        setMouseTracking(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The local x gives the place on the track; the screen x measures travel for the click
        // test and the fine mode.
        if (e->button() == Qt::LeftButton) FWindow->FineRotateTrackMouseDown(e->position().x(), e->globalPosition().x());
        // Accepted for every button: an ignored press would go on to the window, which would start
        // to move itself.
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (FWindow->TrackDragging())
            FWindow->FineRotateTrackMouseMove(e->position().x(), e->globalPosition().x(),
                                              e->buttons().testFlag(Qt::LeftButton),
                                              e->modifiers().testFlag(Qt::ShiftModifier));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && FWindow->TrackDragging())
            FWindow->FineRotateTrackMouseUp(e->position().x(), e->globalPosition().x());
        e->accept();
    }

private:
    FineRotateWindow* FWindow;
};

} // namespace

FineRotateWindow::FineRotateWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FineRotateWindow"));
    setFixedSize(380, 248);
    // paintEvent reads the fill from this property, so it can be changed from outside without a
    // new member.
    setProperty("fillColor", QColor::fromRgba(0xFF2D3B51));
    setCursor(Qt::SizeAllCursor);
    auto* title = new QLabel(Translate(QStringLiteral("Rotation")), this);
    title->setObjectName(QStringLiteral("FineRotateTitle"));
    title->setGeometry(24, 12, 200, 24);
    auto* angle = new QLabel(Translate(QStringLiteral("Angle (degrees)")), this);
    angle->setObjectName(QStringLiteral("FineRotateAngleLabel"));
    angle->setGeometry(24, 44, 200, 22);
    for (QLabel* l : {title, angle}) l->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    FineRotateCloseBtn = MakeButton(this, "FineRotateCloseBtn", "\u00D7", QRect(344, 8, 26, 26), nullptr);
    // The multiplication sign in a UTF-8 literal is more than one byte, which MakeButton would
    // read as separate Latin-1 characters, so the text is set again from a UTF-16 literal.
    FineRotateCloseBtn->setText(QStringLiteral("\u00D7"));
    FineRotateCloseBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                                     "font-size: 20px; padding: 0; } QPushButton:hover { background: #FF0000; }"));
    FineRotateAngleBox = new QDoubleSpinBox(this);
    FineRotateAngleBox->setObjectName(QStringLiteral("FineRotateAngleBox"));
    FineRotateAngleBox->setGeometry(256, 42, 100, 26);
    FineRotateAngleBox->setRange(-180, 180);
    FineRotateAngleBox->setDecimals(2);
    FineRotateAngleBox->setSingleStep(0.1);
    FineRotateTrack = new QSlider(Qt::Horizontal, this);
    FineRotateTrack->setObjectName(QStringLiteral("FineRotateTrack"));
    FineRotateTrack->setGeometry(24, 78, 332, 24);
    // The track counts tenths of a degree: 123 stands for 12.3 in the angle box.
    FineRotateTrack->setRange(kFineRotTrackMin, kFineRotTrackMax);
    FineRotateTrack->setSingleStep(1);
    FineRotateTrack->setPageStep(1);
    // The track shows the value; its hit area on top takes the pointer.
    FineRotateTrack->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the track and given its geometry, so it lies above it.
    FineRotateTrackHitArea = new TrackHitArea(this, this);
    FineRotateTrackHitArea->setGeometry(FineRotateTrack->geometry());
    auto* hint = new QLabel(Translate(QStringLiteral("Drag the handle around the circle")), this);
    hint->setObjectName(QStringLiteral("FineRotateDragHint"));
    hint->setGeometry(24, 106, 332, 20);
    hint->setStyleSheet(QStringLiteral("color: #B5B5B5; font-size: 12px;"));
    FineRotateAutoCropCheck = new QCheckBox(Translate(QStringLiteral("Auto-crop")), this);
    FineRotateAutoCropCheck->setObjectName(QStringLiteral("FineRotateAutoCropCheck"));
    FineRotateAutoCropCheck->setGeometry(24, 134, 160, 22);
    FineRotateLeftButton = MakeButton(this, "FineRotateLeftButton", "", QRect(256, 130, 44, 30), "mybuttonstyle");
    FineRotateLeftButton->setToolTip(Translate(QStringLiteral("Rotate left")));
    FineRotateRightButton = MakeButton(this, "FineRotateRightButton", "", QRect(312, 130, 44, 30), "mybuttonstyle");
    FineRotateRightButton->setToolTip(Translate(QStringLiteral("Rotate right")));
    // The turn icon, mirrored for the left turn.
    FineRotateLeftButton->setProperty("iconMirrored", true);
    for (QPushButton* b : {FineRotateLeftButton, FineRotateRightButton})
        SetTintedIcon(b, QStringLiteral("rotate"), ThemeTextColor(0xFFD5D5D5), 18);
    FineRotateAutoButton = MakeButton(this, "FineRotateAutoButton", "Auto", QRect(24, 190, 100, 36), "mybuttonstyle");
    FineRotateCancelButton =
        MakeButton(this, "FineRotateCancelButton", "Cancel", QRect(140, 190, 100, 36), "mybuttonstyle");
    FineRotateApplyButton =
        MakeButton(this, "FineRotateApplyButton", "Apply", QRect(256, 190, 100, 36), "primarybuttonstyle");

    connect(FineRotateTrack, &QSlider::valueChanged, this, [this] { FineRotateTrackTracking(); });
    // The box leads here and the track follows, rounded to a tenth: 12.34 gives 123. FSyncing
    // makes the track's own valueChanged return early, so BoxChanged runs without TrackChanged and
    // the box keeps its second decimal. While the window is hidden, neither the track nor the
    // callback follows a change of the box.
    connect(FineRotateAngleBox, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (FSyncing || !isVisible()) return;
        FSyncing = true;
        FineRotateTrack->setValue(int(std::nearbyint(value * 10)));
        FSyncing = false;
        if (BoxChanged) BoxChanged();
    });
    connect(FineRotateAutoCropCheck, &QCheckBox::toggled, this, [this] {
        if (FSyncing || !isVisible()) return;
        if (AutoCropChanged) AutoCropChanged();
    });
}

// Brings track and box into line and reports the change. It runs both from the slider's
// valueChanged and straight from the pointer handlers, so TrackChanged can also come when the
// value is the same as before.
void FineRotateWindow::FineRotateTrackTracking() {
    if (FSyncing || !isVisible()) return;
    FSyncing = true;
    // During a drag the pointer decides: whatever value the slider holds is replaced by the one
    // computed from the stored pointer position. FSyncing is already set, so this setValue does
    // not call back into here.
    if (FFineRotTrackDragging) {
        const int atPointer = FineRotTrackValueAtPointer();
        if (atPointer != FineRotateTrack->value()) FineRotateTrack->setValue(atPointer);
    }
    FineRotateAngleBox->setValue(FineRotateTrack->value() / 10.0);
    FSyncing = false;
    if (TrackChanged) TrackChanged();
}

// Normal mode takes the value from the place under the pointer; fine mode works from the start
// value and the travel on the screen since then.
int FineRotateWindow::FineRotTrackValueAtPointer() const {
    if (FFineRotFineMode) return FineRotTrackValueFine(FFineRotTrackStartValue, FFineRotTrackStartX, FFineRotTrackScreenX);
    return FineRotTrackValueAt(FFineRotTrackLocalX, FineRotateTrackHitArea->width(), FineRotateTrack->height());
}

// Only records the start. The thumb does not move yet, because the release may turn out to be a
// click that steps from this value.
void FineRotateWindow::FineRotateTrackMouseDown(double x, double screenX) {
    FFineRotTrackDragging = true;
    FFineRotFineMode = false;
    FFineRotTrackLocalX = x;
    FFineRotTrackStartX = FFineRotTrackScreenX = screenX;
    FFineRotTrackStartValue = FineRotateTrack->value();
}

void FineRotateWindow::FineRotateTrackMouseMove(double x, double screenX, bool leftHeld, bool shift) {
    if (!FFineRotTrackDragging) return;
    // The button was let go elsewhere: the drag ends with the last value, and this position is not
    // applied.
    if (!leftHeld) {
        FFineRotTrackDragging = false;
        if (TrackPointerEnded) TrackPointerEnded();
        return;
    }
    FFineRotTrackScreenX = screenX;
    // Shift pressed during a drag starts the fine mode from the current value and position, so
    // travel counts from zero here. Letting go of Shift does not end the mode; the next press
    // does.
    if (shift && !FFineRotFineMode) {
        FFineRotFineMode = true;
        FFineRotTrackStartX = screenX;
        FFineRotTrackStartValue = FineRotateTrack->value();
    }
    FFineRotTrackLocalX = x;
    FineRotateTrackTracking();
}

void FineRotateWindow::FineRotateTrackMouseUp(double x, double screenX) {
    if (!FFineRotTrackDragging) return;
    FFineRotTrackScreenX = screenX;
    FFineRotTrackLocalX = x;
    // Less than 3 units of travel without Shift is a click: one tenth toward the click
    // from where the thumb was at the press (a jitter meanwhile does not count).
    const bool click = !FFineRotFineMode && std::abs(screenX - FFineRotTrackStartX) < 3;
    // Must run while FFineRotTrackDragging is still true; otherwise the release position would not
    // be taken into the value.
    if (!click) FineRotateTrackTracking();
    // Must be cleared before the click's setValue: its valueChanged runs FineRotateTrackTracking,
    // which during a drag would replace the step with the value under the pointer.
    FFineRotTrackDragging = false;
    if (click) {
        const int stepped = StepFineRotateTrack(FFineRotTrackStartValue, x, FineRotateTrackHitArea->width(),
                                                FineRotateTrack->height());
        // This setValue updates the box and fires TrackChanged through the slider's signal. A step
        // that changes nothing fires neither.
        if (stepped != FineRotateTrack->value()) FineRotateTrack->setValue(stepped);
    }
    // Comes last, after the final value has been reported, for a click as well as a drag.
    if (TrackPointerEnded) TrackPointerEnded();
}

// Sets both controls from code, in tenths of a degree and limited to the track's range. FSyncing
// holds back TrackChanged and BoxChanged, and unlike user input this also works while the window
// is hidden.
void FineRotateWindow::SetTrackValue(int trackValue) {
    FSyncing = true;
    FineRotateTrack->setValue(std::clamp(trackValue, kFineRotTrackMin, kFineRotTrackMax));
    FineRotateAngleBox->setValue(FineRotateTrack->value() / 10.0);
    FSyncing = false;
}

// Both values go in because they can differ: after 12.34 is typed, the box holds 12.34 and the
// track 123.
double FineRotateWindow::Angle() const { return CurrentFineRotAngle(FineRotateAngleBox->value(), TrackValue()); }

int FineRotateWindow::TrackValue() const { return FineRotateTrack->value(); }

bool FineRotateWindow::AutoCrop() const { return FineRotateAutoCropCheck->isChecked(); }

void FineRotateWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(property("fillColor").value<QColor>());
    p.drawRoundedRect(QRectF(rect()), 15, 15);
}

// The window is moved by dragging its body, 75 % opaque meanwhile.
void FineRotateWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FMoving = true;
    // Screen coordinates are used because positions within the window shift as the window moves.
    FMoveLast = event->globalPosition();
    raise();
    setWindowOpacity(0.75);
}

void FineRotateWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!FMoving) return;
    const QPointF d = event->globalPosition() - FMoveLast;
    // Each move adds only the step since the last one, so the reference point has to advance with
    // it.
    FMoveLast = event->globalPosition();
    move(pos() + d.toPoint());
}

// The release of any button ends the move and restores full opacity.
void FineRotateWindow::mouseReleaseEvent(QMouseEvent*) {
    FMoving = false;
    setWindowOpacity(1.0);
}

} // namespace tq
