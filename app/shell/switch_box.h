#pragma once
// The window's on/off switch: a rounded track with a round thumb that glides to the
// right end when the switch turns on and back when it turns off, and its caption to
// the right. A check box underneath, so every check-box signal and call works.
#include <QCheckBox>

class QVariantAnimation;

namespace tq {

class SwitchBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kTrackWidth = 38, kTrackHeight = 18, kTrackRadius = 8;
    static constexpr int kThumbWidth = 18, kThumbHeight = 16;
    static constexpr int kGlideMs = 50;
    static constexpr uint32_t kTrackOn = 0xFF61B9D2, kTrackOff = 0x2EFFFFFF;
    static constexpr uint32_t kThumbOn = 0xFFFFFFFF, kThumbOff = 0xFF808080;

    explicit SwitchBox(const QString& text, QWidget* parent = nullptr);

    // The thumb's left edge inside the track, and where it rests for a state.
    double ThumbX() const { return thumbX_; }
    static double ThumbRestX(bool on) { return on ? kTrackWidth - kThumbWidth - 1 : 1; }
    QColor TrackColor() const;
    QColor ThumbColor() const;
    // The running glide (for driving its time in tests).
    QVariantAnimation* Glide() const { return glide_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void GlideTo(bool on);

    double thumbX_ = 1;
    QVariantAnimation* glide_ = nullptr;
};

} // namespace tq
