#pragma once
// The floating window in which the user picks the colour (with alpha) of the shape
// contours that some stylize effects draw: a small colour panel under a title strip,
// a close cross, dragged by its body.
#include "app/shell/rounded_rect.h"

namespace tq {

// Hue across, saturation down, and an alpha strip at the bottom.
class ColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit ColorPanel(QWidget* parent);
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);

signals:
    void Changed(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Pick(QPoint at);
    QRect HueArea() const;
    QRect AlphaArea() const;
    QColor color_{0, 0, 0, 255};
    bool pickingAlpha_ = false;
};

class ContourColorWindow : public RoundedRect {
    Q_OBJECT
public:
    explicit ContourColorWindow(QWidget* parent);
    void SetColor(uint32_t argb);
    // The panel's colour with its alpha.
    uint32_t ReadColor() const;
    ColorPanel* Panel() const { return panel_; }
    RoundedRect* CloseRect() const { return close_; }

signals:
    void ColorChanged(uint32_t argb);
    void CloseClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorPanel* panel_ = nullptr;
    RoundedRect* close_ = nullptr;
    bool dragging_ = false;
    QPoint last_;
};

} // namespace tq
