#pragma once
// The batch's progress overlay: half-transparent black over the whole window, which
// takes every click, with a panel that shows the progress text and the "Cancel batch"
// button.
#include <QWidget>

class QLabel;
class QPushButton;

namespace tq {

class BatchOverlay : public QWidget {
public:
    explicit BatchOverlay(QWidget* window);

    // Covers the window and shows `text`; the panel sits in the middle.
    void ShowOver(const QString& text);
    void SetText(const QString& text);
    // The theme's colours (the panel follows the window's theme).
    void ApplyTheme();

    QWidget* panel = nullptr;
    QLabel* label = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tq
