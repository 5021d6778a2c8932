#pragma once
// Start-up of the windowed program: the command line's start-up picture, the
// start-up language, the draw of the silent update check, the failure message, and
// the run of the windows (splash, main window, repository) inside one exception guard.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace tq {

class SplashWindow;

// The picture to open at start: the first argument after the program path when it
// does not start with "-psn", is not a developer mode ("-vectsvg" / "-brushbench" with
// at least three arguments and an existing second one) and names an existing file.
// Empty otherwise (missing files are ignored silently).
QString StartupPictureFile(const QStringList& argumentsAfterProgram);

// The language of the start: the saved setting when not empty, else the system's
// language, else English.
QString StartupLanguage(const QString& savedSetting, const QString& systemCode);

// The silent update check runs for a draw of 90..99 (about one start in ten) when
// the "updatecheck" setting is on.
bool ShouldStartSilentUpdateCheck(int draw, bool updateCheckOn);

// "Tintoramique startup error: " + message + two line feeds + "The application will now exit."
QString StartupErrorText(const QString& message);

// Makes the main window for the splash and the arguments after the program path.
using MainWindowFactory = std::function<std::unique_ptr<QWidget>(SplashWindow* splash, const QStringList& arguments)>;

// The windowed program: creates the application object, the splash, the main window
// (`makeMainWindow`) and the repository, and runs the event loop; the exit code is the
// loop's (0 after a normal close, a developer mode's own code). An exception that
// escapes start-up or the loop shows the start-up error box; the program then ends
// normally (exit code 0).
int RunWindowedProgram(int& argc, char** argv, const MainWindowFactory& makeMainWindow);

} // namespace tq
