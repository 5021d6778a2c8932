#pragma once
// The window's life: the first show and the initialisation a moment later (the picture
// named on the command line, the language, the categories, the silent update check,
// full screen half a second later with the gallery strip re-anchored meanwhile),
// activation, closing (a question when changes are unsaved; deferred while background
// work runs), the ordered teardown and the full reset.
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;

namespace tq {

class MainWindow;
class BrushBenchCommandLineRun;
class VectorizeCommandLineRun;

class WindowLifetime : public QObject {
public:
    explicit WindowLifetime(MainWindow& window);

    // ---- Start-up ----
    void FirstShow();
    // The initialisation after the first show (the initialisation timer's tick).
    void FinishStartUp();
    void EnterFullScreen();
    // The gallery strip follows the window into full screen (every 100 ms, 25 times).
    void FixGalleryAfterFullScreen();
    void Activated();
    void Deactivated();
    // The logo: the splash again, over the window.
    void ShowSplash();

    // ---- Closing ----
    // The window's close: false when it must not close now (refused, or deferred until
    // background work ends).
    bool AcceptClose();
    // With unsaved changes: "Exit anyway?"; true for Yes or when nothing is unsaved.
    bool MayClose();
    // Cancels the running work; false (the close deferred) while background work runs.
    bool StopWorkForClose();
    // A deferred close comes due once the background work has ended; it asks nothing
    // again.
    void HonorDeferredClose();
    // The ordered teardown (runs once): work cancelled and waited for, timers stopped,
    // the engine no longer reaches the window, pictures released.
    void TearDown();
    // Everything back as at start: pictures, history, gallery, effect and choices;
    // refused while any work runs, asked first.
    void FullReset();

    QTimer* initializationTimer = nullptr;
    QPointer<QTimer> fullScreenTimer;
    QPointer<QTimer> galleryFixTimer;
    QString startupFile;  // the picture named on the command line
    VectorizeCommandLineRun* vectSvg = nullptr;  // the "-vectsvg" mode, when asked for
    BrushBenchCommandLineRun* brushBench = nullptr;  // the "-brushbench" mode, when asked for
    // The silent update check (the draw is made whether or not the setting is on);
    // counted for tests.
    int silentUpdateChecksStarted = 0;
    bool initialized = false;

private:
    MainWindow& w_;
    bool tornDown_ = false;
    // Set while a deferred close comes due: its question was answered already.
    bool closeAnswered_ = false;
};

} // namespace tq
