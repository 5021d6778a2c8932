#pragma once
// The pop-art screen print: the picture as a 2 x 2 grid of half-size panels, each
// simplified into flat areas of five colour roles (ground, figure, yellow, third
// colour, red accent) in its own palette row, with dark ink on shadows and outlines,
// a colour layer slightly out of register, mottled ink, a slight tint drift and a
// woven screen over everything. The picture is analysed once at panel size (at most
// about 1.5 megapixels); the output pass then paints any part of the whole result
// from that analysis, so a crop equals the same region of the whole print.
#include "effects/classic/box_blur.h"
#include "effects/oldpaint/op_image.h"
#include "effects/oldpaint/op_team.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq::classic {

// Percent steps of a print: 5, 25, 45, 65 during the analysis, 73, 82, 91, 100 after
// each quarter of the output.
using PrintPercent = std::function<void(int32_t)>;

// The colour roles of the analysis grid.
enum PopArtRole : uint8_t { kRoleGround = 0, kRoleFigure = 1, kRoleYellow = 2, kRoleThird = 3, kRoleAccent = 4 };

// The panel palette: 8 rows of three colours (0x00RRGGBB), and the two fixed colours.
extern const uint32_t kPanelPalette[8][3];
constexpr uint32_t kPopArtYellow = 0xFFE03C;
constexpr uint32_t kPopArtAccent = 0xE2231A;

// What the output pass needs of the picture: the panel and grid sizes, a role per
// grid pixel and the ink field (ink where it is above 0).
struct PopArtAnalysis {
    int32_t W0 = 0, H0 = 0;  // the whole picture
    int32_t TW = 0, TH = 0;  // one panel: (W0 + 1) div 2 x (H0 + 1) div 2
    int32_t PW = 0, PH = 0;  // the analysis grid (at least 8 x 8)
    std::vector<uint8_t> Roles;  // PW x PH, row-major
    FloatPlane Ink;              // PW x PH
    bool Grey = false;           // the picture's mean colour spread is below 0.06
    bool Figure = false;         // a figure was found (else the brightness ranking)
};

// Panel and grid sizes of a w0 x h0 picture, without analysing it.
PopArtAnalysis PopArtLayout(int32_t w0, int32_t h0);

// The palette row of panel 0 for parameter p4: (clamp(p4, 0, 100) * 8) div 101.
int32_t PopArtBase(int32_t p4);

// Skin tones: hue under 35 or over 340 degrees, saturation strictly between 0.07 and
// 0.7, value above 0.25.
bool PopArtIsSkin(float r, float g, float b);

// The count-weighted median of one value per region: the value of the first region,
// in ascending order of values (values equal within max(0.0001 x the smaller
// magnitude, 0.0001) keep the order of their region numbers), at which twice the
// running count reaches the total count; 0 without regions.
float PopArtWeightedMedian(const std::vector<float>& values, const std::vector<int32_t>& counts);

// The roles of the brightness ranking (no figure): regions from the brightest luma
// (ties as above), figure while fewer than 45 % of `total` pixels were walked, yellow
// while fewer than 80 %, then the third colour.
std::vector<uint8_t> PopArtRanking(const std::vector<float>& luma, const std::vector<int32_t>& counts,
                                   int64_t total);

// Analyses the whole picture `src` (blue, green, red) with the simplification p1,
// outline ink p2 and shadow ink p3; progress (when given) receives 5, 25, 45 and 65.
PopArtAnalysis AnalysePopArt(const OPImage& src, int32_t p1, int32_t p2, int32_t p3, OPTeam* team,
                             const PrintPercent& progress);

// Paints the part (ax, ay, aw x ah) of the whole print from `analysis` with the
// palette p4 and the screen p5 into `dst` (aw x ah), in four quarters of rows with
// progress 73, 82, 91 and 100.
void PaintPopArt(const PopArtAnalysis& analysis, int32_t p4, int32_t p5, int32_t ax, int32_t ay, int32_t aw,
                 int32_t ah, OPTeam* team, const PrintPercent& progress, OPImage& dst);

// The print of `src` (the whole picture) into `dst`: the part at (ax, ay) of aw x ah
// pixels, or the whole picture when aw < 1. Its own worker team lives for the call;
// an exception (a cancelled run raised from progress) or a picture without pixels
// leaves `dst` as it was.
void CPSerigraf(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                int32_t ax, int32_t ay, int32_t aw, int32_t ah, const PrintPercent& progress);

} // namespace tq::classic
