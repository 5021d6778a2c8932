#pragma once
// The slider curve of the old-painting effects: a slider value 0..100 becomes a byte
// 0..255 along two straight pieces that meet at (Knee, Mid), so the slider's Knee
// lands on the byte Mid while the rest stays near the plain linear mapping.

namespace tq {

// 0..Knee onto 0..Mid and Knee..100 onto Mid..255, each rounded half up in integer
// arithmetic; the slider is held to 0..100 first, so slider 0 gives 0 and slider 100
// gives 255. Meant for Mid in 0..255 and Knee in 0..99; (Mid 0, Knee 0) is the plain
// round(V * 255 / 100). The result is kept in 0..255.
int SliderToByte(int sliderValue, int mid, int knee);

} // namespace tq
