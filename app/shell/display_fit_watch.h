#pragma once
// Keeps the window fitted to the display it is on: moved to a display whose work area
// it does not fit, it takes 98 % of that work area, centred. Checked every 500 ms.
#include <QObject>
#include <QRect>

#include <functional>

class QTimer;
class QWidget;

namespace tq {

class DisplayFitWatch : public QObject {
public:
    explicit DisplayFitWatch(QWidget* window);

    // One check: a new display since the last one refits the window.
    void Check();

    QTimer* timer = nullptr;
    // The index of the display showing the window and its work area; tests replace them.
    std::function<int()> displayIndex;
    std::function<QRect()> displayWorkArea;
    int lastIndex = -1;

private:
    QWidget* window_;
};

} // namespace tq
