// Pictures to look at, written only when TM_CLASSIC_PICTURES names a folder: the
// paint tiles as a contact sheet, and per test photograph every style's graded
// scene, its direction field drawn over the photograph, and the plane map's borders.
#include "effects/classic/paint_tiles.h"
#include "effects/classic/painter.h"
#include "effects/classic/plane_map.h"
#include "effects/classic/unit_tables.h"
#include "classic_test_pictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cmath>

using namespace tq;
using namespace tq::classic;

namespace {

// Writes PNG sheets for judging the painters by eye; apart from the check that each file was
// saved, nothing is asserted about the pictures. Each test skips itself when the folder variable
// is unset or empty. Otherwise it computes data from the tile bank, a Painter or BuildPlaneMap,
// turns it into equally sized images, labels them and lets Sheet join them into one file. The
// folder must already exist, since saving does not create it.
QString Folder() { return qEnvironmentVariable("TM_CLASSIC_PICTURES"); }

// The order here is the cell order on the sheets: 13 effects in four columns fill three rows and
// leave effect 508 alone in the fourth.
const int kEffects[] = {600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 508};
const char* const kPhotos[] = {"astronaut.png", "camera.png", "chelsea.png", "coffee.png", "page.png"};

// Reads the scene planes in the order red, green, blue, unlike the painters' pictures, whose bytes
// run blue, green, red.
QImage SceneImage(const Painter& p) {
    QImage out(p.W, p.H, QImage::Format_RGB32);
    for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x) {
            const size_t i = size_t(y) * p.W + x;
            out.setPixel(x, y, qRgb((*p.SceneB[0])[i], (*p.SceneB[1])[i], (*p.SceneB[2])[i]));
        }
    return out;
}

// Short strokes along the field every `step` pixels over a faded photograph.
QImage FieldImage(const Painter& p, const QImage& photo, int step) {
    // The photograph is not rescaled, so it must have the painter's size for the strokes to lie
    // over the right pixels.
    QImage out = photo.convertToFormat(QImage::Format_RGB32);
    QPainter g(&out);
    g.fillRect(out.rect(), QColor(255, 255, 255, 150));
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(200, 20, 20), 1.3));
    for (int y = step / 2; y < p.H; y += step)
        for (int x = step / 2; x < p.W; x += step) {
            const auto [c, s] = p.FlowAt(float(x), float(y));
            // Each stroke reaches 0.45 steps to both sides of its grid point. With a step of 12
            // and a unit direction that is 10.8 pixels in all, so neighbours in line do not run
            // into each other.
            const double h = step * 0.45;
            g.drawLine(QPointF(x - c * h, y - s * h), QPointF(x + c * h, y + s * h));
        }
    return out;
}

void Label(QImage& img, const QString& text) {
    QPainter g(&img);
    // The strip allows 8 pixels a character, an estimate and not a measured width: "tile 0" gets
    // 12 + 48 = 60 pixels. It covers the top 18 rows of the picture it is drawn on.
    g.fillRect(QRect(0, 0, 12 + 8 * text.size(), 18), QColor(0, 0, 0, 170));
    g.setPen(Qt::white);
    g.drawText(QRect(4, 0, 8 * text.size() + 8, 18), Qt::AlignVCenter, text);
}

QImage Sheet(const std::vector<QImage>& cells, int columns) {
    // Needs at least one cell. The first sets the grid size and the others are drawn unscaled, so
    // a larger cell would run over its neighbours.
    const int w = cells[0].width(), h = cells[0].height();
    // Rounds up, so a part-filled last row still gets its space: 13 cells in 4 columns give 16 / 4
    // = 4 rows.
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    QImage out(columns * (w + 4) + 4, rows * (h + 4) + 4, QImage::Format_RGB32);
    out.fill(QColor(60, 60, 60));
    QPainter g(&out);
    for (size_t k = 0; k < cells.size(); ++k)
        g.drawImage(4 + int(k % columns) * (w + 4), 4 + int(k / columns) * (h + 4), cells[k]);
    return out;
}

} // namespace

TEST(ClassicPictures, PaintTilesContactSheet) {
    if (Folder().isEmpty()) GTEST_SKIP() << "TM_CLASSIC_PICTURES is not set";
    // Loads the bank before its count and texels are read below.
    LoadPaintTiles();
    std::vector<QImage> cells;
    for (int t = 0; t < PaintTileCount(); ++t) {
        QImage img(512, 128, QImage::Format_RGB32);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 512; ++x) {
                const float v = PaintTileBank()[size_t(t) * kPaintTileTexels + size_t(y) * 512 + x];
                // Maps 0 to mid grey 128, 0.6 to 255 and -0.6 to 1; stronger values are clamped,
                // so they show as flat white or black.
                const int grey = std::clamp(int(std::lround(128 + v * 127 / 0.6f)), 0, 255);
                img.setPixel(x, y, qRgb(grey, grey, grey));
            }
        Label(img, QStringLiteral("tile %1").arg(t));
        cells.push_back(img);
    }
    ASSERT_TRUE(Sheet(cells, 2).save(Folder() + "/paint_tiles.png"));
}

TEST(ClassicPictures, ScenesAndDirectionFields) {
    if (Folder().isEmpty()) GTEST_SKIP() << "TM_CLASSIC_PICTURES is not set";
    for (const char* name : kPhotos) {
        const QImage photo(ClassicPhotoPath(name));
        const OPImage img = ToOPImage(photo);
        std::vector<QImage> scenes, fields;
        for (int effect : kEffects) {
            const CPStyle style = CPStyleForEffect(effect, 50, 60, 50, 50, 50);
            // Zero reference side, offsets and full size make this a run on the whole picture.
            // Constructing the painter is enough here: the scene and the field are read from it
            // without painting.
            Painter p(img, style, 0, false, 0, 0, 0, 0, nullptr, false);
            const QString key = QString::fromStdString(CPStyleKey(effect));
            QImage scene = SceneImage(p);
            Label(scene, QStringLiteral("%1 %2").arg(effect).arg(key));
            scenes.push_back(scene);
            QImage field = FieldImage(p, photo, 12);
            Label(field, QStringLiteral("%1 %2").arg(effect).arg(key));
            fields.push_back(field);
        }
        // Keeps the part before the first dot, so "coffee.png" gives coffee_scenes.png and
        // coffee_directions.png. Both sheets share one cell order and can be compared cell by
        // cell.
        const QString base = Folder() + "/" + QString(name).section('.', 0, 0);
        ASSERT_TRUE(Sheet(scenes, 4).save(base + "_scenes.png"));
        ASSERT_TRUE(Sheet(fields, 4).save(base + "_directions.png"));
    }
}

TEST(ClassicPictures, PlaneMapBorders) {
    if (Folder().isEmpty()) GTEST_SKIP() << "TM_CLASSIC_PICTURES is not set";
    for (const char* name : kPhotos) {
        const QImage photo(ClassicPhotoPath(name));
        const OPImage img = ToOPImage(photo);
        FloatPlane planes[3];
        for (auto& p : planes) p.resize(size_t(img.W) * img.H);
        for (int y = 0; y < img.H; ++y)
            for (int x = 0; x < img.W; ++x)
                for (int c = 0; c < 3; ++c) planes[c][size_t(y) * img.W + x] = img.Row(y)[x * 3 + 2 - c] / 255.0f;
        // The modern style's settings at the photograph's own scale.
        const CPStyle s = CPStylePreset("modern");
        // Lengths in the style count for a long side of 1600 pixels. A photograph 800 pixels long
        // gives u = 0.5, which halves the cell, smoothing and softness and quarters the minimum
        // area, because that is a squared length. The cost limit and the growth are passed
        // unscaled.
        const float u = std::max(img.W, img.H) / 1600.0f;
        PlaneMapSettings m;
        m.Cell = s.PlaneCell * u, m.MaxCost = s.Planes, m.MinArea = (s.PlaneMin * u) * (s.PlaneMin * u);
        m.SmoothSigma = 6 * u, m.Soft = s.PlaneSoft * u, m.CenterX = img.W / 2.0f, m.CenterY = img.H / 2.0f;
        // Half the diagonal, the distance from the centre to a corner: 500 for an 800 x 600
        // picture.
        m.Radius = std::sqrt(float(img.W * img.W + img.H * img.H)) / 2, m.Grow = s.PlaneGrow;
        const FloatPlane* in[3] = {&planes[0], &planes[1], &planes[2]};
        const PlaneMap map = BuildPlaneMap(in, img.W, img.H, nullptr, m);
        QImage flat(img.W, img.H, QImage::Format_RGB32), borders = photo.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.H; ++y)
            for (int x = 0; x < img.W; ++x) {
                // A label indexes the mean colours in threes, so label 2 reads entries 6, 7 and 8.
                const int32_t l = map.Labels[size_t(y) * img.W + x];
                flat.setPixel(x, y, qRgb(int(map.Mean[l * 3] * 255 + 0.5f), int(map.Mean[l * 3 + 1] * 255 + 0.5f),
                                         int(map.Mean[l * 3 + 2] * 255 + 0.5f)));
                // Looking only right and down marks each border on one side, which keeps the line
                // one pixel thin; the bounds tests keep the last column and row from reading past
                // the labels.
                const bool edge = (x + 1 < img.W && map.Labels[size_t(y) * img.W + x + 1] != l) ||
                                  (y + 1 < img.H && map.Labels[size_t(y + 1) * img.W + x] != l);
                if (edge) borders.setPixel(x, y, qRgb(255, 40, 40));
            }
        Label(flat, QStringLiteral("%1 planes").arg(map.Count));
        const QString base = Folder() + "/" + QString(name).section('.', 0, 0);
        ASSERT_TRUE(Sheet({borders, flat}, 2).save(base + "_planes.png"));
    }
}
