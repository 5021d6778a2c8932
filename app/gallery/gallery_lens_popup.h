#pragma once
// The gallery's magnifier: a round glass lens, 440 x 440, that shows the picture
// region under the pointer with a slight barrel magnification, colour fringes at the
// rim, a soft rim light, an inner shadow and highlights that drift a little each
// time it is redrawn. The lens picture is rebuilt only when the picture, the region
// or the size changes.
#include "gfx/image.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <vector>

namespace tq {

class GalleryLensPopup : public QWidget {
public:
    static constexpr int kSize = 440;
    explicit GalleryLensPopup(QWidget* parent);

    // The picture shown (nil: only the empty glass).
    void SetPicture(const SharedPicture& picture);
    SharedPicture Picture() const { return picture_; }
    // The pointer within the thumbnail, each coordinate 0..1.
    void SetMagnifyPos(QPointF pos);
    QPointF MagnifyPos() const { return magnify_; }
    // Seconds for the drifting highlights (a steady clock unless replaced).
    std::function<double()> Clock;
    // The magnifier drawn into the rectangle `d` of `painter`.
    void Draw(QPainter& painter, const QRectF& d);
    // How many times the lens picture was built (the cache's work).
    int LensBuilds() const { return lensBuilds_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildLens(const QRectF& source, double scale, QSize size);
    void BuildOverlay(QSize size, double radius);

    SharedPicture picture_;
    QPointF magnify_{0.5, 0.5};
    SharedPicture lensKeyImage_;
    QPointF lensKeyOrigin_{-1, -1};
    QSize lensSize_;
    QImage lensImage_;  // the distorted lens picture
    QImage rimLayer_;   // the blurred lens picture kept only near the rim, with its light
    QImage overlay_;    // inner shadows
    std::vector<uint32_t> srcPixels_, dstPixels_;
    int lensBuilds_ = 0;
};

} // namespace tq
