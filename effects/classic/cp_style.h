#pragma once
// The classic painters' style: a flat record of the settings every stage of the
// engine reads, made in code from a style key and folded with the five user
// parameters. Lengths are in style units (pixels of a picture whose longer side is
// 1600 pixels); the painter scales them by its unit.
#include <cstdint>
#include <string>

namespace tq::classic {

class VedutaMap;  // the city-view map, made by the painting driver

struct CPStyle {
    float RMax = 0, RMin = 0, LayerRatio = 0;
    // Strength of the extra fine layer after the regular layers. Not to be confused
    // with the painter's fine-layer pass, which has a name of its own.
    float FineLayer = 0;
    float BlurFactor = 0, GridFactor = 0;
    int32_t SeedJitter = 0;
    float Threshold = 0, MinLen = 0, MaxLen = 0, DetailLen = 0, WidthVar = 0, Curvature = 0;
    int32_t Hatch = 0;
    float HatchSpacing = 0, AngleJitter = 0, EdgeStop = 0, Opacity = 0;
    float JitterH = 0, JitterS = 0, JitterV = 0, Flecks = 0;
    float FleshCalm = 0, FleshTint = 0, FleshR = 0, FleshG = 0, FleshB = 0;
    float Quality = 0;
    float BristleSpacing = 0, BristleContrast = 0, BristleShade = 0, EdgeSoft = 0, Taper = 0, Pointed = 0;
    float Dryness = 0, Wet = 0, Thickness = 0, CapStart = 0, CapEnd = 0;
    int32_t Brush = 0, Brush2 = 0;
    float Brush2Light = 0, TwoTone = 0;
    float Simplify = 0, Planes = 0, PlaneCell = 0, PlaneMin = 0;
    float Cubist = 0, CubistTol = 0, CubistMid = 0;
    int32_t CubistRound = 0;
    float CubistSat = 0, Features = 0;
    int32_t Facets = 0;
    float FacetSpread = 0;
    int32_t LocalCuts = 0;
    float PlaneSoft = 0, PlaneGrow = 0;
    float SimplifyRange = 0, Saturation = 0, Contrast = 0, Vivid = 0, Gamma = 0;
    float ShadowR = 0, ShadowG = 0, ShadowB = 0, ShadowTint = 0;
    float LightR = 0, LightG = 0, LightB = 0, LightTint = 0;
    float Vignette = 0, Glow = 0, LightSplit = 0, Varnish = 0;
    float ThickLight = 0, ThinDarks = 0, DryLights = 0, Expressive = 0, Divisionism = 0;
    float Highlights = 0, Underpaint = 0, UnderpaintMix = 0;
    int32_t MixSteps = 0, PaletteCount = 0;
    uint32_t Palette[16] = {};  // 0x00RRGGBB
    float DetailFocus = 0, CenterFocus = 0;
    float FlowSigma = 0, DefaultAngle = 0, DefaultWeight = 0, Swirl = 0, SwirlScale = 0, Vortex = 0;
    float TopUp = 0, FlatBlend = 0, Relief = 0, Specular = 0, Shininess = 0, CanvasWeave = 0, WeaveSize = 0;
    float GroundR = 0, GroundG = 0, GroundB = 0;
    float Veduta = 0, VSatCap = 0, VShadow = 0, VPalette = 0, VTable = 0, VFine = 0;
    VedutaMap* VMap = nullptr;  // not owned
    float RuledLines = 0;
    int32_t Seed = 0;
};

// Every field zero, then the defaults.
void CPStyleDefaults(CPStyle& style);
// PaletteCount := min(count, 16); that many colours copied from index 0, the rest kept.
void CPSetPalette(CPStyle& style, const uint32_t* colours, int count);
// The defaults with the overrides of `key` (ASCII letters folded to lower case); an
// unknown key gives the defaults.
CPStyle CPStylePreset(const std::string& key);
// "modern" for 508, otherwise the key of effect clamp(number - 600, 0, 11) + 600.
std::string CPStyleKey(int effect);
// Folds the five user parameters (each held to 0..100) into the style.
void CPApplyUserParams(CPStyle& style, int p1, int p2, int p3, int p4, int p5);
// The style of an effect with its user parameters.
CPStyle CPStyleForEffect(int effect, int p1, int p2, int p3, int p4, int p5);

} // namespace tq::classic
