#pragma once
// Hue, saturation and value of an RGB triple (0..1), hue in [0, 1).
namespace tq::classic {

void RGBToHSV(float r, float g, float b, float& hue, float& sat, float& val);

} // namespace tq::classic
