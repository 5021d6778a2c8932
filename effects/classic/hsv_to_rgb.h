#pragma once
// An RGB triple (0..1) of a hue in turns, a saturation and a value; any hue, also
// negative or above 1, is wrapped into one turn first.
namespace tq::classic {

void HSVToRGB(float h, float s, float v, float& r, float& g, float& b);

} // namespace tq::classic
