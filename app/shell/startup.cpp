/*
 * Works out start-up choices from arguments and settings, and runs the windowed program from
 * creation to teardown. RunWindowedProgram builds the application, the signal handling, the
 * splash, the main window and the repository, waits in the event loop, then frees main window,
 * splash and repository in that order. A termination signal travels through a socket pair into the
 * event loop and makes it quit, so it ends in the same teardown.
 */
#include "app/shell/startup.h"

#include "app/shell/application.h"
#include "app/shell/splash_window.h"
#include "core/debug_log.h"
#include "core/picture_repository.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <memory>

namespace tq {

QString StartupPictureFile(const QStringList& args) {
    if (args.isEmpty()) return {};
    const QString& a = args.first();
    const bool devMode = (a.compare(QLatin1String("-vectsvg"), Qt::CaseInsensitive) == 0 ||
                          a.compare(QLatin1String("-brushbench"), Qt::CaseInsensitive) == 0) &&
                         args.size() >= 3 && QFileInfo(args[1]).isFile();
    // With too few arguments or no such input file, a mode name is not special and falls through
    // to the plain file test below.
    if (devMode || a.startsWith(QLatin1String("-psn"))) return {};
    const QFileInfo info(a);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

QString StartupLanguage(const QString& savedSetting, const QString& systemCode) {
    if (!savedSetting.trimmed().isEmpty()) return savedSetting.trimmed();
    if (!systemCode.isEmpty()) return systemCode;
    return QStringLiteral("en");
}

bool ShouldStartSilentUpdateCheck(int draw, bool updateCheckOn) { return updateCheckOn && draw >= 90; }

QString StartupErrorText(const QString& message) {
    return QStringLiteral("Tintoramique startup error: ") + message + QStringLiteral("\n\nThe application will now exit.");
}

namespace {

int g_termPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
    const char c = 1;
    // A signal handler may call only async-signal-safe functions; write() is one, so the log and
    // quit() wait for the notifier on the other end.
    [[maybe_unused]] ssize_t n = ::write(g_termPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop in order (the main window's teardown runs)
// instead of killing the process mid-way.
void InstallTerminationHandler(QObject* owner) {
    // Without the pair no handler is installed, and both signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_termPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_termPipe[0], &c, 1);
        // One quit is enough: with the notifier off, bytes of further signals stay unread.
        notifier->setEnabled(false);
        DebugLog(QStringLiteral("Termination signal: leaving the event loop"));
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int RunWindowedProgram(int& argc, char** argv, const MainWindowFactory& makeMainWindow) {
    // Declared outside the try block so that it outlives the windows during unwinding and the
    // handlers can tell whether a message box is possible.
    std::unique_ptr<Application> app;
    try {
        app = std::make_unique<Application>(argc, argv);
        InstallTerminationHandler(app.get());
        QStringList after = QCoreApplication::arguments();
        if (!after.isEmpty()) after.removeFirst();
        // Forms in their order: splash, main window, repository.
        auto splash = std::make_unique<SplashWindow>();
        splash->show();
        std::unique_ptr<QWidget> mainWindow = makeMainWindow(splash.get(), after);
        splash->SetMainWindow(mainWindow.get());
        CreateRepository();
        const int rc = app->exec();
        DebugLogFmt("Event loop ended (%d)", rc);
        mainWindow.reset();  // the window's ordered teardown, before the repository goes
        // Freed after the main window, whose factory was handed a pointer to the splash.
        splash.reset();
        FreeRepository();
        // 0 after a normal close; a developer mode may end the loop with its own code.
        return rc;
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("Startup"), e);
        const QString text = StartupErrorText(QString::fromUtf8(e.what()));
        if (app) QMessageBox::critical(nullptr, QStringLiteral("Tintoramique"), text);
        else std::fprintf(stderr, "%s\n", qPrintable(text));
    } catch (...) {
        const QString text = StartupErrorText(QStringLiteral("unknown exception"));
        if (app) QMessageBox::critical(nullptr, QStringLiteral("Tintoramique"), text);
        else std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    // Reached only after a caught exception; the normal run has returned above.
    FreeRepository();
    return 0;
}

} // namespace tq
