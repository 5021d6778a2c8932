#pragma once
// The "-vectsvg" developer mode in the window: the picture named on the command line
// opens the usual way; a polling timer then starts a full Vectorize run, waits for it to
// end, writes the result (or the failure report) and asks the program to end. After
// the last allowed tick (about 180 s) the program ends at once with exit code 2.
#include "workflow/vectorize_command_line.h"

#include <QObject>

#include <functional>

class QTimer;

namespace tq {

class MainWindow;

class VectorizeCommandLineRun : public QObject {
public:
    static constexpr int kTickMs = 200;
    static constexpr int kTickLimit = 901;

    VectorizeCommandLineRun(MainWindow& window, VectSvgCommand command);
    // Opens the input and starts polling; an output naming the input is refused (the
    // first tick ends the program with exit code 1).
    void Start();
    // One polling step.
    void Tick();

    // Ends the event loop with the exit code (a normal shutdown follows); replaced by tests.
    std::function<void(int code)> quit;
    // Ends the program at once (the tick limit); replaced by tests.
    std::function<void(int code)> exitNow;
    int tickLimit = kTickLimit;
    QTimer* timer = nullptr;
    int state = 0;  // 0 waiting for the picture, 1 waiting for the run to end, -1 refused
    int ticks = 0;

private:
    MainWindow& w_;
    VectSvgCommand command_;
    uint64_t runSerial_ = 0;
};

} // namespace tq
