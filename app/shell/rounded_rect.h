#pragma once
// The rounded, optionally outlined plate that most of the window is drawn with.
#include <QColor>
#include <QWidget>

namespace tq {

// A plain rectangle of the window: filled with its "fillColor" property, rounded by
// "cornerRadius", optionally stroked ("strokeColor", "strokeWidth", "dashed").
class RoundedRect : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ FillColor WRITE SetFillColor)
    Q_PROPERTY(QColor strokeColor READ StrokeColor WRITE SetStrokeColor)
    Q_PROPERTY(double strokeWidth READ StrokeWidth WRITE SetStrokeWidth)
public:
    explicit RoundedRect(QWidget* parent = nullptr, const QString& name = QString());
    QColor FillColor() const { return fill_; }
    void SetFillColor(const QColor& c) { fill_ = c; update(); }
    QColor StrokeColor() const { return stroke_; }
    void SetStrokeColor(const QColor& c) { stroke_ = c; update(); }
    double StrokeWidth() const { return strokeWidth_; }
    void SetStrokeWidth(double w) { strokeWidth_ = w; update(); }
    double cornerRadius = 0;
    bool dashed = false;
    int tag = 0;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_ = Qt::transparent;
    QColor stroke_ = Qt::transparent;
    double strokeWidth_ = 0;
};

} // namespace tq
