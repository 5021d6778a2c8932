#include "effects/effect_admission_table.h"

namespace tq {

namespace {

// Peak memory per pixel: measured with /usr/bin/time -v (maximum resident set) on
// the headless mode, P1..P5 = 50, on a photograph with fine noise at 1800 x 1200 and
// 3600 x 2400; the figure is the growth of the peak between the two sizes per added
// pixel (what the fixed part of the program takes is already spent when the memory
// left is asked), with a sixth on top for pictures that work the effects harder, and
// never under 16 (the decoded file, its converted copy, source and result).
// The space-filling effects (500, 502, 503): measured again after their summed-area
// tables were made smaller. Cartoon (501): measured again after its line finder's
// maps were made narrower (30.5 bytes per added pixel).
// Vectorize (505): its peak at 12 megapixels less the loaded picture, a sixth on top.
// Watercolor 3, Brushstrokes 3 and the filter chain (311, 312, 612, 613): the peak
// at 12 and 48 megapixels, less the program's fixed part, with the same sixth on top.
// Palette knife and Impressionist (309, 310) the same way: 28.2 and 22.1 bytes per
// added pixel between 12 and 48 megapixels, the palette knife's with its 2-byte error
// plane added (measured without it); a sixth on top.
// Line halftone (506): the growth of its raster run (which keeps its per-pixel fields
// for the vector form) plus what its run with "SVG format" on takes beyond that at 48
// megapixels (the regions and the picture they are drawn beside), a sixth on top.
// Classic oil and the classic painter styles (600-610): Classic oil's peak grew by
// 81 bytes per added pixel from 3 to 12 megapixels and by 79 from 12 to 48; with a
// sixth on top (the styles' peaks at 12 megapixels were no higher).
// Abstract (507) analyses at most about 2 megapixels: its peak grew by 8 bytes per
// added pixel from 3 to 12 megapixels, so it takes the floor of 16. Modern art (508)
// is a classic painter: 81 bytes per added pixel from 3 to 12 megapixels, as Classic
// oil, with the same sixth on top.
// The city view (611) peaked at 87 bytes a pixel over a whole 48-megapixel run (its map
// and ruled lines on top of the painter's planes); a sixth on top.
// The pop-art print (614): its peak grew by 14.3 bytes per added pixel from 12 to 48
// megapixels (its analysis is capped at 1.5 megapixels); a sixth on top.
// Smooth painting (306) and Gouache (308) measured again after their speed work: 35.7
// and 42.0-43.8 bytes per added pixel (306 keeps two more passes' scores and templates
// while it matches them in one sweep); a sixth on top.
// Smallest pictures: below them the effect gave a fully transparent or a white page
// (with its factory parameters or with 50 for each).
const EffectAdmission kAdmissions[] = {
    // number, bytes per pixel, smallest width, smallest height
    {100, 23, 1, 1}, {101, 22, 2, 2}, {102, 16, 3, 3}, {103, 35, 6, 6}, {104, 28, 2, 2},
    {200, 19, 1, 1}, {201, 19, 5, 5}, {202, 18, 8, 8}, {203, 31, 2, 2}, {204, 36, 2, 2},
    {300, 23, 1, 1}, {301, 34, 4, 4}, {302, 16, 1, 1}, {303, 16, 24, 24}, {304, 16, 56, 56},
    {305, 25, 10, 10}, {306, 42, 1, 1}, {307, 16, 20, 20}, {308, 51, 4, 4},
    {309, 36, 28, 28}, {310, 26, 3, 3}, {311, 38, 1, 1}, {312, 38, 3, 3},
    {400, 26, 1, 1}, {401, 16, 1, 1}, {402, 18, 1, 1}, {403, 16, 1, 1}, {404, 19, 1, 1}, {405, 20, 1, 1},
    {406, 19, 1, 1},
    {500, 51, 4, 4}, {501, 36, 2, 2}, {502, 51, 4, 4}, {503, 51, 4, 4}, {504, 16, 3, 3}, {505, 35, 2, 2}, {506, 55, 3, 3},
    {507, 16, 1, 1}, {508, 95, 1, 1},
    {600, 95, 1, 1}, {601, 95, 1, 1}, {602, 95, 1, 1}, {603, 95, 1, 1}, {604, 95, 1, 1},
    {605, 95, 1, 1}, {606, 95, 1, 1}, {607, 95, 1, 1}, {608, 95, 1, 1}, {609, 95, 1, 1},
    {610, 95, 1, 1}, {611, 102, 1, 1},
    {612, 66, 1, 1}, {613, 66, 1, 1},
    {614, 17, 1, 1},
};

} // namespace

std::span<const EffectAdmission> BuiltInEffectAdmissions() { return kAdmissions; }

} // namespace tq
