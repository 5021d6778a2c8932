#pragma once
// The gallery strip along the bottom of the workspace: a thumbnail of every picture the
// window produced or opened (newest at the left), pictures added from files with its
// "+" button, collapsed to a thin bar until its tab opens it. A thumbnail shows the
// hover card while the pointer rests on it, the menu on the right button, and can be
// dragged onto the canvas.
#include "gfx/image.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

class QDrag;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace tq {

class GalleryHoverCard;
class GalleryMenu;
class GalleryStore;
class GalleryThumbnail;
class Prompts;
class RoundedRect;
struct WorkPictures;

class GalleryStrip : public QObject {
    Q_OBJECT
public:
    // The strip and its tab lie over the bottom of `host` (the canvas's host); the hover
    // card and the menu are children of `window`.
    GalleryStrip(QWidget* window, QWidget* host, const WorkPictures& pictures, Prompts& prompts);
    ~GalleryStrip() override;
    // The strip's content, the hover card and the menu (after the window's other parts,
    // so that the card and the menu lie above them).
    void Build();

    GalleryStore& Store() { return *store_; }
    GalleryHoverCard& HoverCard() { return *card_; }
    GalleryMenu& Menu() { return *menu_; }
    bool Expanded() const;
    std::vector<GalleryThumbnail*> Thumbnails() const;

    // The history saved a state: its new pictures join the strip.
    void AddSaved(const SharedPicture& display, const SharedPicture& source, bool isSourceChange);
    void AddThumbnail(const SharedPicture& image, bool isSource, const QString& fileName);
    // The "+" button: a picture file joins the strip.
    void AddFromFile();
    // The tab: the strip opens or closes.
    void Toggle();
    // The strip anchored to the bottom of its host, the tab at its right end.
    void Reposition();
    // The tab's text and hints in the language shown.
    void RefreshHints();
    // No thumbnails, the strip closed (the full reset).
    void Clear();

    // A thumbnail is being dragged; it was dropped on the canvas.
    bool Dragging() const { return draggedIndex >= 0; }
    void DropDragged();

    RoundedRect* strip = nullptr;     // HistoryRect
    QPushButton* tab = nullptr;       // HistoryToggle
    QToolButton* addButton = nullptr;  // BtnAddToGallery
    QScrollArea* scroll = nullptr;
    QWidget* row = nullptr;           // the thumbnails
    QWidget* container = nullptr;     // the add button and the row, shown while open
    int draggedIndex = -1;
    // The vector stamp of the thumbnail last dropped to be blended.
    int droppedVectStamp = 0;
    // Runs a thumbnail drag (QDrag::exec unless replaced: tests end it themselves).
    std::function<Qt::DropAction(QDrag& drag)> runDrag;
    // The vector stamp a picture carries when it is added (unset: none).
    std::function<int(const SharedPicture& picture)> vectStampOf;
    // The picture of an SVG file added with "+", drawn without touching the pending
    // vector result (raises for an unreadable file); unset, SVG files add nothing.
    std::function<SharedPicture(const QString& fileName)> loadSvgRaster;

signals:
    // A thumbnail dropped on the canvas: an empty canvas takes the picture, a picture
    // on the canvas is blended with it.
    void pictureDropped(const tq::SharedPicture& picture);
    void blendRequested(const tq::SharedPicture& picture);
    // The strip opened or closed.
    void toggled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutTab();
    void StartDrag(GalleryThumbnail* thumb, QPointF pos);

    QWidget* window_;
    QWidget* host_;
    const WorkPictures& pictures_;
    Prompts& prompts_;
    std::unique_ptr<GalleryStore> store_;
    bool adding_ = false;  // within the store's Add, before the new tile exists
    GalleryHoverCard* card_ = nullptr;
    GalleryMenu* menu_ = nullptr;
};

} // namespace tq
