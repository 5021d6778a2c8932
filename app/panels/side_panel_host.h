#pragma once
// The side panels' host: one panel at a time, centred over a blurred, darkened snapshot
// of the window that takes every click outside the panel. Whatever the host held before
// goes when another panel comes.
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <vector>

class QWidget;

namespace tq {

class FloatingTool;

// A panel's size once shown in a client area: larger than the area less 40 on a side,
// it shrinks to fit.
QSize FittedPanelSize(QSize panel, QSize clientArea);

class SidePanelHost : public QObject {
public:
    explicit SidePanelHost(QWidget* window);

    // Shows `panel` (the host takes it) centred over the snapshot.
    void Show(QWidget* panel);
    // Hides the host and frees its panel; panels close it on a later pass of the event
    // loop (CloseLater), never from inside their own handlers.
    void Close();
    void CloseLater();
    bool IsOpen() const;
    // Runs `next` once the panel shown has closed (at once when none is open): a panel's
    // answer that opens another panel waits for its own panel to go first.
    void AfterClose(std::function<void()> next);
    // The host's container (nullptr until a panel was first shown).
    QWidget* Container() const { return overlay_; }
    // The panel shown (nullptr when none).
    QWidget* Panel() const;
    // Floating tools that step aside while a panel shows and come back after.
    void AddFloatingTool(FloatingTool* tool) { tools_.push_back(tool); }
    // The window's key handler: arrows to the panel's gallery (unless an edit box or a
    // list box has the focus), Enter and Esc to the panel. True when taken.
    bool KeyDown(int qtKey);
    // The backdrop's opacity: none while a panel looks at the real window behind.
    void SetSharp(bool sharp);

private:
    QWidget* window_;
    QPointer<QWidget> overlay_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> backdrop_;
    std::vector<FloatingTool*> tools_;
    std::vector<FloatingTool*> asideTools_;
    std::vector<std::function<void()>> afterClose_;
};

} // namespace tq
