// Test entry: an application object on the offscreen platform exists for every
// suite, so QImage/QPainter/fonts and main-thread hand-over behave as in the
// program. Suites with widgets are built with TM_TEST_WIDGETS (a QApplication);
// suites that run effects by number with TM_TEST_EFFECTS (the effect table).
#ifdef TM_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif
#ifdef TM_TEST_EFFECTS
#include "effects/effect_table.h"
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
#ifdef TM_TEST_EFFECTS
    tq::InstallBuiltInEffects();
#endif
    return RUN_ALL_TESTS();
}
