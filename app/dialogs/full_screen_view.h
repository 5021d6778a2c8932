#pragma once
// The full-screen view: one picture alone on a borderless white window, fitted with a
// 50-unit margin, centred, with a soft shadow. A click or the release of any key
// closes it.
#include "gfx/image.h"

#include <QWidget>

#include <functional>

namespace tq {

class FullScreenView : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenView(const SharedPicture& image, QWidget* parent = nullptr);

    // The picture reduced to W x H device pixels by halving, then one bilinear step;
    // the picture itself when no reduction is needed. The last reduction is cached.
    SharedPicture ScaledImageFor(int W, int H);
    const SharedPicture& CachedScaled() const { return FScaled; }
    const SharedPicture& Picture() const { return FImage; }

signals:
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    SharedPicture FImage;
    SharedPicture FScaled;
};

// Shows `picture` in a full-screen view over the whole display of `window`, modal until
// a click or a key closes it; `run`, when set, runs the shown view instead of its loop
// (tests look at it and close it).
void ShowFullScreenView(const SharedPicture& picture, QWidget* window, const std::function<void(FullScreenView&)>& run);

} // namespace tq
