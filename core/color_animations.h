#pragma once
// Restyling the colour animations of a control tree.
#include <QColor>

class QObject;

namespace tq {

// Every colour animation in `root`'s object tree (all levels, depth first) is stopped
// and gets `start` and `stop` as its start and end colours. Returns how many it found.
int RecolorColorAnimations(QObject* root, const QColor& start, const QColor& stop);

} // namespace tq
