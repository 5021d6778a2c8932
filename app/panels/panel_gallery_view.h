#pragma once
// A side panel's gallery: 120 x 120 tiles on a 130 pitch in rows that fill its width,
// each showing its picture (fitted, or tiled at natural size for textures) above its
// name; the selected tile has a blue outline. A click or the arrow keys select; the
// selected tile is scrolled into view.
#include <QImage>
#include <QScrollArea>
#include <QString>

#include <vector>

namespace tq {

class PanelGalleryView : public QScrollArea {
    Q_OBJECT
public:
    struct Tile {
        QString name;
        QImage thumbnail;  // what the tile shows
    };
    // Tiles show their thumbnail fitted, or (tiled) repeated from the top-left corner.
    PanelGalleryView(QWidget* parent, bool tiled);

    void SetTiles(std::vector<Tile> tiles);
    int Count() const { return int(tiles_.size()); }
    const Tile& TileAt(int index) const { return tiles_[size_t(index)]; }
    void SetThumbnail(int index, const QImage& thumbnail);
    int IndexOf(const QString& name) const;
    int Selected() const { return selected_; }
    int Columns() const;
    // Selects a tile (announced by `selected`); with `toTop` the view starts at its top,
    // otherwise it is scrolled just into view.
    void Select(int index, bool toTop);
    // No tile selected (nothing announced).
    void ClearSelection();
    // The arrow keys' move; nothing outside the gallery.
    void Navigate(int delta, bool vertical);
    // The tile's rectangle in the content.
    QRect TileRect(int index) const;
    void SetPlateColor(const QColor& colour);

signals:
    void selected(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();
    void PaintContent();

    QWidget* content_ = nullptr;
    std::vector<Tile> tiles_;
    int selected_ = -1;
    bool tiled_ = false;
    QColor plate_{0x31, 0x41, 0x58};
};

} // namespace tq
