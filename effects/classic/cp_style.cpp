/*
 * Turns an effect number and five user parameters into a complete CPStyle. CPStyleForEffect finds
 * the key, CPStylePreset resets a style to the defaults and lets one preset function overwrite
 * some fields, and CPApplyUserParams scales the result. The preset numbers are therefore base
 * values, not what the painter finally receives. The scaling multiplies fields in place, so it
 * must run exactly once and after the preset.
 */
#include "effects/classic/cp_style.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tq::classic {

namespace {

// N is deduced from the colour list, so colours can be added or removed without keeping a count.
// CPSetPalette takes at most 16 and drops the rest silently.
template <size_t N>
void Palette(CPStyle& s, const uint32_t (&colours)[N]) {
    CPSetPalette(s, colours, static_cast<int>(N));
}

// Brush and layer sizes stay at the defaults, so the base radii at unit 1 are 40, 20, 10 and 5. No
// palette is set either.
void Oil(CPStyle& s) {
    s.Contrast = 0.12f;
    s.ShadowR = 0.3f, s.ShadowG = 0.3f, s.ShadowB = 0.5f, s.ShadowTint = 0.12f;
    s.LightR = 1, s.LightG = 0.9f, s.LightB = 0.7f, s.LightTint = 0.1f;
}

// Base radii at unit 1 are 24, 14.4 and 8.64, as 5.18 would fall below RMin 6. Of these three
// layers only the last counts as fine. FlatBlend 0 does not remove the blend step from LayerPlan;
// CPPaint still calls it.
void Swirlane(CPStyle& s) {
    s.Brush = 2, s.TwoTone = 0.5f, s.Expressive = 0.75f, s.MixSteps = 2, s.Saturation = 1.5f, s.Contrast = 0.15f;
    s.Simplify = 16, s.SimplifyRange = 0.2f, s.RMax = 24, s.RMin = 6, s.LayerRatio = 0.6f, s.MaxLen = 7;
    s.Curvature = 0.85f, s.AngleJitter = 8, s.FlowSigma = 6, s.DefaultWeight = 0.02f, s.Swirl = 0.3f;
    s.SwirlScale = 150, s.Vortex = 1, s.JitterH = 0.04f, s.JitterS = 0.12f, s.JitterV = 0.12f;
    s.BristleShade = 0.22f, s.Dryness = 0.3f, s.Wet = 0.1f, s.Thickness = 1.4f, s.Relief = 0.5f;
    s.EdgeSoft = 0.03f, s.Taper = 0.2f, s.CapStart = 0.35f, s.CapEnd = 0.35f, s.FlatBlend = 0, s.TopUp = 0.4f;
    s.DetailFocus = 0.3f, s.GroundR = 0.85f, s.GroundG = 0.83f, s.GroundB = 0.76f;
    Palette(s, {0xF5C518, 0xE8891F, 0xC08A35, 0xD23A26, 0x9E2A3B, 0x5BAA4A, 0x1F6B52, 0x3056B0, 0x1E2F7A,
                0x162338, 0xF4EFDC});
}

// DetailLen 0 gives a length factor of 1 on every layer, so the fine layers get no longer strokes
// relative to their radius. The base radii are 18, 10.8 and 6.48.
void Lumisse(CPStyle& s) {
    s.Brush = 3, s.TwoTone = 0.45f, s.Expressive = 0.7f, s.MixSteps = 3, s.Saturation = 1.3f, s.Contrast = -0.1f;
    s.Gamma = 0.8f, s.ShadowR = 0.45f, s.ShadowG = 0.35f, s.ShadowB = 0.75f, s.ShadowTint = 0.4f;
    s.LightR = 1, s.LightG = 0.85f, s.LightB = 0.55f, s.LightTint = 0.25f, s.Simplify = 24;
    s.SimplifyRange = 0.3f, s.RMax = 18, s.RMin = 6, s.LayerRatio = 0.6f, s.Threshold = 0.06f, s.MinLen = 1.5f;
    s.MaxLen = 3, s.DetailLen = 0, s.Curvature = 0.4f, s.AngleJitter = 30, s.JitterH = 0.07f, s.JitterS = 0.2f;
    s.JitterV = 0.08f, s.BristleShade = 0.18f, s.Dryness = 0.45f, s.Wet = 0.25f, s.Thickness = 1.1f;
    s.Relief = 0.45f, s.EdgeSoft = 0.1f, s.Taper = 0.5f, s.CapStart = 0.6f, s.CapEnd = 0.8f, s.FlatBlend = 0;
    s.DetailFocus = 0.8f, s.GroundR = 0.9f, s.GroundG = 0.86f, s.GroundB = 0.78f;
    Palette(s, {0xFFF7E8, 0xF7D33C, 0xF29B2E, 0xE0442B, 0xB8325A, 0x8B5BA6, 0x4165B5, 0x2E3F95, 0x3E9E6E,
                0x2C6E58});
}

// RMax 10 is small enough for the brush scaling to start from 9 / 10 instead of its 0.52 floor: at
// P1 35 the radii run from 9 down toward an RMin of 3.6. Raising RMax here therefore raises the
// final size by less than expected.
void Planaro(CPStyle& s) {
    s.TwoTone = 0.3f, s.Expressive = 0.75f, s.MixSteps = 3, s.Saturation = 1.2f, s.ShadowR = 0.25f;
    s.ShadowG = 0.35f, s.ShadowB = 0.6f, s.ShadowTint = 0.3f, s.Simplify = 30, s.SimplifyRange = 0.12f;
    s.RMax = 10, s.RMin = 4, s.LayerRatio = 0.65f, s.Threshold = 0.06f, s.MaxLen = 7, s.DetailLen = 0;
    s.Curvature = 0, s.DefaultAngle = 60, s.DefaultWeight = 5, s.Hatch = 4, s.HatchSpacing = 1.1f;
    s.JitterH = 0.03f, s.JitterS = 0.12f, s.JitterV = 0.1f, s.Opacity = 0.85f, s.BristleShade = 0.15f;
    s.Wet = 0.05f, s.Thickness = 0.7f, s.Relief = 0.3f, s.EdgeSoft = 0.12f, s.CapStart = 0.35f, s.CapEnd = 0.6f;
    s.FlatBlend = 0, s.DetailFocus = 0.6f, s.TopUp = 0.5f, s.GroundR = 0.93f, s.GroundG = 0.91f, s.GroundB = 0.86f;
    Palette(s, {0x2E4A7C, 0x5D7FA8, 0x6F8A3E, 0x3F6B45, 0xC8963E, 0xB5602E, 0x8C3B2A, 0xE7C98A, 0xF2EDE0,
                0x2B2A2A});
}

// RMax is under 9, so the brush scaling leaves it at 6.5 when P1 is 35. With P2 at 25 that gives
// two layers, 6.5 and 5.2, and neither is fine, since that starts at the third. BlurFactor 1 sets
// the reference to the full radius, twice the default share.
void Pointelle(CPStyle& s) {
    s.Brush = 5, s.TwoTone = 0, s.Divisionism = 1, s.Contrast = 0.05f, s.Underpaint = 12, s.UnderpaintMix = 0.1f;
    s.Simplify = 20, s.SimplifyRange = 0.2f, s.BlurFactor = 1, s.RMax = 6.5f, s.RMin = 5, s.LayerRatio = 0.8f;
    s.Threshold = 0, s.GridFactor = 1.4f, s.SeedJitter = 1, s.MinLen = 0, s.MaxLen = 0, s.DetailLen = 0;
    s.Curvature = 0, s.AngleJitter = 0, s.JitterH = 0.015f, s.JitterV = 0.05f, s.Quality = 0;
    s.BristleContrast = 0.1f, s.BristleShade = 0.05f, s.Dryness = 0, s.Wet = 0, s.Thickness = 0.35f;
    s.Relief = 0.3f, s.EdgeSoft = 0.2f, s.Taper = 0, s.CapStart = 1, s.CapEnd = 1, s.FlatBlend = 0;
    s.DetailFocus = 0, s.TopUp = 0.6f, s.GroundR = 0.95f, s.GroundG = 0.93f, s.GroundB = 0.88f;
    Palette(s, {0xFFF6E0, 0xFFD83D, 0xF28C28, 0xE0362A, 0xC23A7A, 0x7A4FB0, 0x2F5DC0, 0x3AA0D8, 0x2E9E55,
                0x8CC04A});
}

// Highlights above 0 is what makes CPPaint run the highlight layer. Saturation lies below 1, so
// the colour parameter pushes it further down: 0.9 becomes 0.8 at P3 100.
void Umbrelle(CPStyle& s) {
    s.Brush2 = 1, s.Brush2Light = 0.55f, s.TwoTone = 0.2f, s.ThinDarks = 0.7f, s.DryLights = 1, s.Highlights = 1;
    s.Expressive = 0.85f, s.Saturation = 0.9f, s.Contrast = 0.3f, s.Gamma = 1.15f, s.ShadowR = 0.35f;
    s.ShadowG = 0.22f, s.ShadowB = 0.1f, s.ShadowTint = 0.6f, s.LightR = 1, s.LightG = 0.85f, s.LightB = 0.55f;
    s.LightTint = 0.3f, s.Vignette = 0.6f, s.Varnish = 0.5f, s.ThickLight = 1, s.Simplify = 18, s.RMax = 30;
    s.RMin = 5, s.Threshold = 0.06f, s.MinLen = 3.5f, s.MaxLen = 7, s.Curvature = 0.8f, s.AngleJitter = 10;
    s.JitterH = 0.01f, s.JitterS = 0.04f, s.JitterV = 0.03f, s.BristleContrast = 0.7f, s.BristleShade = 0.1f;
    s.Dryness = 0.4f, s.Wet = 0.45f, s.Thickness = 1.3f, s.Relief = 0.5f, s.EdgeSoft = 0.12f, s.Taper = 0.4f;
    s.FlatBlend = 0.9f, s.DetailFocus = 0.85f, s.CenterFocus = 0.7f, s.GroundR = 0.36f, s.GroundG = 0.26f;
    s.GroundB = 0.17f;
    Palette(s, {0xF2E8D0, 0xE8CF6A, 0xC8963E, 0xA8452A, 0x8A4526, 0x5A4632, 0x4A2E1E, 0x1C1814, 0x5A6E8A});
}

// Five base layers, 50, 30, 18, 10.8 and 6.48, with the last two fine. This preset sets no palette
// and keeps what the defaults leave there.
void Brisquet(CPStyle& s) {
    s.Brush = 1, s.TwoTone = 0.5f, s.Saturation = 1.05f, s.Contrast = 0.3f, s.ShadowR = 0.3f, s.ShadowG = 0.35f;
    s.ShadowB = 0.5f, s.ShadowTint = 0.25f, s.Simplify = 28, s.SimplifyRange = 0.2f, s.RMax = 50, s.RMin = 6;
    s.LayerRatio = 0.6f, s.Threshold = 0.1f, s.MaxLen = 9, s.Curvature = 0.2f, s.AngleJitter = 45;
    s.EdgeStop = 0.28f, s.JitterH = 0.01f, s.JitterS = 0.06f, s.JitterV = 0.05f, s.BristleContrast = 0.7f;
    s.BristleShade = 0.12f, s.Dryness = 0.6f, s.Wet = 0.5f, s.Thickness = 1.2f, s.EdgeSoft = 0.03f;
    s.Taper = 0.15f, s.CapStart = 0.25f, s.CapEnd = 0.4f, s.FlatBlend = 0, s.DetailFocus = 0.95f;
    s.CenterFocus = 0.8f, s.GroundR = 0.62f, s.GroundG = 0.57f, s.GroundB = 0.5f;
}

// The fifth base radius is 5.03 and only just clears RMin 5, so a slightly smaller LayerRatio or
// RMax, or a larger RMin, would cost a whole layer. Saturation 1 stays 1 at any P3. GroundG is
// left at the default 0.9.
void Brumaro(CPStyle& s) {
    s.Brush2 = 4, s.Brush2Light = 0.7f, s.TwoTone = 0.35f, s.Expressive = 0.6f, s.Saturation = 1;
    s.Contrast = -0.15f, s.Gamma = 0.7f, s.LightR = 1, s.LightG = 0.85f, s.LightB = 0.4f, s.LightTint = 0.5f;
    s.Glow = 0.45f, s.ShadowR = 0.45f, s.ShadowG = 0.32f, s.ShadowB = 0.2f, s.ShadowTint = 0.25f;
    s.Simplify = 25, s.SimplifyRange = 0.3f, s.RMax = 55, s.RMin = 5, s.LayerRatio = 0.55f, s.Threshold = 0.06f;
    s.MinLen = 3.5f, s.MaxLen = 9, s.AngleJitter = 30, s.Swirl = 0.8f, s.SwirlScale = 400, s.JitterS = 0.08f;
    s.JitterV = 0.06f, s.Opacity = 0.8f, s.BristleContrast = 0.7f, s.BristleShade = 0.1f, s.Dryness = 0.8f;
    s.Wet = 0.6f, s.Thickness = 0.6f, s.Relief = 0.5f, s.EdgeSoft = 0.15f, s.Taper = 0.4f, s.FlatBlend = 1;
    s.DetailFocus = 0.85f, s.CenterFocus = 0.8f, s.TopUp = 0.5f, s.CanvasWeave = 0.15f, s.GroundR = 0.95f;
    s.GroundB = 0.78f;
    Palette(s, {0xFFE45C, 0xF3D98B, 0xFBF4E2, 0xD9542E, 0xC58A3E, 0x7A4A2A, 0x6F86A8, 0x3F5475, 0x9A9A88});
}

// The base radii are 30, 16.5 and 9.08; the next, 4.99, misses RMin 6. Expressive is already at
// its cap of 1, so P3 above 50 cannot raise it, while Saturation 1.5 still grows to 2 at P3 100.
void Cloisara(CPStyle& s) {
    s.TwoTone = 0.15f, s.CapStart = 0.4f, s.CapEnd = 0.6f, s.Expressive = 1, s.MixSteps = 1, s.Saturation = 1.5f;
    s.Simplify = 60, s.SimplifyRange = 0.35f, s.RMax = 30, s.RMin = 6, s.LayerRatio = 0.55f, s.Threshold = 0.09f;
    s.AngleJitter = 20, s.JitterH = 0.01f, s.JitterS = 0.04f, s.JitterV = 0.03f, s.BristleContrast = 0.3f;
    s.BristleShade = 0.08f, s.Dryness = 0.1f, s.Wet = 0.1f, s.Thickness = 0.5f, s.Relief = 0.3f;
    s.EdgeSoft = 0.03f, s.Taper = 0.1f, s.FlatBlend = 1, s.DetailFocus = 0.6f, s.TopUp = 0.5f;
    s.CanvasWeave = 0.9f, s.WeaveSize = 6, s.GroundR = 0.8f, s.GroundG = 0.7f, s.GroundB = 0.55f;
    Palette(s, {0xF2C12E, 0xE08A2C, 0xD6452B, 0xC24A6E, 0x7D4A9E, 0x24457E, 0x2F8C6A, 0x1F5A45, 0x9BBF4A,
                0xF2E6C8, 0x4A2E24});
}

// BlurFactor 0.6 gives the first base layer, radius 16, a reference of 9.6. With DetailLen 0.5 the
// third, radius 5.76, gets a length factor of about 1.67, the square root of 16 / 5.76.
void Floutine(CPStyle& s) {
    s.TwoTone = 0.6f, s.Expressive = 0.7f, s.MixSteps = 3, s.Saturation = 1.4f, s.Contrast = 0.05f;
    s.Gamma = 0.75f, s.ShadowR = 0.35f, s.ShadowG = 0.45f, s.ShadowB = 0.75f, s.ShadowTint = 0.5f;
    s.LightR = 1, s.LightG = 0.82f, s.LightB = 0.76f, s.LightTint = 0.3f, s.Simplify = 14;
    s.SimplifyRange = 0.25f, s.BlurFactor = 0.6f, s.RMax = 16, s.RMin = 4, s.LayerRatio = 0.6f;
    s.Threshold = 0.065f, s.MinLen = 3, s.MaxLen = 8, s.DetailLen = 0.5f, s.Curvature = 0.25f;
    s.AngleJitter = 25, s.FlowSigma = 6, s.EdgeStop = 0.2f, s.WidthVar = 0.25f, s.DefaultAngle = 25;
    s.DefaultWeight = 0.3f, s.Swirl = 0.9f, s.SwirlScale = 35, s.JitterH = 0.05f, s.JitterS = 0.25f;
    s.JitterV = 0.12f, s.Flecks = 0.7f, s.FleshCalm = 0.8f, s.FleshTint = 0.3f, s.FleshR = 1, s.FleshG = 0.72f;
    s.FleshB = 0.66f, s.Opacity = 0.9f, s.BristleContrast = 0.5f, s.BristleShade = 0.25f, s.Dryness = 0.8f;
    s.Wet = 0.25f, s.Thickness = 0.7f, s.Relief = 0.35f, s.EdgeSoft = 0.08f, s.Taper = 0.6f, s.CapStart = 0.3f;
    s.CapEnd = 0.5f, s.FlatBlend = 0, s.CenterFocus = 0.5f, s.TopUp = 0.4f, s.CanvasWeave = 0.6f;
    s.GroundR = 0.95f, s.GroundG = 0.93f, s.GroundB = 0.88f;
    Palette(s, {0xFBF6EA, 0xF2DCA6, 0xF2C33A, 0xE2462C, 0xC8476E, 0xEDAA9A, 0x4470C2, 0x2C3E9C, 0x2E7D63,
                0x49A86E, 0x1F2638});
}

// RMax 40 and LayerRatio 0.5 come from the defaults, so changing those changes this style too. The
// base radii are 40, 20, 10 and 5, the last one equal to RMin and kept by the tolerance in
// LayerRadii.
void Quietane(CPStyle& s) {
    s.Brush = 1, s.TwoTone = 0.15f, s.Expressive = 0.6f, s.Saturation = 1.15f, s.Contrast = 0.4f;
    s.LightSplit = 0.35f, s.ShadowR = 0.18f, s.ShadowG = 0.42f, s.ShadowB = 0.45f, s.ShadowTint = 0.7f;
    s.LightR = 1, s.LightG = 0.86f, s.LightB = 0.5f, s.LightTint = 0.55f, s.Simplify = 22, s.SimplifyRange = 0.1f;
    s.RMin = 5, s.MaxLen = 12, s.DetailLen = 0.3f, s.Curvature = 0.2f, s.AngleJitter = 8, s.EdgeStop = 0.15f;
    s.DefaultWeight = 0.1f, s.JitterH = 0.01f, s.JitterS = 0.04f, s.JitterV = 0.03f, s.Opacity = 0.95f;
    s.BristleContrast = 0.7f, s.BristleShade = 0.12f, s.Dryness = 0.6f, s.Wet = 0.4f, s.Thickness = 0.9f;
    s.Relief = 0.4f, s.Taper = 0.15f, s.CapStart = 0.25f, s.CapEnd = 0.35f, s.FlatBlend = 0;
    s.DetailFocus = 0.9f, s.CenterFocus = 0.6f, s.CanvasWeave = 0.8f, s.GroundR = 0.88f, s.GroundG = 0.86f;
    s.GroundB = 0.82f;
    Palette(s, {0xF4F0E4, 0xF5D547, 0xC9A04A, 0xC8402F, 0x8E4A2E, 0x2F6E5A, 0x5E7A3A, 0x4C8DB8, 0x2F4590,
                0x1E1E22});
}

// Veduta 2 makes CPPaint build the city-view map, and RuledLines above 0 adds the ruled lines. The
// last base radius is 7.5, so the fine stage, when it runs, works at 3.75.
void Vedutano(CPStyle& s) {
    s.Brush2 = 1, s.Brush2Light = 0.55f, s.TwoTone = 0.2f, s.ThinDarks = 0.7f, s.DryLights = 1, s.Veduta = 2;
    s.VPalette = 1, s.VTable = 0.33f, s.VFine = 1, s.VSatCap = 1, s.VShadow = 0.5f, s.Contrast = 0.3f;
    s.LightR = 1, s.LightG = 0.93f, s.LightB = 0.8f, s.LightTint = 0.12f, s.ShadowR = 0.3f, s.ShadowG = 0.22f;
    s.ShadowB = 0.14f, s.ShadowTint = 0.3f, s.Simplify = 18, s.RMax = 30, s.RMin = 5, s.Threshold = 0.06f;
    s.MinLen = 3.5f, s.MaxLen = 7, s.Curvature = 0.8f, s.AngleJitter = 10, s.JitterH = 0.008f, s.JitterS = 0.03f;
    s.JitterV = 0.03f, s.BristleContrast = 0.7f, s.BristleShade = 0.1f, s.Dryness = 0.4f, s.Wet = 0.45f;
    s.Relief = 0.45f, s.EdgeSoft = 0.12f, s.Taper = 0.4f, s.Pointed = 0.7f, s.FlatBlend = 0.9f;
    s.DetailFocus = 0.85f, s.CenterFocus = 0, s.ThickLight = 0.6f, s.CanvasWeave = 0.5f, s.GroundR = 0.62f;
    s.GroundG = 0.42f, s.GroundB = 0.3f, s.RuledLines = 1.25f;
    Palette(s, {0xF6F0DE, 0xE8D49A, 0xC9A14E, 0xA9773B, 0x8B4A2C, 0xB0533A, 0xC9482F, 0x74835E, 0x34506E,
                0x6F8FA8, 0x5B4731, 0x28241F});
}

// Shared by Modern and Abstract, so an edit changes both. Its 15 colours leave room for one more.
constexpr uint32_t kModernPalette[] = {0xF4F0E2, 0xF4DC3C, 0xF0B418, 0xEE7A1E, 0xDC3A26, 0xA81E34, 0xEEA0B0, 0x7C3C9C,
                                       0x24409C, 0x3C78C8, 0x8CC0E0, 0x2E9E5A, 0x1E6448, 0xA8C83C, 0x161616};

// With the default RMax and ratio and RMin 6, the base radii are 40, 20 and 10. Saturation 1 is
// not moved by the colour parameter. Only the blue part of the ground is set; red and green are
// the defaults.
void Modern(CPStyle& s) {
    s.Planes = 16, s.PlaneCell = 11, s.PlaneMin = 60, s.PlaneSoft = 25, s.PlaneGrow = 8, s.Cubist = 0.48f;
    s.CubistTol = 16, s.CubistMid = 25, s.CubistSat = 9, s.CubistRound = 1, s.Features = 1, s.Facets = 2;
    s.FacetSpread = 30, s.LocalCuts = 2, s.Brush = 1, s.TwoTone = 0.1f, s.Saturation = 1, s.Contrast = 0;
    s.Simplify = 0, s.RMin = 6, s.Threshold = 0.06f, s.DetailLen = 0.3f, s.Curvature = 0.3f, s.AngleJitter = 20;
    s.EdgeStop = 0.12f, s.JitterH = 0.01f, s.BristleShade = 0.1f, s.Dryness = 0.35f, s.Wet = 0.2f;
    s.Relief = 0.45f, s.Taper = 0.2f, s.CapStart = 0.3f, s.CapEnd = 0.4f, s.FlatBlend = 0.3f;
    s.DetailFocus = 0.7f, s.CenterFocus = 0.2f, s.TopUp = 0.5f, s.CanvasWeave = 0.5f, s.GroundB = 0.84f;
    Palette(s, kModernPalette);
}

// CPStyleKey never returns this preset's key, so it is reached only by name through CPStylePreset.
// RunClassicPainter passes effect 507 to its own run before it asks for a style.
void Abstract(CPStyle& s) {
    s.Planes = 16, s.PlaneCell = 11, s.PlaneMin = 30, s.Cubist = 1, s.CubistTol = 8, s.Facets = 3;
    s.Saturation = 1, s.Contrast = 0, s.Simplify = 0;
    Palette(s, kModernPalette);
}

// Ties a lookup key to the function that fills the style. Keys must be in lower case: the lookup
// lowers the requested name but not the key, so one with a capital would never match.
struct Preset {
    const char* key;
    void (*apply)(CPStyle&);
};

// In the order the lookup compares them.
constexpr Preset kPresets[] = {{"oil", Oil},           {"vedutano", Vedutano}, {"swirlane", Swirlane},
                               {"lumisse", Lumisse},   {"planaro", Planaro},   {"pointelle", Pointelle},
                               {"umbrelle", Umbrelle}, {"brumaro", Brumaro},   {"cloisara", Cloisara},
                               {"brisquet", Brisquet}, {"floutine", Floutine}, {"quietane", Quietane},
                               {"abstract", Abstract}, {"modern", Modern}};

// The keys of effects 600..611.
constexpr const char* kEffectKeys[] = {"oil",      "swirlane", "lumisse",  "planaro", "pointelle", "umbrelle",
                                       "brisquet", "brumaro",  "cloisara", "floutine", "quietane", "vedutano"};

} // namespace

void CPStyleDefaults(CPStyle& s) {
    // Clears every field first, so nothing from an earlier use of s survives, such as a palette or
    // a map pointer. The values below are then the base for all presets, and changing one alters
    // each preset that does not set that field.
    s = CPStyle{};
    s.RMax = 40, s.RMin = 3, s.LayerRatio = 0.5f, s.FineLayer = 0, s.BlurFactor = 0.5f, s.GridFactor = 1;
    s.SeedJitter = 0, s.Threshold = 0.07f, s.MinLen = 4, s.MaxLen = 10, s.DetailLen = 0.35f, s.WidthVar = 0.4f;
    s.Curvature = 0.7f, s.Hatch = 0, s.HatchSpacing = 0, s.AngleJitter = 12, s.EdgeStop = 0.25f, s.Opacity = 1;
    s.JitterH = 0.02f, s.JitterS = 0.05f, s.JitterV = 0.04f, s.Quality = 1, s.BristleSpacing = 2.5f;
    s.BristleContrast = 0.6f, s.BristleShade = 0.16f, s.EdgeSoft = 0.04f, s.Taper = 0.35f, s.Dryness = 0.5f;
    s.Wet = 0.35f, s.Thickness = 1, s.CapStart = 0.55f, s.CapEnd = 0.45f, s.Brush = 0, s.Brush2 = -1;
    s.Brush2Light = 1, s.TwoTone = 0.25f, s.Simplify = 12, s.SimplifyRange = 0.15f, s.Saturation = 1.1f;
    s.Contrast = 0.1f, s.Gamma = 1, s.MixSteps = 4, s.DetailFocus = 0.5f, s.CenterFocus = 0.3f, s.FlowSigma = 4;
    s.DefaultWeight = 0.05f, s.SwirlScale = 120, s.TopUp = 0.25f, s.FlatBlend = 0.5f, s.Relief = 0.6f;
    s.Specular = 0.12f, s.Shininess = 70, s.CanvasWeave = 0.35f, s.WeaveSize = 4, s.GroundR = 0.92f;
    s.GroundG = 0.9f, s.GroundB = 0.85f, s.Seed = 1;
}

void CPSetPalette(CPStyle& s, const uint32_t* colours, int count) {
    // The clamp keeps the loop within 16 entries, and a negative count becomes an empty palette.
    // Entries past the new count keep their old values, so readers must go by PaletteCount.
    s.PaletteCount = std::clamp(count, 0, 16);
    for (int i = 0; i < s.PaletteCount; ++i) s.Palette[i] = colours[i];
}

// The name matches in any mix of ASCII capitals and small letters. An unknown key is no error: the
// loop finds nothing and the plain defaults are returned.
CPStyle CPStylePreset(const std::string& key) {
    CPStyle s;
    CPStyleDefaults(s);
    std::string lower = key;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const Preset& p : kPresets)
        if (lower == p.key) {
            p.apply(s);
            break;
        }
    return s;
}

std::string CPStyleKey(int effect) {
    if (effect == 508) return "modern";
    // Other numbers are pulled to the nearer end of the table, so 507 would give the oil key and
    // 614 the vedutano one. RunClassicPainter returns before this for both.
    return kEffectKeys[std::clamp(effect - 600, 0, 11)];
}

// Each parameter is first held to 0..100. RMin is scaled twice, by brush size and then by detail,
// and its lower limit is applied only at the second step, so the two blocks have to stay in this
// order.
void CPApplyUserParams(CPStyle& s, int p1, int p2, int p3, int p4, int p5) {
    const double P1 = std::clamp(p1, 0, 100), P2 = std::clamp(p2, 0, 100), P3 = std::clamp(p3, 0, 100);
    const double P4 = std::clamp(p4, 0, 100), P5 = std::clamp(p5, 0, 100);
    // Brush size.
    const double k = std::max(0.52, std::min(1.0, 9.0 / double(s.RMax))) * std::pow(2.0, (P1 - 35) / 40);
    // P1 is neutral at 35 and doubles the size every 40 steps. For RMax 40 the base factor is the
    // floor 0.52, which gives 20.8 at P1 35 and 41.6 at 75. k is fixed before RMax changes, so
    // RMin shrinks or grows in the same proportion.
    s.RMax = static_cast<float>(s.RMax * k);
    s.RMin = static_cast<float>(s.RMin * k);
    // Detail.
    const double c = P2 <= 70 ? (P2 - 25) / 50 : 0.9 + 0.01 * (P2 - 70);
    // c runs from -0.5 at P2 0 through 0 at 25 to 0.9 at 70, where both formulas meet, and then
    // more slowly to 1.2. A Threshold of 0.07 becomes about 0.11 at P2 0 and 0.031 at 70.
    s.Threshold = static_cast<float>(s.Threshold * std::pow(2.5, -c));
    // The default RMin 3 is 1.56 after a P1 of 35 and would be 0.89 at P2 100, so the floor makes
    // it 1. LayerRadii applies its own floor of 1.5 after the unit is multiplied in.
    s.RMin = static_cast<float>(std::max(1.0, s.RMin * std::pow(1.6, -c)));
    // More detail shrinks DetailFocus, to 0.16 of its value at P2 100, so it never turns negative.
    // Less detail moves it toward 1 without passing it: 0.5 becomes 0.625 at P2 0. Both branches
    // agree at c = 0.
    s.DetailFocus = c > 0 ? static_cast<float>(s.DetailFocus * (1 - 0.7 * c))
                          : static_cast<float>(s.DetailFocus - 0.5 * c * (1 - s.DetailFocus));
    // Colour.
    const double l = P3 / 50;
    // P3 50 is neutral. Vivid is -0.6 at 0, 0 at 50 and 1 at 100, with a gentler slope on the
    // lower side.
    s.Vivid = static_cast<float>(l < 1 ? 0.6 * (l - 1) : l - 1);
    s.Expressive = static_cast<float>(std::min(1.0, s.Expressive * l));
    s.Divisionism = static_cast<float>(std::min(1.0, s.Divisionism * l));
    // Scales the distance from 1 rather than the value, so P3 0 brings every preset to 1 and not
    // to grey.
    s.Saturation = static_cast<float>(std::max(0.0, 1 + (s.Saturation - 1) * l));
    // Unlike Expressive and Divisionism, the tints and jitters have no cap here: a ShadowTint of
    // 0.7 reaches 1.4 at P3 100.
    s.ShadowTint = static_cast<float>(s.ShadowTint * l);
    s.LightTint = static_cast<float>(s.LightTint * l);
    s.JitterH = static_cast<float>(s.JitterH * l);
    s.JitterS = static_cast<float>(s.JitterS * l);
    // Relief.
    double r = P4 / 50;
    // Above 50 a square term is added that starts at 0 with no slope, so the curve has no kink
    // there: r is 1.875 at P4 75 and 3.5 at 100.
    if (r > 1) r = r + 1.5 * (r - 1) * (r - 1);
    // P4 50 therefore strengthens the preset: a Relief of 0.6 becomes 0.84, and at P4 100 it is
    // 2.94.
    const double sr = 1.4 * r;
    s.Relief = static_cast<float>(s.Relief * sr);
    s.Specular = static_cast<float>(s.Specular * sr);
    // Canvas.
    s.CanvasWeave = static_cast<float>(s.CanvasWeave * P5 / 50);
}

CPStyle CPStyleForEffect(int effect, int p1, int p2, int p3, int p4, int p5) {
    CPStyle s = CPStylePreset(CPStyleKey(effect));
    CPApplyUserParams(s, p1, p2, p3, p4, p5);
    // Runs from 0 at P2 70 to 1 at 100, and only for the oil style. LayerRadii adds its extra
    // layer once this exceeds one third, so from just above P2 80, as long as the 1.5 floor does
    // not interfere. The clamp is needed because p2 is the raw argument here.
    if (effect == 600) s.FineLayer = static_cast<float>(std::clamp((p2 - 70) / 30.0, 0.0, 1.0));
    return s;
}

} // namespace tq::classic
