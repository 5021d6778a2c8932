/*
 * Lets the user pick a colour from the screens. A click on PipetteButton creates a ScreenSampler,
 * which puts one PipetteOverlay over each screen; an overlay paints its frozen picture with the
 * magnifier and reports a press or Escape to ScreenSampler::Finish. Finish hides the overlays and
 * calls back into PipetteButton::PipettePicked, which passes the colour on and schedules the
 * sampler for deletion. A set FSampler marks a pick as open: it blocks a second click and switches
 * the button to its picking look.
 */
#include "app/shell/screen_pipette.h"

#include "app/shell/svg_icon.h"
#include "core/translation.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace tq {

namespace {

constexpr AlphaColor kPickingAccent = 0xFF61B9D2;
std::optional<bool> g_samplerOverride;

// The magnifier: this many screen pixels across, each drawn this large.
constexpr int kLoupePixels = 15;
// 15 pixels at 8 each give a magnifier 120 across. An odd pixel count leaves a true middle pixel
// (index 7, seven on either side) for the white marker in paintEvent.
constexpr int kLoupeZoom = 8;

} // namespace

bool ColorSamplerAvailable() {
    if (g_samplerOverride) return *g_samplerOverride;
    // Reading screen pixels and covering the screens with our own windows works on X11;
    // Wayland allows neither, and the offscreen platform has no screen to read.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void SetColorSamplerAvailableForTesting(std::optional<bool> available) { g_samplerOverride = available; }

// A full-screen window over one screen showing the frozen copy of that screen, with a
// magnifier following the pointer.
class PipetteOverlay : public QWidget {
public:
    PipetteOverlay(QWidget* host, ScreenSampler* sampler, QScreen* screen)
        : QWidget(host, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint),
          sampler_(sampler) {
        setObjectName(QStringLiteral("PipetteOverlay"));
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The copy is taken while this overlay is still hidden, so it does not show in its own
        // picture.
        frozen_ = screen->grabWindow(0).toImage();
        setScreen(screen);
        setGeometry(screen->geometry());
        pointer_ = QCursor::pos(screen) - screen->geometry().topLeft();
    }

    // The colour of the frozen screen under a point of this window (opaque).
    std::optional<AlphaColor> ColorAt(QPoint local) const {
        if (frozen_.isNull() || width() <= 0 || height() <= 0) return std::nullopt;
        // Scales window coordinates to picture pixels, since a grab can hold more pixels than the
        // window has units: x 100 in a window 1920 wide over a picture 3840 wide reads column 200.
        const int x = int(std::floor(local.x() * double(frozen_.width()) / width()));
        const int y = int(std::floor(local.y() * double(frozen_.height()) / height()));
        if (x < 0 || y < 0 || x >= frozen_.width() || y >= frozen_.height()) return std::nullopt;
        return AlphaColor(0xFF000000u | (frozen_.pixel(x, y) & 0x00FFFFFFu));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), frozen_);
        // The magnifier, down and right of the pointer (kept on the screen).
        const int side = kLoupePixels * kLoupeZoom;
        QPoint at = pointer_ + QPoint(24, 24);
        // Each axis flips on its own when the magnifier would cross the far edge: with the pointer
        // at x 1900 in a window 1920 wide, 1924 + 120 is too far, so it starts at 1900 - 24 - 120
        // = 1756.
        if (at.x() + side > width()) at.setX(pointer_.x() - 24 - side);
        if (at.y() + side > height()) at.setY(pointer_.y() - 24 - side);
        const QRect loupe(at, QSize(side, side));
        const double sx = double(frozen_.width()) / qMax(1, width());
        const double sy = double(frozen_.height()) / qMax(1, height());
        const QRect source(int(pointer_.x() * sx) - kLoupePixels / 2, int(pointer_.y() * sy) - kLoupePixels / 2,
                           kLoupePixels, kLoupePixels);
        QPainterPath round;
        round.addRoundedRect(loupe, 8, 8);
        p.save();
        p.setClipPath(round);
        // Near a screen edge the source square reaches past the picture; the black shows there.
        p.fillRect(loupe, Qt::black);
        p.drawImage(loupe, frozen_, source);
        p.restore();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect centre(at.x() + (kLoupePixels / 2) * kLoupeZoom, at.y() + (kLoupePixels / 2) * kLoupeZoom,
                           kLoupeZoom, kLoupeZoom);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(centre);
        p.setPen(QPen(ToQColor(kPickingAccent), 2));
        p.drawPath(round);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        pointer_ = e->position().toPoint();
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) sampler_->Finish(ColorAt(e->position().toPoint()));
        else sampler_->Finish(std::nullopt);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) sampler_->Finish(std::nullopt);
    }

private:
    ScreenSampler* sampler_;
    QImage frozen_;
    QPoint pointer_;
};

ScreenSampler::ScreenSampler(QWidget* host, std::function<void(std::optional<AlphaColor>)> done)
    : host_(host), done_(std::move(done)) {}

ScreenSampler::~ScreenSampler() {
    // The host owns the overlays as their parent and may have deleted them already; the QPointer
    // is then null and delete does nothing.
    for (const QPointer<QWidget>& o : overlays_) delete o.data();
}

void ScreenSampler::Show() {
    const QPoint cursor = QCursor::pos();
    QWidget* under = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Every overlay is built, and so every screen copied, before the loop below shows the
        // first one; otherwise an overlay could end up in a later copy.
        auto* overlay = new PipetteOverlay(host_, this, screen);
        overlays_.push_back(overlay);
        // The first screen is the fallback, replaced by the one holding the cursor, so an overlay
        // gets the keyboard even if no screen contains it.
        if (screen->geometry().contains(cursor) || !under) under = overlay;
    }
    for (const QPointer<QWidget>& o : overlays_) o->show();
    if (under) {
        under->raise();
        under->activateWindow();
        under->setFocus();
        under->grabKeyboard();
    }
}

void ScreenSampler::Finish(std::optional<AlphaColor> colour) {
    // Later calls, such as a second press or one made from inside done_, do nothing, so done_ runs
    // at most once.
    if (finished_) return;
    finished_ = true;
    for (const QPointer<QWidget>& o : overlays_) {
        if (!o) continue;
        o->releaseKeyboard();
        o->hide();
    }
    if (done_) done_(colour);
}

// ---------------------------------------------------------------------------------

PipetteButton::PipetteButton(QWidget* parent, std::function<AlphaColor()> get, std::function<void(AlphaColor)> set,
                               bool live)
    : RoundedRect(parent, QStringLiteral("PipetteButton")), FGet(std::move(get)), FSet(std::move(set)), FLive(live) {
    cornerRadius = 4;
    setCursor(Qt::PointingHandCursor);
    setToolTip(Translate(QStringLiteral("Pick a colour on the screen: click to take it, Esc to cancel")));
}

PipetteButton::~PipetteButton() { delete FSampler; }

void PipetteButton::SetColors(AlphaColor iconColor, AlphaColor backColor) {
    FIconColor = iconColor;
    FBackColor = backColor;  // shown now, or when a pick ends
    update();
}

void PipetteButton::PipetteButtonClick() {
    if (FSampler) return;
    // FSampler is set before OnPick and Show() run, so a nested click returns early. OnPick(true)
    // comes before the screens are copied.
    FSampler = new ScreenSampler(window(), [this](std::optional<AlphaColor> c) { PipettePicked(c); });
    update();
    if (OnPick) OnPick(true);
    FSampler->Show();
}

void PipetteButton::PipettePicked(std::optional<AlphaColor> colour) {
    if (colour && FSet) FSet(0xFF000000u | *colour);
    if (OnPick) OnPick(false);
    // The sampler is inside its own call chain here: it goes once control is back.
    ScreenSampler* done = FSampler;
    // Cleared only after FSet and OnPick, so a click made from within them starts no second pick.
    // The update() below then brings back the normal look.
    FSampler = nullptr;
    if (done) done->deleteLater();
    update();
}

void PipetteButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) PipetteButtonClick();
}

void PipetteButton::paintEvent(QPaintEvent* e) {
    RoundedRect::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = width();
    if (FSampler) {
        // Picking: a filled square in the accent colour.
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, s, s), 4, 4);
        p.fillPath(path, ToQColor(kPickingAccent));
    } else if (FBackColor != 0) {
        p.setPen(QPen(ToQColor(FBackColor), 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), 3.5, 3.5);
    }
    // The margin is 5/28 of the width: a 28 button gets 5 and an 18 icon, a 20 button rounds 3.57
    // to 4 and gets a 12 icon.
    const int inset = int(std::lround(s * 5.0 / 28.0));
    const int side = int(s) - 2 * inset;
    if (side > 0) p.drawPixmap(QRect(inset, inset, side, side), SvgIconPixmap(QStringLiteral("pipette"), FIconColor, side, devicePixelRatioF()));
}

PipetteButton* CreatePipetteButton(QWidget* parent, int x, int y, int size, std::function<AlphaColor()> get,
                                    std::function<void(AlphaColor)> set, bool live) {
    if (!ColorSamplerAvailable()) return nullptr;
    auto* b = new PipetteButton(parent, std::move(get), std::move(set), live);
    b->setGeometry(x, y, size, size);
    return b;
}

} // namespace tq
