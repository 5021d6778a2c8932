/*
 * Polls with a timer which display shows the window and, when that has changed, asks WorkAreaRefit
 * whether the window needs a new geometry.
 */
#include "app/shell/display_fit_watch.h"

#include "core/work_area_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace tq {

DisplayFitWatch::DisplayFitWatch(QWidget* window) : QObject(window), window_(window) {
    displayIndex = [window] {
        QScreen* s = window->screen();
        return s ? int(QGuiApplication::screens().indexOf(s)) : -1;
    };
    displayWorkArea = [window] {
        QScreen* s = window->screen();
        return s ? s->availableGeometry() : QRect();
    };
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("displayFitTimer"));
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, &DisplayFitWatch::Check);
    timer->start();
}

void DisplayFitWatch::Check() {
    if (!displayIndex || !displayWorkArea) return;
    const int index = displayIndex();
    // The first check only notes the display, so a window is not refitted where it first appears.
    // An index of -1 (no screen) leads back to this case.
    if (lastIndex == -1) {
        lastIndex = index;
        return;
    }
    if (index == lastIndex) return;
    if (const auto fit = WorkAreaRefit(window_->geometry(), displayWorkArea(), index, lastIndex))
        window_->setGeometry(*fit);
    // Noted even when no refit was needed, so each change of display is judged once.
    lastIndex = index;
}

} // namespace tq
