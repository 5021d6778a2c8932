// Test entry: an application object on the offscreen platform exists for every
// suite, so QImage/QPainter/fonts and main-thread hand-over behave as in the
// program. Suites with widgets are built with TM_TEST_WIDGETS (a QApplication).
#ifdef TM_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
