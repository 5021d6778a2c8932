/*
 * Paints the splash in layers whose opacity depends on the time since creation, then gives way to
 * the main window. frameTimer_ asks for repaints, paintEvent gets the layers' strengths from
 * Value(), and Value() reads the clock until HandOver() sets stopped_ and fixes the end values.
 * handOverTimer triggers HandOver(), which shows the main window if one was set. ShowOver() brings
 * the same window back later and forces the backdrop to full opacity, since its end value is 0.
 */
#include "app/shell/splash_window.h"

#include "app/shell/brand_pictures.h"
#include "core/debug_log.h"
#include "gfx/blur.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

struct AnimSpec {
    double from, to, delay, duration;
};

// Spec() indexes this table by the enum value, so the rows must keep the order of SplashAnim. The
// last row ends at 4.0 + 1.5 = 5.5 s, the same moment as kHandOverMs.
constexpr AnimSpec kAnims[] = {
    {0.0, 1.0, 0.1, 3.5},   // FloatAnimation5: SkPaintBox2 opacity
    {0.0, 0.85, 1.1, 2.5},  // FloatAnimation1: LabelShadow opacity
    {0.0, 1.0, 1.1, 2.5},   // FloatAnimation7: VersionLabel opacity
    {0.0, 0.8, 0.5, 2.0},   // FloatAnimation6: ShadowEffect4 opacity
    {0.4, 1.0, 0.5, 2.0},   // FloatAnimation3: BackSwirl opacity
    {2.0, 0.0, 0.0, 2.5},   // FloatAnimation4: InnerGlowEffect1 softness
    {1.0, 0.0, 4.0, 1.5},   // the backdrop's opacity
};

const AnimSpec& Spec(SplashAnim a) { return kAnims[static_cast<int>(a)]; }

// Layout of the splash (window units).
const QRectF kPaintBox(142, 355, 234, 50);
const QRectF kEditionWord(142 + 74, 355 + 47, 90, 26);
const QRectF kSwirl(135, 87, 234, 213);
const QPointF kVersion(364, 352), kVersionShadow(365, 353);

QImage Tinted(const QImage& src, const QColor& colour) {
    QImage out = src;
    QPainter p(&out);
    // SourceIn keeps the alpha of the copy and replaces its colour, leaving a one-colour
    // silhouette; painting detaches the copy, so src is unchanged.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    return out;
}

} // namespace

double SplashAnimationValue(SplashAnim anim, double seconds) {
    const AnimSpec& s = Spec(anim);
    if (seconds <= s.delay) return s.from;
    // The backdrop at 4.75 s: (4.75 - 4.0) / 1.5 = 0.5, so 1.0 + (0.0 - 1.0) * 0.5 = 0.5. The cap
    // at 1 holds the end value afterwards.
    const double t = std::min(1.0, (seconds - s.delay) / s.duration);
    return s.from + (s.to - s.from) * t;
}

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Window) {
    setObjectName(QStringLiteral("splashWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(512, 512);
    setWindowTitle(QStringLiteral("Tintoramique"));
    // The pictures and the version text.
    image1_ = ProductPicture(1024);
    logo_ = LogoPicture();
    editionWord_ = EditionWordPicture(180, 52);
    swirl_ = SwirlPicture(468, 426);
    // Blurred and tinted once here, so paintEvent only has to blend finished pictures.
    swirlShadow_ = GaussianBlur(Tinted(swirl_, Qt::black), 3.0f, 3.0f, BlurEdge::Transparent);
    swirlGlow_ = Tinted(swirl_, QColor(0x33, 0x43, 0x56));
    VersionText = QStringLiteral("4.70");
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    clock_.start();
    frameTimer_ = new QTimer(this);
    frameTimer_->setInterval(33);
    connect(frameTimer_, &QTimer::timeout, this, [this] {
        update();
        // Runs a little past the 5.5 s end of the last animation, so a frame with the end values
        // is still requested.
        if (Seconds() > 5.6) frameTimer_->stop();
    });
    frameTimer_->start();
    handOverTimer = new QTimer(this);
    handOverTimer->setObjectName(QStringLiteral("handOverTimer"));
    handOverTimer->setSingleShot(true);
    handOverTimer->setInterval(kHandOverMs);
    connect(handOverTimer, &QTimer::timeout, this, &SplashWindow::HandOver);
    handOverTimer->start();
}

double SplashWindow::Seconds() const {
    if (frozenAt_ >= 0) return frozenAt_;
    return clock_.elapsed() / 1000.0;
}

double SplashWindow::Value(SplashAnim anim) const {
    // The order matters: the override from ShowOver() must win over stopped_, which would give the
    // backdrop its end value 0 and leave the window empty.
    if (anim == SplashAnim::Backdrop && rectangleOpacityOverride_ >= 0) return rectangleOpacityOverride_;
    if (stopped_) return Spec(anim).to;
    return SplashAnimationValue(anim, Seconds());
}

void SplashWindow::HandOver() {
    // A direct call can come before the timer fires; stopping it prevents a second hand-over.
    handOverTimer->stop();
    // A stopped animation jumps to its end value: the splash is left faded out.
    stopped_ = true;
    frameTimer_->stop();
    handedOver_ = true;
    DebugLog(QStringLiteral("Splash: hand-over to the main window"));
    if (mainWindow_) {
        mainWindow_->show();
        hide();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    } else {
        hide();
    }
}

void SplashWindow::ShowOver(QWidget* over) {
    rectangleOpacityOverride_ = 1.0;
    if (over) {
        const QRect g = over->frameGeometry();
        // nearbyint rounds halves to even in the default mode: a frame 801 wide gives 144.5, hence
        // 144.
        move(g.left() + int(std::nearbyint((g.width() - width()) / 2.0)),
             g.top() + int(std::nearbyint((g.height() - height()) / 2.0)));
    }
    show();
    raise();
    activateWindow();
    update();
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double whole = Value(SplashAnim::Backdrop);
    if (whole <= 0) return;
    p.setOpacity(whole);
    p.drawImage(QRectF(0, 0, 512, 512), image1_);

    // Back swirl with its drop shadow (distance 5 at 45 degrees), then the top swirl
    // with its fading inner glow.
    const double shadow = Value(SplashAnim::ShadowEffect);
    const double d = 5 / std::sqrt(2.0);
    p.setOpacity(whole * shadow * Value(SplashAnim::BackSwirl));
    p.drawImage(kSwirl.translated(d, d), swirlShadow_);
    p.setOpacity(whole * Value(SplashAnim::BackSwirl));
    p.drawImage(kSwirl, swirl_);
    p.setOpacity(whole);
    p.drawImage(kSwirl, swirl_);
    const double glow = Value(SplashAnim::InnerGlow);
    if (glow > 0) {
        // glow runs from 2 to 0, so the opacity falls from 0.3 to 0; at 1.25 s it is 0.3 * 1 / 2 =
        // 0.15 of the whole.
        p.setOpacity(whole * 0.3 * glow / 2.0);
        p.drawImage(kSwirl, swirlGlow_);
    }

    // Logo: 220 wide, aspect kept, centred in the paint box; the edition word below it.
    const double box = Value(SplashAnim::PaintBox);
    if (box > 0 && !logo_.isNull()) {
        p.setOpacity(whole * box);
        const double w = 220, h = 220.0 * logo_.height() / logo_.width();
        p.drawImage(QRectF(kPaintBox.center().x() - w / 2, kPaintBox.center().y() - h / 2, w, h), logo_);
        p.drawImage(kEditionWord, editionWord_);
    }

    // Version text and its shadow.
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    const QRectF labelBox(0, 0, 100, 17);
    p.setOpacity(whole * Value(SplashAnim::LabelShadow));
    p.setPen(Qt::black);
    p.drawText(labelBox.translated(kVersionShadow), Qt::AlignLeft | Qt::AlignVCenter, VersionText);
    p.setOpacity(whole * Value(SplashAnim::VersionLabel));
    p.setPen(QColor(0x77, 0x88, 0x99));  // light slate grey
    p.drawText(labelBox.translated(kVersion), Qt::AlignLeft | Qt::AlignVCenter, VersionText);
}

void SplashWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Hides the picture only; a hand-over timer still running goes on and shows the main
        // window at its time.
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SplashWindow::mousePressEvent(QMouseEvent* event) {
    // Image1Click: the picture covers the whole window.
    hide();
    event->accept();
}

void SplashWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange comes on gaining activation as well as on losing it; the second test keeps
    // the loss.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
}

void SplashWindow::FormDeactivate() {
    if (mainWindow_ && isVisible()) hide();
}

} // namespace tq
