#pragma once
// Sees the window's key presses where they enter it (its platform window), before any
// control, and hands them to the window's key handler; lets no window shortcut take a
// key the handler may want. Installed on the application while it lives.
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tq {

class KeyRouter : public QObject {
public:
    using KeyHandler = std::function<bool(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers)>;
    // `mayTake(code, modifiers, editFocused)` tells the keys the handler may take.
    KeyRouter(QWidget* window, KeyHandler keyDown,
              std::function<bool(int code, Qt::KeyboardModifiers modifiers, bool editFocused)> mayTake);

    // A control that takes typed text (line and text edits, spin boxes).
    static bool IsEditControl(QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    KeyHandler keyDown_;
    std::function<bool(int, Qt::KeyboardModifiers, bool)> mayTake_;
};

} // namespace tq
