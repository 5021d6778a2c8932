#pragma once
// Kubelka-Munk pigment arithmetic of the classic painters on sRGB-encoded 0..1
// values, through the unit tables: mixing two paints, a thin layer over a ground, a
// colour's absorption ratios and the load that gives an opacity.
namespace tq::classic {

// The unit-table index of v: 4097 for v <= 0, 4098 for v >= 1, else Round(v * 4096).
int PigmentIndex(float v);
// sRGB-encoded value of linear light l (0 and 1 outside 0..1).
float EncodeLinear(float l);
// Mixes (r2, g2, b2) into (r, g, b) by `amount` (weighted by lightness below 1).
void MixPigment(float& r, float& g, float& b, float r2, float g2, float b2, float amount);
// One channel of a paint layer of optical `thickness` over `ground`.
float GlazeLayer(float paint, float ground, float thickness);
// Absorption-to-scattering ratios of the channels and the tinting strength.
void ToKM(float r, float g, float b, float& qr, float& qg, float& qb, float& s);
// The paint load that gives opacity `op`.
float OpacityLoad(float op);

} // namespace tq::classic
