#pragma once
// Widgets of the gallery strip: one thumbnail, and the small rounded menu row.
#include <functional>

#include <QImage>
#include <QWidget>

namespace tq {

// A 102 x 102 rounded tile showing one gallery picture, fitted and centred; a source
// picture carries a small light-blue dot at the top (the tile stays empty until its
// thumbnail is set). `Tag` is the picture's index in the gallery (newest first).
class GalleryThumbnail : public QWidget {
public:
    static constexpr int kSide = 102;
    GalleryThumbnail(QWidget* parent, const QImage& thumbnail, bool isSource);
    int Tag = 0;
    QString ShortName;  // "Source image", "Tintoramique image" or the file name
    QString TagString;  // the tooltip text
    bool IsSource() const { return isSource_; }
    const QImage& Thumbnail() const { return thumbnail_; }
    // The thumbnail made later: shown from the next paint.
    void SetThumbnail(const QImage& thumbnail);
    // Draws only while `expanded` says the strip is open.
    std::function<bool()> Expanded;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage thumbnail_;
    bool isSource_ = false;
};

} // namespace tq
