#pragma once
// The gallery's right-click menu on a thumbnail: "Set as Result" and "Set as Source".
// It closes itself once the pointer wanders off it.
#include "gfx/image.h"

#include <QObject>
#include <QPoint>

#include <functional>

class QTimer;
class QWidget;

namespace tq {

class GalleryStore;
class RoundedRect;
struct WorkPictures;

class GalleryMenu : public QObject {
    Q_OBJECT
public:
    GalleryMenu(QWidget* window, GalleryStore& store, const WorkPictures& pictures);

    // Opens the menu for item `index` at `windowPos`.
    void Show(int index, QPoint windowPos);
    void Hide();
    bool IsOpen() const;
    // The menu's commands on the item it was opened for.
    void SetAsSource();
    void SetAsResult();
    // The picture of item `index` as a result: a picture that came from an SVG file is
    // drawn from the file again when it is still there.
    SharedPicture ResultPicture(int item) const;

    RoundedRect* panel = nullptr;             // FGalleryContextMenu
    RoundedRect* setAsResultRow = nullptr;
    RoundedRect* setAsSourceRow = nullptr;
    int index = -1;                           // the item the menu was opened for
    // An SVG file's picture (not raster only: it makes the file's vector result the
    // pending one); unset, the file is not read again.
    std::function<SharedPicture(const QString& fileName)> loadSvgFile;

signals:
    void sourceChosen(const tq::SharedPicture& picture);
    // With the vector stamp the gallery kept for the picture (0 for none).
    void resultChosen(const tq::SharedPicture& picture, int vectStamp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();

    QWidget* window_;
    GalleryStore& store_;
    const WorkPictures& pictures_;
    QTimer* timer_ = nullptr;
};

} // namespace tq
