#pragma once
// The "-brushbench" developer mode in the window: the picture named on the command
// line opens the usual way; a polling timer waits for it, then runs the chosen
// benchmark on a background thread and asks the program to end when it returns. A
// command whose lists are not numbers ends at once with exit code 1 (a line on
// stderr); a picture that never comes ends the program after about 180 s with code 2.
#include "workflow/brush_bench_command.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QTimer;

namespace tq {

class MainWindow;

class BrushBenchCommandLineRun : public QObject {
public:
    static constexpr int kTickMs = 200;
    static constexpr int kTickLimit = 901;

    BrushBenchCommandLineRun(MainWindow& window, BrushBenchCommand command);
    // Lets a running bench end (its effects are cancelled), serving its hand-overs.
    ~BrushBenchCommandLineRun() override;
    // Opens the picture and starts polling.
    void Start();
    // One polling step.
    void Tick();
    bool Running() const { return thread_.joinable() && !finished_.load(); }

    // Ends the event loop with the exit code (a normal shutdown follows); replaced by tests.
    std::function<void(int code)> quit;
    // Ends the program at once (the time limit); replaced by tests.
    std::function<void(int code)> exitNow;
    int tickLimit = kTickLimit;
    QTimer* timer = nullptr;
    int ticks = 0;

private:
    void Finished(int code);

    MainWindow& w_;
    BrushBenchCommand command_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tq
