/*
 * Parses numbers typed into the side panels and clamps them to fixed ranges; these are separate
 * calls, so a parsed number is not yet in range.
 */
#include "workflow/panel_numbers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

double Held(double value, double lo, double hi) {
    // std::clamp would hand a NaN back, since every comparison with it is false.
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

} // namespace

double TypedNumber(const QString& text, double fallback) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : fallback;
}

double HeldMargin(double value) { return Held(value, kMarginMin, kMarginMax); }
double HeldStrength(double value) { return Held(value, kStrengthMin, kStrengthMax); }
double HeldTextureScale(double value) { return Held(value, kTextureScaleMin, kTextureScaleMax); }

} // namespace tq
