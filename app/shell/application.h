#pragma once
// The application object: routes exceptions that escape event handlers to the
// program's handler (debug log, error box) instead of letting them end the program.
#include <QApplication>

#include <functional>

namespace tq {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    // Every event goes through the guard; a window's repaint also gets room on the pool.
    bool notify(QObject* receiver, QEvent* event) override;
    // The error box for an escaped exception; tests replace it.
    std::function<void(const QString& className, const QString& message)> ShowError;
};

} // namespace tq
