#pragma once
// The slider curve of the old-painting effects: a slider value 0..100 becomes a byte
// 0..255 along two straight pieces that meet at (Knee, Mid), so the middle of an
// effect's useful range can sit anywhere on the slider.

namespace tq {

// 0..Knee onto 0..Mid and Knee..100 onto Mid..255, rounded to the nearest integer
// (ties to even). The slider value is taken as 0..100 and the result kept in 0..255;
// an empty piece (Knee 0 or 100) gives Mid at that end.
int SliderToByte(int sliderValue, int mid, int knee);

} // namespace tq
