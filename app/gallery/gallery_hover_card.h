#pragma once
// What shows while the pointer rests on a gallery thumbnail: the round magnifier above
// it (below when there is no room) and a tooltip beside the pointer with the picture's
// name, size and what the mouse does with it. A watch closes both once the pointer has
// left the thumbnail.
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>

#include <functional>

class QAbstractAnimation;
class QLabel;
class QTimer;
class QWidget;

namespace tq {

class GalleryLensPopup;
class GalleryStore;
class GalleryThumbnail;
class RoundedRect;

class GalleryHoverCard : public QObject {
public:
    // The card's parts are children of `window`, above its other parts.
    // The lens comes with AddLens, after the menu: it lies above it.
    GalleryHoverCard(QWidget* window, GalleryStore& store);
    void AddLens();

    void Enter(GalleryThumbnail* thumb);
    void Move(GalleryThumbnail* thumb, QPointF pos);
    void Leave(GalleryThumbnail* thumb);
    void Hide();

    RoundedRect* tooltip = nullptr;  // FGalleryTooltip
    GalleryLensPopup* lens = nullptr;  // FGalleryPopup
    int index = -1;                  // the item the lens shows
    // Nothing shows while the thumbnails' menu is open.
    std::function<bool()> menuOpen;

private:
    void ShowTooltip(const QString& text, QPoint windowPos);
    void PlaceTooltip(QPoint windowPos);
    void FollowPointer();
    void Watch();

    QWidget* window_;
    GalleryStore& store_;
    QLabel* tooltipLabel_ = nullptr;
    QAbstractAnimation *fadeIn_ = nullptr, *fade_ = nullptr;
    QTimer* hoverTimer_ = nullptr;
    QPointer<QWidget> hovered_;
};

} // namespace tq
