#pragma once
// The splash window `SplashWindow`: a borderless, stay-on-top 512 x 512 window that shows the
// product picture while its parts fade in, then hands over to the main window after
// 5.5 s. Later it serves as the about picture (a click on the logo in the main window).
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace tq {

// The seven animations of the splash, in the order of their table.
enum class SplashAnim { PaintBox, LabelShadow, VersionLabel, ShadowEffect, BackSwirl, InnerGlow, Backdrop };

// Value of an animation `seconds` after the splash was created (linear from its start
// value to its end value over its duration, after its delay).
double SplashAnimationValue(SplashAnim anim, double seconds);

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandOverMs = 5500;

    explicit SplashWindow(QWidget* parent = nullptr);

    // The main window that the timer hands over to (may be set after creation).
    void SetMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }
    // The hand-over: stops the animations (each at its end value), shows the main window,
    // hides the splash and gives the main window the focus.
    void HandOver();
    // TQLogoClick of the main window: shows the (static) splash centred over `over`.
    void ShowOver(QWidget* over);
    // The value an animation shows now (its end value once stopped).
    double Value(SplashAnim anim) const;
    bool AnimationsStopped() const { return stopped_; }
    bool HandedOver() const { return handedOver_; }
    // Freezes the timeline at `seconds` (screenshots, tests); negative thaws it.
    void FreezeAt(double seconds) { frozenAt_ = seconds; update(); }

    QTimer* handOverTimer = nullptr;
    QString VersionText;  // VersionLabel and LabelShadow

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormDeactivate();
    double Seconds() const;

    QImage image1_, logo_, editionWord_, swirl_, swirlShadow_, swirlGlow_;
    QElapsedTimer clock_;
    QTimer* frameTimer_ = nullptr;
    QPointer<QWidget> mainWindow_;
    bool stopped_ = false;
    bool handedOver_ = false;
    double rectangleOpacityOverride_ = -1;
    double frozenAt_ = -1;
};

} // namespace tq
