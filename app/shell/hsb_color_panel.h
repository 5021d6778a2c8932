#pragma once
// A hue/saturation/brightness colour picker without alpha: a square of saturation
// (across) and brightness (down) for the current hue, and a hue strip below it.
#include <QColor>
#include <QWidget>

namespace tq {

class HsbColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit HsbColorPanel(QWidget* parent);
    // Always opaque.
    QColor Color() const { return color_; }
    // Shows `c` (made opaque); does not emit Changed.
    void SetColor(const QColor& c);

signals:
    // The user moved the selection.
    void Changed(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QRect SquareArea() const;
    QRect HueArea() const;
    void Pick(QPoint at);
    QColor color_{0, 0, 0};
    double hue_ = 0, sat_ = 0, val_ = 0;  // kept apart so that grey and black keep their hue
    bool pickingHue_ = false;
};

} // namespace tq
