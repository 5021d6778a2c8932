#pragma once
// Makes a plain widget (a rounded row of the tools panel, a label) clickable: a left
// release over it calls the given function.
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <functional>

namespace tq {

class ClickFilter : public QObject {
public:
    ClickFilter(QWidget* target, std::function<void()> click) : QObject(target), click_(std::move(click)) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            click_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> click_;
};

} // namespace tq
