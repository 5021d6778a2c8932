#pragma once
// The scale pop of a notice label: the text starts larger and springs back to its
// size, anchored at its left edge.
#include <QColor>

class QLabel;
class QVariantAnimation;

namespace tq {

// Starts the pop on `label` (its text shown in `colour`, bold): the text size goes
// from `fromScale` times the label's font size back to 1x over `ms` with an elastic
// ease-out. A pop still running on the label is replaced. Returns the animation (a
// child of the label named "ToastScale", deleted when it ends).
QVariantAnimation* StartToastPop(QLabel* label, const QColor& colour, double fromScale, int ms);

} // namespace tq
