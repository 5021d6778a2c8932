#pragma once
// The side panels' host: one panel at a time, centred over a blurred, darkened snapshot
// of the window that takes every click outside the panel. Whatever the host held before
// goes when another panel comes.
#include <QObject>
#include <QPointer>

class QWidget;

namespace tq {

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
    // The host's container (nullptr until a panel was first shown).
    QWidget* Container() const { return overlay_; }

private:
    QWidget* window_;
    QPointer<QWidget> overlay_;
};

} // namespace tq
