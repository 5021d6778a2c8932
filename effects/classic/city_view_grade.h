#pragma once
// Figures of the city view's grade and salience that do not need a painter.
#include <cstdint>

namespace tq::classic {

// The saturation limit at hue `degrees` (0..360) before the style's cap: the table
// of every 15 degrees, interpolated.
float CityHueSatLimit(float degrees);
// The salience plane's step across the blurred luma for scale unit u: max(1, Round(2u)).
int32_t CitySalienceStep(float u);

} // namespace tq::classic
