/*
 * Filters the application's events for two kinds of key event. A key press on the window's
 * platform window goes to the key handler, whose answer decides whether it travels on to the
 * controls. A shortcut override, which Qt sends before the press, is accepted when mayTake wants
 * the key.
 */
#include "app/shell/key_router.h"

#include "core/shortcut_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace tq {

KeyRouter::KeyRouter(QWidget* window, KeyHandler keyDown,
                     std::function<bool(int, Qt::KeyboardModifiers, bool)> mayTake)
    : QObject(nullptr), window_(window), keyDown_(std::move(keyDown)), mayTake_(std::move(mayTake)) {
    // The filter sees events for all windows, hence the tests in eventFilter. Without a parent,
    // the router must be deleted by its owner.
    qApp->installEventFilter(this);
}

bool KeyRouter::IsEditControl(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        // The same press is later delivered to widgets too; taking it only here calls the handler
        // once.
        if (!watched->isWindowType() || watched != window_->windowHandle()) return false;
        if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window_) return false;
        return keyDown_(key->key(), key->text(), key->modifiers());
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    const int code =
        EffectiveKeyCode(KeyCodeOf(key->key(), key->modifiers().testFlag(Qt::KeypadModifier)), key->text());
    if (!mayTake_(code, key->modifiers(), IsEditControl(QApplication::focusWidget()))) return false;
    // An accepted override tells Qt to match no shortcut, so the key follows as a normal press.
    key->accept();
    return true;
}

} // namespace tq
