#pragma once
// Keyboard focus in the window: Tab walks the stops of the active region (the open side
// panel, else the window) in reading order, the ring marks the control focused from the
// keyboard, and Enter or Space acts on it. Inside a group of the left panel (an effect
// category) the ring marks the group's header; Enter on an open header's ring goes into
// its list.
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace tq {

class RoundedRect;

class KeyboardFocus : public QObject {
public:
    // The groups: the group holding a widget (-1: none), a group's header and whether
    // it is open, and the focus into a group's list (false when it is closed).
    struct Groups {
        std::function<int(QWidget*)> of;
        std::function<QWidget*(int group)> header;
        std::function<bool(int group)> open;
        std::function<bool(int group)> focusList;
    };
    // `firstStop` takes the focus on the first Tab when nothing has it.
    KeyboardFocus(QWidget* window, QWidget* firstStop, Groups groups);
    // Stops following the focus (before the window's parts go).
    void Unwire();

    // Tab, and Enter or Space on the control showing the ring; true when taken. Enter
    // and Esc otherwise take the ring away and go on.
    bool KeyDown(int qtKey, int code, Qt::KeyboardModifiers modifiers);

    // The region Tab walks: the open side panel (`activeRoot`), else the window.
    QWidget* ActiveTabRoot() const;
    // The keyboard stops of `root` in their order.
    std::vector<QWidget*> TabStops(QWidget* root);
    void TabNavigate(QWidget* root, QWidget* current, bool backward);
    RoundedRect* Ring();
    void PlaceRing(QWidget* c, bool margin);
    void HideRing();
    // The ring follows a focus change: shown when the change came from the keyboard.
    void Update();
    // The focus goes into the list of group `group`, marked by the ring.
    void FocusGroup(int group);

    // The open side panel, else null.
    std::function<QWidget*()> activeRoot;

private:
    bool ActivateRingControl(QWidget* f, bool enter);

    QWidget* window_;
    QWidget* firstStop_;
    Groups groups_;
    QPointer<RoundedRect> ring_;
    QMetaObject::Connection focusChanged_;
    bool mark_ = false;  // the last focus change came from the keyboard
};

} // namespace tq
