/*
 * Tests the splash screen in two layers: the pure function that maps an animation and a time to a
 * value, and the window that hands over to the main window. The window cases call HandOver
 * directly instead of waiting for its 5.5 second timer, and need no running event loop. After the
 * hand-over the same splash can be shown again over the main window, this time until Esc closes
 * it.
 */
#include "app/shell/splash_window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(SplashAnimationTest, DelaysDurationsAndEndValues) {
    // Samples lie before, within and after the animations. Backdrop holds 1 until 4.0 s and
    // reaches 0 at 5.5 s, so 4.75 s, halfway, gives 0.5. InnerGlow rises and returns to 0, while
    // LabelShadow settles at 0.85, not 1.
    struct Case {
        SplashAnim anim;
        double seconds, value;
    } cases[] = {
        {SplashAnim::PaintBox, 0.1, 0.0},      {SplashAnim::PaintBox, 1.85, 0.5},
        {SplashAnim::PaintBox, 9.0, 1.0},      {SplashAnim::LabelShadow, 1.0, 0.0},
        {SplashAnim::LabelShadow, 3.6, 0.85},  {SplashAnim::VersionLabel, 2.35, 0.5},
        {SplashAnim::ShadowEffect, 1.5, 0.4},  {SplashAnim::BackSwirl, 0.0, 0.4},
        {SplashAnim::BackSwirl, 2.5, 1.0},     {SplashAnim::InnerGlow, 1.25, 1.0},
        {SplashAnim::InnerGlow, 2.5, 0.0},     {SplashAnim::Backdrop, 4.0, 1.0},
        {SplashAnim::Backdrop, 4.75, 0.5},   {SplashAnim::Backdrop, 5.5, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SplashAnimationValue(c.anim, c.seconds), c.value, 1e-9)
            << int(c.anim) << " at " << c.seconds;
}

TEST(SplashWindowTest, HandOverShowsTheMainWindowAndLeavesTheSplashFadedOut) {
    // Declared before the splash, so it is destroyed after it and the pointer given to the splash
    // stays valid.
    QWidget main;
    SplashWindow splash;
    EXPECT_EQ(splash.size(), QSize(512, 512));
    EXPECT_EQ(splash.handOverTimer->interval(), 5500);
    EXPECT_TRUE(splash.handOverTimer->isActive());
    EXPECT_EQ(splash.VersionText, "4.70");
    splash.SetMainWindow(&main);
    splash.show();
    splash.HandOver();
    EXPECT_FALSE(splash.handOverTimer->isActive());
    EXPECT_TRUE(splash.HandedOver());
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.Value(SplashAnim::Backdrop), 0.0);
    EXPECT_EQ(splash.Value(SplashAnim::LabelShadow), 0.85);
    EXPECT_EQ(splash.Value(SplashAnim::InnerGlow), 0.0);
}

TEST(SplashWindowTest, ReshownSplashIsOpaqueCentredAndClosesOnEscOnly) {
    QWidget main;
    main.setGeometry(100, 80, 1200, 900);
    main.show();
    SplashWindow splash;
    splash.SetMainWindow(&main);
    // Leaves Backdrop at 0 first, so the 1.0 expected below shows that ShowOver resets it.
    splash.HandOver();
    splash.ShowOver(&main);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.Value(SplashAnim::Backdrop), 1.0);
    const QRect g = main.frameGeometry();
    // Without a window frame this gives x = 100 + (1200 - 512) / 2 = 444 and y = 80 + (900 - 512)
    // / 2 = 274.
    EXPECT_EQ(splash.x(), g.left() + (g.width() - 512) / 2);
    EXPECT_EQ(splash.y(), g.top() + (g.height() - 512) / 2);

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&splash, &other);
    EXPECT_TRUE(splash.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&splash, &esc);
    EXPECT_TRUE(esc.isAccepted());
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
} // namespace tq
