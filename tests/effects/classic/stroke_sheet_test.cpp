// A sheet of single strokes: each brush kind, two-tone, dry and wet over paint,
// rendered lit and unlit; the pictures are written to the folder that
// TM_CLASSIC_PICTURES names, when it is set (as the other classic pictures).
#include "effects/classic/canvas_render.h"
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>


using namespace tq;
using namespace tq::classic;

namespace {

// One row of the sheet. Colours are 0xRRGGBB, and a `two` of 0 means a single colour, so pure
// black can't serve as a second tone. `dry` and `wet` go straight into the painter's style before
// the stroke.
struct SheetStroke {
    int kind;
    float rad;
    uint32_t colour, two;
    float dry, wet;
    bool overPaint;
};

// With the variable unset or empty this returns before touching the disk, and no assertion depends
// on the pictures.
void SavePicture(const OPImage& img, const char* name) {
    const QString dir = qEnvironmentVariable("TM_CLASSIC_PICTURES");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    ToQImage(img).save(dir + QLatin1Char('/') + QLatin1String(name));
}

// Shift 16 picks red, 8 green and 0 blue: 0x8a2b1f at shift 16 gives 138 / 255, about 0.54.
float Channel(uint32_t c, int shift) { return float((c >> shift) & 255) / 255.0f; }

} // namespace

TEST(StrokeSheet, EveryKindLeavesLitPaint) {
    ThreadLimitPin pin(4);
    CPStyle style = CPStylePreset("oil");
    style.Relief = 0.8f, style.Specular = 0.15f, style.Shininess = 40, style.CanvasWeave = 0.6f, style.Varnish = 0;
    style.GroundR = 0.93f, style.GroundG = 0.9f, style.GroundB = 0.84f;
    const int w = 1200, h = 720;
    auto p = StrokePainter(FlatPicture(w, h, 0xe8e4d8), style);
    const SheetStroke strokes[] = {
        {0, 18, 0x8a2b1f, 0, 0.3f, 0.1f, false}, {1, 18, 0x1f4e8a, 0, 0.3f, 0.1f, false},
        {2, 18, 0x2f7a3a, 0, 0.3f, 0.1f, false}, {3, 18, 0xc28a1c, 0, 0.3f, 0.1f, false},
        {4, 18, 0x5a2f7a, 0, 0.3f, 0.1f, false}, {5, 18, 0x303030, 0, 0.3f, 0.1f, false},
        {0, 24, 0xd04020, 0x2050c0, 0.3f, 0.1f, false}, {2, 24, 0xe0c040, 0x408030, 0.3f, 0.1f, false},
        {0, 22, 0x704020, 0, 1.6f, 0.0f, false}, {1, 22, 0x204060, 0, 1.6f, 0.0f, false},
        {0, 22, 0xf0f0e8, 0, 0.2f, 0.9f, true}, {2, 22, 0x2060d0, 0, 0.2f, 0.9f, true},
    };
    const int cols = 4;
    int index = 0;
    for (const SheetStroke& s : strokes) {
        // Four cells a row, 290 by 230 pixels apart: index 5 lands in column 1, row 1, at (330,
        // 320). The last row's strokes start at y 550 and the last column's end at x 1140, inside
        // the 1200 x 720 sheet.
        const float cx = 40 + float(index % cols) * 290, cy = 90 + float(index / cols) * 230;
        p->St.Brush = s.kind, p->St.Brush2 = -1, p->St.Dryness = s.dry, p->St.Wet = s.wet;
        p->St.TwoTone = s.two ? 0.9f : 0.0f;
        if (s.overPaint) {
            // A fresh crossing stroke of another colour first.
            p->St.Wet = 0;
            // Runs almost vertically through the middle of the cell, so the sheet stroke crosses
            // it. It must precede the two-tone setup below, because a painted stroke leaves HasTwo
            // false.
            ASSERT_TRUE(StrokeEvaluation(*p).PaintStroke(BentLine(cx + 110, cy - 60, cx + 120, cy + 70, 0), 20, 0.75f,
                                                         0.2f, 0.15f, false, 77 + index));
            p->St.Wet = s.wet;
        }
        if (s.two) p->TwoR = Channel(s.two, 16), p->TwoG = Channel(s.two, 8), p->TwoB = Channel(s.two, 0);
        p->HasTwo = s.two != 0;
        const Polyline line = BentLine(cx, cy, cx + 230, cy + 20, 18);
        ASSERT_TRUE(StrokeEvaluation(*p).PaintStroke(line, s.rad, Channel(s.colour, 16), Channel(s.colour, 8),
                                                     Channel(s.colour, 0), false, 1000 + index));
        EXPECT_EQ(p->BrushKind, s.kind) << index;
        EXPECT_FALSE(p->HasTwo);
        ++index;
    }
    OPImage lit, flat;
    // Both renders come from the same finished canvas, so they differ by the lighting alone.
    CanvasRender(*p).Render(lit, true);
    CanvasRender(*p).Render(flat, false);
    SavePicture(lit, "stroke_sheet_lit.png");
    SavePicture(flat, "stroke_sheet_unlit.png");
    // Every stroke covered its centre line near the start (dry ones break up later)
    // and the light moved the paint.
    for (int i = 0; i < index; ++i) {
        // These offsets repeat the grid above and must change with it. Forty pixels along, the
        // bowed line runs about 14 below cy, so 12 is well inside even the narrowest radius of 18.
        const int x = 40 + (i % cols) * 290 + 40, y = 90 + (i / cols) * 230 + 12;
        EXPECT_GT((*p->Cov)[size_t(y) * w + x], 0.5f) << i;
    }
    int differ = 0;
    for (size_t i = 0; i < lit.Px.size(); ++i) differ += lit.Px[i] != flat.Px[i];
    // Counts entries of Px rather than whole pixels; more than a twentieth must differ.
    EXPECT_GT(differ, int(lit.Px.size() / 20));
}
