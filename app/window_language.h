#pragma once
// Switching the window's language: English is put back first, then the dictionary of the
// new language is built and the window translated and fitted again; texts the code
// builds (the category lists, the gallery's hints, the slider names, prompts) are
// rewritten from their English keys. Every step is written to the debug log.
#include <QObject>
#include <QString>

namespace tq {

class MainWindow;

class WindowLanguage : public QObject {
public:
    explicit WindowLanguage(MainWindow& window);
    // Puts the interface into language `code` (an unknown code leaves it English).
    void Switch(const QString& code);

private:
    MainWindow& w_;
};

} // namespace tq
