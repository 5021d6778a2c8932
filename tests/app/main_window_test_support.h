#pragma once
// A main window for tests: settings in a temporary folder, questions answered by the
// test, message boxes recorded.
#include "app/main_window.h"
#include "app/dialogs/update_box.h"
#include "core/advanced_settings.h"
#include "core/settings.h"
#include "core/translation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tq::testing {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        SetSettingsBaseFolderForTesting(settingsDir.path());
        ResetAdvancedSettingsForTesting();
        ApplyLanguageTexts(QStringLiteral("en"));
        form = std::make_unique<MainWindow>();
        form->UserPrompts().askYesNo = [this](const QString& text) {
            questions << text;
            return answer;
        };
        form->UserPrompts().messageBox = [this](const QString& text) { messages << text; };
        // An update check the start-up may draw never leaves the machine.
        form->UpdateCheck().fetcher = [] { return VersionFetch{}; };
    }
    void TearDown() override {
        form.reset();
        ApplyLanguageTexts(QStringLiteral("en"));
        SetSettingsBaseFolderForTesting(QString());
    }
    // Serves the event loop until `done` holds (a safety bound, not a timing check).
    template <typename F>
    bool ServeUntil(F done, int boundMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    // Shows the window without its deferred start-up (work-area placement, switch to
    // full screen) and without the canvas refit its first resizes arm: while a test
    // serves the event loop, e.g. waiting for a picture to load, the window keeps its
    // size and the canvas its view.
    void ShowSettled() {
        form->show();
        form->InitializationTimer->stop();
        QCoreApplication::processEvents();
        form->Frame().refitTimer->stop();
    }
    // Serves the event loop until no pool thread is busy. Blocking on the pool instead
    // could deadlock: a live preview on the pool may wait for the main thread.
    bool ServeUntilPoolIdle() {
        return ServeUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 60000);
    }
    // Serves the event loop until the window's latest picture load has landed. The
    // bound is generous: a large test picture decodes slowly in checked builds on a
    // busy machine, and the bound only ends a hung wait.
    bool WaitForPictureLoad() {
        return ServeUntil([&] { return !form->Opening().Pending(); }, 60000);
    }
    // Opens `path` and waits for it; true when it became the window's picture.
    bool OpenAndWait(const QString& path) {
        form->Opening().Load(path);
        return WaitForPictureLoad() && form->Pictures().sourceFileName == path;
    }
    // Writes a picture of one colour as a PNG file and opens it.
    bool OpenFilledPicture(int width, int height, QColor colour) {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(colour);
        const QString path = pictureDir.filePath(QStringLiteral("filled.png"));
        return picture.save(path, "PNG") && OpenAndWait(path);
    }

    QTemporaryDir settingsDir;
    QTemporaryDir pictureDir;
    std::unique_ptr<MainWindow> form;
    QStringList questions, messages;
    bool answer = true;
};

} // namespace tq::testing
