// The full-screen view's layout and reduction steps.
#include "workspace/full_screen_rules.h"

#include <algorithm>

namespace tq {

QRectF FullScreenTargetRect(const QRectF& dest, QSize picture) {
    if (picture.width() <= 0 || picture.height() <= 0) return {};
    const QRectF area = dest.adjusted(50, 50, -50, -50);
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    return QRectF(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

std::vector<QSize> FullScreenReductionSteps(QSize picture, int W, int H) {
    if (W < 1 || H < 1 || (W >= picture.width() && H >= picture.height())) return {};
    std::vector<QSize> steps;
    int cw = picture.width(), ch = picture.height();
    while (cw >= 2 * W && ch >= 2 * H) {
        cw = std::max(cw / 2, W);
        ch = std::max(ch / 2, H);
        steps.emplace_back(cw, ch);
    }
    // The last step draws into W x H, unless halving already landed there.
    if (steps.empty() || steps.back() != QSize(W, H)) steps.emplace_back(W, H);
    return steps;
}

} // namespace tq
