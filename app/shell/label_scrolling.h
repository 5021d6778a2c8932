#pragma once
// Label scrolling. Over-long texts are fitted rather than scrolled, so no label ever
// scrolls: a start fits its labels instead, a stop finds nothing to stop and says so in
// the debug log (the log of a language switch or a teardown lists every stop).
#include <vector>

class QWidget;

namespace tq {

enum class ScrollingLabels { Menu, CoffeeButton, SliderNames, CategoryCaptions };

void StopLabelScrolling(ScrollingLabels labels);
// Stops, then fits each of `widgets` to its room.
void StartLabelScrolling(ScrollingLabels labels, const std::vector<QWidget*>& widgets);

} // namespace tq
