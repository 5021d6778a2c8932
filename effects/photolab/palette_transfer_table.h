#pragma once
// Colour science of the palette transfer: sRGB, linear RGB and OKLab; a small
// weighted palette from a list of colours; and the 33 x 33 x 33 lattice that
// recolours a picture with the palette of a reference picture, applied per row by a
// tetrahedral lookup. Reusable by any effect that wants a palette match.
#include <array>
#include <cstdint>
#include <vector>

namespace tq {

struct OKLab {
    double L = 0, a = 0, b = 0;
};

struct OKLabPalette {
    std::vector<OKLab> Colors;
    std::vector<double> Weights;  // fraction of the input points each colour stands for
};

// R, G, B byte triples, one per pixel (a remainder is ignored).
using PixelSample = std::vector<uint8_t>;

// 33^3 lattice points x 3 channels of sRGB values 0..1; point (ri, gi, bi), channel c
// at ri * 3267 + gi * 99 + bi * 3 + c.
using TransferTable = std::vector<float>;
constexpr int kTransferLattice = 33;
constexpr int kTransferTableSize = kTransferLattice * kTransferLattice * kTransferLattice * 3;

double SRGBToLinear(double x);
double LinearToSRGB(double x);
double SafeCubeRoot(double x);
OKLab LinearRGBToOKLab(double r, double g, double b);
// Returns whether each linear component lies in -0.0001..1.0001; the components are
// written in every case.
bool OKLabToLinearRGB(double L, double a, double b, double& r, double& g, double& bl);

// The lookups of a byte value v: linear value, lattice cell (0..31) and the fraction
// inside it (byte 255 is cell 31 with fraction 1).
double ByteToLinear(int v);
int LatticeIndex(int v);
float LatticeFrac(int v);

std::vector<OKLab> RGBBytesToOKLab(const PixelSample& sample);

// Weighted k-means in OKLab with farthest-point seeding (14 iterations); each point
// weighs 1 + chromaWeight * chroma. Only centres that kept points are returned.
OKLabPalette ExtractPaletteOKLab(const std::vector<OKLab>& points, int K, double chromaWeight);

// 17 lightness quantiles (0, 1/16, .. 1) with linear interpolation.
std::array<double, 17> LightnessQuantiles(const std::vector<OKLab>& points);

// The builder's working record.
struct PaletteMapping {
    std::array<double, 17> SrcCurve{};
    std::array<double, 17> RefCurve{};
    double CurveStrength = 0;
    OKLabPalette Src;
    double Sigma = 1e-9;
    OKLabPalette Ref;
    std::vector<double> Plan;  // Src rows x Ref columns, every row sums to 1
};

double ToneMapLightness(const PaletteMapping& m, double L);
// Target a, target b, residual a, residual b.
std::array<double, 4> MapPaletteChroma(const PaletteMapping& m, const OKLab& colour);

// The palette distance: lightness differences count 0.6.
inline double PaletteDistance(const OKLab& p, const OKLab& q) {
    const double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return 0.6 * dL * dL + da * da + db * db;
}

// What the table is built from: the lightness curve and the palettes with their
// plan, the chroma scale and the saturation factor.
struct PaletteTransferModel {
    PaletteMapping mapping;
    double scale = 1;
    double saturation = 1;
};

// Builds the model of two samples; false (and nothing to transfer) when a sample has
// no points. Slider values 0..100.
bool BuildPaletteTransferModel(PaletteTransferModel& model, const PixelSample& sourceSample,
                               const PixelSample& referenceSample, int numColors, int distribution,
                               int lightShadow, int saturation);

// The recoloured sRGB value (0..1 each) of an sRGB colour (0..1 each): lightness
// curve, palette chroma, saturation, pulled towards grey until displayable.
std::array<double, 3> TransferColour(const PaletteTransferModel& model, double r, double g, double b);

// The swatches of the model's reference palette: 0x00RRGGBB, darkest first.
std::vector<uint32_t> ReferenceSwatches(const PaletteTransferModel& model);

// Fills `table` and `palette` (reference colours as 0x00RRGGBB, darkest first); both
// stay empty when a sample has no points. Slider values 0..100.
void BuildPaletteTransferTable(TransferTable& table, const PixelSample& sourceSample,
                               const PixelSample& referenceSample, int numColors, int distribution,
                               int lightShadow, int saturation, std::vector<uint32_t>& palette);

// Recolours `count` premultiplied pixels of `src` into `dst`, blended towards the
// input by `amount` below 1. A short table writes nothing.
void ApplyPaletteTransferRow(const TransferTable& table, const uint32_t* src, uint32_t* dst, int count,
                             float amount);

} // namespace tq
