// Program entry: renderer choice, the headless test branch, then the windows.
#include "app/main_window.h"
#include "app/shell/quiet_messages.h"
#include "app/shell/runtime_folder.h"
#include "app/shell/startup.h"
#include "core/debug_log.h"
#include "core/picture_repository.h"
#include "effects/effect_table.h"
#include "engine/engine_start.h"
#include "engine/headless_mode.h"
#include "gfx/large_buffer.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TM_CHECKED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TM_CHECKED_BUILD 1
#endif
#endif

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

bool HasSwitch(const QStringList& args, const char* name) {
    for (int i = 1; i < args.size(); ++i)
        if (args[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// There is no Metal on Linux: the canvas always draws on the CPU. The switches are
// still read in order (the later one decides) so the log shows what was asked.
bool ChooseMetal(const QStringList& args) {
    const bool supported = false;
    bool metal = supported;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i].compare(QLatin1String("--disable-metal"), Qt::CaseInsensitive) == 0) metal = false;
        else if (args[i].compare(QLatin1String("--enable-metal"), Qt::CaseInsensitive) == 0) metal = supported;
    }
    return metal;
}

// Ends the process once a headless run has written its files and its status. Tearing
// the application down would only cost time: Qt's font database, never used in such
// a run, reads the whole font configuration just to release it. Checked builds end
// normally so that the leak checker sees the end of the run.
void LeaveHeadless([[maybe_unused]] int code) {
#ifndef TM_CHECKED_BUILD
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}

// The headless branch inside its own start-up guard: whatever escapes (the application
// object, the built-in pictures) is reported like a failed run, with exit code 1.
int RunHeadless(int& argc, char** argv, const QStringList& args) {
    try {
        // Headless: no display is needed or touched.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        tq::RouteQtNotesToDebugLog();
        QGuiApplication app(argc, argv);
        // The built-in pictures (textures, brush sheets) effects read load while the
        // input picture decodes; the run waits for them before the effect.
        std::future<void> builtIn = std::async(std::launch::async, [] { tq::CreateRepository(); });
        const auto waitForBuiltIn = [&builtIn] {
            if (builtIn.valid()) builtIn.get();
        };
        const tq::WcTestOutcome outcome = tq::RunWcTest(args, waitForBuiltIn);
        waitForBuiltIn();  // a run that stopped before its effect still reports a failed load
        tq::FreeRepository();
        LeaveHeadless(outcome.ok ? 0 : 1);
        return outcome.ok ? 0 : 1;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            const QString status = tq::WcTestErrorLine(error);
            tq::DebugLog(QStringLiteral("!! Headless start-up: ") + status);
            tq::FreeRepository();
            tq::WriteWcTestStatus(args, status);
        } catch (...) {
            std::fputs("ERROR Exception: the failure could not be reported\n", stderr);
        }
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    tq::EnableDebugLogFromArgs(argc, argv);
    const QStringList args = Arguments(argc, argv);
    const bool metal = ChooseMetal(args);
    tq::DebugLogFmt("Renderer: Skia=%s Metal=%s", "True", metal ? "True" : "False");
    tq::InstallBuiltInEffects();
    tq::StartEngine();
    tq::EnsureRuntimeFolder();

    if (HasSwitch(args, "--wctest")) return RunHeadless(argc, argv, args);

    // Live previews ask for the same blocks run after run: keep them between runs.
    tq::SetLargeBlockReuse(tq::kInteractiveBlockReuseBytes);
    // The windows: splash, main window, repository, inside the start-up guard.
    return tq::RunWindowedProgram(argc, argv, [](tq::SplashWindow* splash, const QStringList& arguments) {
        auto window = std::make_unique<tq::MainWindow>();
        window->SetSplash(splash);
        window->SetCommandLine(arguments);
        return std::unique_ptr<QWidget>(std::move(window));
    });
}
