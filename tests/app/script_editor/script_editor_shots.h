#pragma once
// The base of the script editor's screenshot tests: run only when TM_SHOT_OUT names
// a folder, on the real main window at 1600 x 1000, dark (false) or light (true).
#include "main_window_test_support.h"

#include <QCoreApplication>
#include <QDir>

namespace tq::testing {

class ScriptEditorShots : public MainWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        if (out.isEmpty()) GTEST_SKIP() << "screenshots only on request";
        MainWindowTest::SetUp();
        form->resize(1600, 1000);
        ShowSettled();
        form->CleanUpClock().stop();
        if (GetParam()) form->Commands().SwitchTheme();
    }
    void TearDown() override {
        if (!out.isEmpty()) MainWindowTest::TearDown();
    }
    // Opens the coffee photograph and waits for everything it started.
    void OpenCoffee() {
        ASSERT_TRUE(OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png")));
        ServeUntilPoolIdle();
    }
    void Settle() {
        for (int k = 0; k < 20; ++k) QCoreApplication::processEvents();
    }
    // The file of shot `name` in this theme.
    QString File(const QString& name) const {
        return QDir(out).filePath(name + (GetParam() ? "_light.png" : "_dark.png"));
    }
    QString out;
};

} // namespace tq::testing
