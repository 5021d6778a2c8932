/*
 * Turns a picture's tone and line maps into pen strokes, each a quadratic curve with optional
 * fainter tails, and paints them. SketchLayer walks parallel hatch lines over a map, hands the
 * covered runs to SketchRun, and AddSketchStroke fits each piece to the tones around it.
 * TraceContours follows dark lines point by point through TraceStep, and EmitContour replaces the
 * traced points with one curve. Both paths read lengths that Setup derives from Scale and
 * Looseness, so Setup comes first, and both keep their current position in members, so one builder
 * cannot run two of them at once. The strokes collect in lists, from which DrawSketchStroke can
 * paint them one at a time.
 */
#include "effects/drawing/ballpoint_strokes.h"
#include "effects/drawing/pen_hatch_effect.h"

#include "engine/effect_context.h"
#include "gfx/hairline_pen.h"
#include "gfx/image.h"
#include "gfx/rounding.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <new>

namespace tq {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kLineMin = 31;  // line darkness a contour follows

} // namespace

// Count is the number of strokes, while Items.size() is the room for them: entries from Count on
// are spare. The room doubles when full, from 1024 to 2048 for example, so appending seldom moves
// the strokes.
void PenStrokeList::Append(const PenStroke& s) {
    if (Count == static_cast<int>(Items.size())) Items.resize(std::max(2 * Count, 1024));
    Items[Count++] = s;
}

// Hashes a grid point to a value from 0 up to just below 1. The unsigned arithmetic wraps, so
// negative coordinates work too, and the 24 bits kept fit a float exactly, so rounding cannot
// produce 1.
float NoiseHash(uint32_t seed, int32_t ix, int32_t iy) {
    uint32_t h = static_cast<uint32_t>(iy) * 668265263u + static_cast<uint32_t>(ix) * 374761393u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

// Blends the hashed values of the four surrounding grid points; scale is the grid's cell size and
// must not be zero. Rounding down rather than towards zero keeps tx and ty between 0 and 1 left of
// the origin: x = -5 with scale 20 gives cell -1 and tx = 0.75. The cubic weights flatten at the
// grid points, which hides the cell borders.
float ValueNoise(uint32_t seed, float x, float y, float scale) {
    const float fx = x / scale, fy = y / scale;
    const float flx = std::floor(fx), fly = std::floor(fy);
    const int32_t ix = static_cast<int32_t>(flx), iy = static_cast<int32_t>(fly);
    const float tx = fx - flx, ty = fy - fly;
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float q00 = NoiseHash(seed, ix, iy), q10 = NoiseHash(seed, ix + 1, iy);
    const float q01 = NoiseHash(seed, ix, iy + 1), q11 = NoiseHash(seed, ix + 1, iy + 1);
    return ((1.0f - sx) * q00 + sx * q10) * (1.0f - sy) + ((1.0f - sx) * q01 + sx * q11) * sy;
}

// A strength of 1 gives alpha 192, the usual maximum of 1.2 gives 230, and anything above about
// 1.33 stops at 255. The colour itself is not scaled by the alpha.
uint32_t SketchInk(float a) { return MakePix(static_cast<uint32_t>(std::min(255, RoundI(192.0f * a))), 48, 64, 152); }

void SketchBuilder::Setup() {
    BaseWidth = 0.9f * Scale;
    MaxAlpha = 1.2f;
    TailProb = 0.65f * (1.0f - 0.5f * Looseness);
    const float ext = 1.5f * Looseness * Scale;
    // Keeps just the part after the decimal point: Looseness 0.5 and Scale 3 give ext = 2.25 and
    // ExtendFrac = 0.25. SketchRun therefore lengthens a run by less than a pixel at each end.
    ExtendFrac = ext - static_cast<float>(Trunc(ext));
    MaxLen = 145.0f * Scale;
    GapLen = 3.0f * Scale;
    BridgeGap = 7.0f * Scale;
    NoiseScale = 21.0f * Scale;
    TailUnit = (0.35f + 0.25f * Looseness) * Scale;
}

// Points outside the picture read the nearest edge pixel, so the tone probes of TrimTone and
// TailExtend may run past the border without a check of their own.
float SketchBuilder::LumAt(float x, float y) const {
    const int ix = Clamp(static_cast<int>(Trunc(x)), 0, w - 1), iy = Clamp(static_cast<int>(Trunc(y)), 0, h - 1);
    return Lum[static_cast<size_t>(iy) * w + ix];
}

// ---- Tone and halo layers ----

void SketchBuilder::SketchLayer(int layer, const uint8_t* Map, int Threshold, float AngleDeg, float Spacing,
                                float LayerTailUnit, float MinRun) {
    // SketchRun and AddSketchStroke receive just positions along the current line; the layer, its
    // angle and the line's offset t_ reach them through these members, which must be set before
    // the first run is reported.
    layer_ = layer;
    tailUnit_ = LayerTailUnit;
    minRun_ = MinRun;
    // The floor of two pixels also keeps the walk moving: at Looseness 1 the step between lines
    // varies from 0.65 to 1.35 times the spacing, which stays above zero.
    spacing_ = std::max(2.0f, Spacing * SpacingFactor);
    alpha_ = AngleDeg * kPi / 180.0f;
    dx_ = std::cos(alpha_);
    dy_ = std::sin(alpha_);
    // The normal is the line direction turned by 90 degrees. Positions are measured from the
    // picture's centre, t_ along the normal and u along the line.
    nx_ = -dy_;
    ny_ = dx_;
    cx_ = w / 2.0f;
    cy_ = h / 2.0f;
    // Half the diagonal plus one pixel, so lines at any angle cover the corners: a 300 by 400
    // picture gives 251.
    const float R = std::sqrt(static_cast<float>(w) * w + static_cast<float>(h) * h) / 2.0f + 1.0f;
    t_ = spacing_ * rnd() - R;
    enum { kNone, kRun, kGap };
    int lines = 0;
    while (t_ <= R) {
        // A layer of a large picture walks thousands of lines: a cancelled run
        // stops within a few of them.
        if ((++lines & 15) == 0) CheckCancellation();
        int mode = kNone;
        float start = 0, lastInside = 0;
        const float bx = cx_ + t_ * nx_, by = cy_ + t_ * ny_;
        // The walk takes the samples u = -R + k, k = 0, 1, ... up to R (each sum is
        // exact: every |u| up to R lies on the grid of R's last bit). Only those
        // from kFirst to kLast can lie in the picture (a margin of two samples
        // over the range of the line inside it); the others change nothing but the
        // end of a run, which is settled after the loop as the walk would settle it.
        double kFirst = 0, kLast = 0;
        HatchLineSamples(bx, by, dx_, dy_, R, w, h, kFirst, kLast);
        float u = -R + static_cast<float>(kFirst);
        for (double k = kFirst; u <= R; u += 1.0f, k += 1.0) {
            if (k > kLast) {
                // Out of the picture for good: a run ends at its last sample inside.
                if (mode == kRun) lastInside = u - 1.0f;
                if (mode != kNone) SketchRun(start, lastInside);
                mode = kNone;
                break;
            }
            const float px = bx + u * dx_, py = by + u * dy_;
            // The sign tests must come before the casts, which round towards zero: -0.5 would
            // become pixel 0. The bounds tests must in turn come before Map is read.
            const bool inside = px >= 0.0f && py >= 0.0f && static_cast<int>(px) < w && static_cast<int>(py) < h &&
                                Map[static_cast<size_t>(static_cast<int>(py)) * w + static_cast<int>(px)] > Threshold;
            if (inside) {
                if (mode == kGap) {
                    // The gap can become too long on the very sample where the map is covered
                    // again, so it is tested here as well as below. With BridgeGap 7 and a run
                    // last inside at 10, cover returning at 17 continues the run, while cover
                    // returning at 18 ends it and starts another.
                    if (u - lastInside > BridgeGap) {
                        SketchRun(start, lastInside);
                        start = u;
                    }
                    mode = kRun;
                } else if (mode == kNone) {
                    start = u;
                    mode = kRun;
                }
            } else if (mode == kRun) {
                mode = kGap;
                lastInside = u - 1.0f;
            } else if (mode == kGap && u - lastInside > BridgeGap) {
                SketchRun(start, lastInside);
                mode = kNone;
            }
        }
        // The loop ended because u passed R, so the last sample taken is one step back.
        if (mode == kRun) SketchRun(start, u - 1.0f);
        else if (mode == kGap) SketchRun(start, lastInside);
        t_ += spacing_ * (1.0f + 0.7f * Looseness * (rnd() - 0.5f));
    }
}

void SketchBuilder::SketchRun(float a, float b) {
    // The length is tested before the extension, so ExtendFrac cannot lift a run over the minimum.
    if (b - a < minRun_) return;
    a -= ExtendFrac;
    b += ExtendFrac;
    if (b - a <= MaxLen) {
        AddSketchStroke(a, b, 0.0f);
        return;
    }
    // A long run becomes several strokes, as a hand would lift the pen. At Scale 1 the pieces are
    // 72.5 to 145 pixels long with gaps of 1.5 to 4.5, each shifted a little sideways. A rest
    // shorter than minRun_ is dropped.
    float s = a;
    while (b - s >= minRun_) {
        const float e = std::min(s + MaxLen * (0.5f + 0.5f * rnd()), b);
        AddSketchStroke(s, e, 0.6f * spacing_ * Looseness * (rnd() - 0.5f));
        s = e + GapLen * (0.5f + rnd());
    }
}

// Shortens a half stroke from its far end until the tone there is within 0.18 of the tone at the
// start. At Scale 1 a length of 10 tries 10, 8, 6 and so on. Just the end point is compared, so a
// narrow detail in between does not stop the stroke.
float SketchBuilder::TrimTone(float px, float py, float vx, float vy, float len) const {
    const float g = LumAt(px, py);
    float r = len;
    while (r > 0.0f && std::fabs(LumAt(px + r * vx, py + r * vy) - g) > 0.18f) r -= 2.0f * Scale;
    return std::max(r, 0.0f);
}

float SketchBuilder::TailExtend(float px, float py, float vx, float vy, float len) {
    const float f = 2.0f * Scale;
    // The reference tone is taken one step back inside the stroke, since the end itself may
    // already lie on an edge.
    const float g = LumAt(px - f * vx, py - f * vy);
    for (float l = f; l <= len; l += f) {
        if (std::fabs(LumAt(px + l * vx, py + l * vy) - g) > 0.18f) {
            const float b = std::max(0.0f, l - f);
            // At a tone edge the tail overshoots by part of what was left. With Scale 1, len 20
            // and the jump found at 8, b is 6 and the tail ends between 9.5 and 14.4 for Looseness
            // of 0.5 or more; at Looseness 0 it stops at b.
            return b + (len - b) * (0.25f + 0.35f * rnd()) * std::min(1.0f, 2.0f * Looseness);
        }
    }
    return len;
}

void SketchBuilder::AddSketchStroke(float a, float b, float c) {
    float half = (b - a) / 2.0f;
    // One random number either shortens the stroke or lengthens its tails. At Looseness 0.5 and
    // half = 40, d = -0.1 leaves 36, while d = 0.1 keeps 40 and adds 2.5 to whichever tails are
    // drawn.
    const float d = 0.4f * Looseness * (rnd() - 0.5f);
    float extra;
    if (d < 0.0f) {
        half *= 1.0f + d;
        extra = 0.0f;
    } else {
        extra = (1.0f - 0.75f * Looseness) * half * d;
    }
    if (half < 0.5f) return;
    const float v = (a + b) / 2.0f;
    const float mx = cx_ + (t_ + c) * nx_ + v * dx_, my = cy_ + (t_ + c) * ny_ + v * dy_;
    // The layer's angle is bent by a slow wave of up to 12 degrees across the picture, its phase
    // differing by layer, and by a random tilt of up to 3 degrees at Looseness 0 and 14 at
    // Looseness 1.
    const float theta = alpha_ +
                        0.20943951f * std::sin(0.007f * my / Scale + 0.011f * mx / Scale + 1.7f * layer_) +
                        2.0f * (rnd() - 0.5f) * (3.0f + 11.0f * Looseness) * kPi / 180.0f;
    const float vx = std::cos(theta), vy = std::sin(theta);
    // The two halves are trimmed separately, so the stroke need not stay centred on (mx, my).
    const float e0 = TrimTone(mx, my, -vx, -vy, half), e1 = TrimTone(mx, my, vx, vy, half);
    if (e0 + e1 < 1.0f) return;
    const float bow = (0.05f * Looseness + 0.01f) * 2.0f * (rnd() - 0.5f) * (e0 + e1);
    PenStroke s;
    s.X0 = mx - e0 * vx;
    s.Y0 = my - e0 * vy;
    s.X1 = mx + e1 * vx;
    s.Y1 = my + e1 * vy;
    // The control point is moved at right angles to the stroke by bow; the middle of the curve
    // moves by half of that.
    s.CX = (s.X0 + s.X1) / 2.0f - bow * vy;
    s.CY = (s.Y0 + s.Y1) / 2.0f + bow * vx;
    s.W = std::max(0.85f, BaseWidth * (1.0f + 0.5f * Looseness * (rnd() - 0.5f)));
    // Tones at T1 or lighter give strength 0.58 and black gives 1.05. T1 is a divisor and must not
    // be zero.
    const float dark = Clamp((T1 - LumAt(mx, my)) / T1, 0.0f, 1.0f);
    s.A = std::min(MaxAlpha, 0.58f + 0.47f * std::pow(dark, 1.3f));
    s.E0 = 0.0f;
    s.E1 = 0.0f;
    if (TailProb > rnd()) {
        const float len = extra + tailUnit_ * (10.0f + 60.0f * rnd());
        if (len > 0.0f) s.E0 = TailExtend(s.X0, s.Y0, -vx, -vy, len);
    }
    if (TailProb > rnd()) {
        const float len = extra + tailUnit_ * (10.0f + 60.0f * rnd());
        if (len > 0.0f) s.E1 = TailExtend(s.X1, s.Y1, vx, vy, len);
    }
    lists[layer_].Append(s);
}

// ---- Contour strokes ----

bool SketchBuilder::LineOrientation(float x, float y, float& ox, float& oy) const {
    // Finds the main axis of the line pixels in a 7 by 7 window, each weighted by its darkness.
    // The result is an axis without a sense of direction, so TraceStep has to choose the sign. It
    // fails when the window holds no line pixel.
    const int cx = RoundI(x), cy = RoundI(y);
    double W = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int dy = -3; dy <= 3; ++dy) {
        const int yy = cy + dy;
        if (yy < 0 || yy >= h) continue;
        for (int dx = -3; dx <= 3; ++dx) {
            const int xx = cx + dx;
            if (xx < 0 || xx >= w) continue;
            const int g = LineMap[static_cast<size_t>(yy) * w + xx];
            if (g == 0) continue;
            W += g;
            sx += g * dx;
            sy += g * dy;
            sxx += g * dx * dx;
            syy += g * dy * dy;
            sxy += g * dx * dy;
        }
    }
    if (W <= 0) return false;
    const double mx = sx / W, my = sy / W;
    const double cxx = sxx / W - mx * mx, cyy = syy / W - my * my, cxy = sxy / W - mx * my;
    // Angle of the axis of greatest spread. An even horizontal line across the window has cxx = 4
    // and cyy = cxy = 0, which gives phi = 0 and the direction (1, 0).
    const double phi = 0.5 * std::atan2(2.0 * cxy, cxx - cyy);
    ox = static_cast<float>(std::cos(phi));
    oy = static_cast<float>(std::sin(phi));
    return true;
}

// Taking the darkest neighbour lets a point that rounds to one pixel beside a thin line still
// count as on it. Away from the picture the result is 0.
int SketchBuilder::MaxLine3x3(float x, float y) const {
    const int cx = RoundI(x), cy = RoundI(y);
    int m = 0;
    for (int yy = std::max(0, cy - 1); yy <= std::min(h - 1, cy + 1); ++yy)
        for (int xx = std::max(0, cx - 1); xx <= std::min(w - 1, cx + 1); ++xx)
            m = std::max<int>(m, LineMap[static_cast<size_t>(yy) * w + xx]);
    return m;
}

int SketchBuilder::MaxWidth3x3(float x, float y) const {
    const int cx = RoundI(x), cy = RoundI(y);
    int m = 1;
    for (int yy = std::max(0, cy - 1); yy <= std::min(h - 1, cy + 1); ++yy)
        for (int xx = std::max(0, cx - 1); xx <= std::min(w - 1, cx + 1); ++xx)
            m = std::max<int>(m, WidthMap[static_cast<size_t>(yy) * w + xx]);
    return m;
}

// Moves a point across the line to the weighted centre of five samples, at most two pixels away;
// (nx, ny) must be the unit normal. Samples 0, 0, 100, 100, 0 move it by 0.5. With no line in
// reach it returns false and leaves the point alone.
bool SketchBuilder::Recentre(float& x, float& y, float nx, float ny) const {
    float sum = 0, moment = 0;
    for (int i = -2; i <= 2; ++i) {
        const float d = static_cast<float>(MaxLine3x3(x + i * nx, y + i * ny));
        sum += d;
        moment += i * d;
    }
    if (sum <= 0.0f) return false;
    x += nx * (moment / sum);
    y += ny * (moment / sum);
    return true;
}

bool SketchBuilder::IsVisited(float x, float y) const {
    const int ix = RoundI(x), iy = RoundI(y);
    // Outside counts as visited, which ends a trace at the border.
    if (ix < 0 || iy < 0 || ix >= w || iy >= h) return true;
    return visited_[static_cast<size_t>(iy) * w + ix] != 0;
}

void SketchBuilder::MarkVisited(float x, float y) {
    const int cx = RoundI(x), cy = RoundI(y);
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            // Leaves out the four corners of the 5 by 5 square, marking a rough disc.
            if (i * i + j * j > 5) continue;
            const int xx = cx + i, yy = cy + j;
            if (xx >= 0 && yy >= 0 && xx < w && yy < h) visited_[static_cast<size_t>(yy) * w + xx] = 1;
        }
}

bool SketchBuilder::TraceStep() {
    float ox, oy;
    if (!LineOrientation(px_, py_, ox, oy)) return false;
    float dot = dirX_ * ox + dirY_ * oy;
    // The orientation may point backwards; it is flipped to agree with the current heading, so
    // delta stays within 90 degrees.
    if (dot < 0.0f) {
        ox = -ox;
        oy = -oy;
        dot = -dot;
    }
    const float cross = dirX_ * oy - dirY_ * ox;
    const float delta = std::atan2(cross, dot);
    // A single step may turn by at most 50 degrees, and the headings of a whole stroke may span at
    // most 40. Turning by 30 and then by -45 passes the first test but fails the second, as the
    // total runs from 30 to -15. This keeps each trace simple enough for one quadratic curve.
    if (std::fabs(delta) > 0.8726646f) return false;
    const float turned = total_ + delta;
    if (std::max(largest_, turned) - std::min(smallest_, turned) > 0.6981317f) return false;
    float qx = px_ + 1.5f * ox, qy = py_ + 1.5f * oy;
    if (!Recentre(qx, qy, -oy, ox)) return false;
    if (MaxLine3x3(qx, qy) < kLineMin || IsVisited(qx, qy)) return false;
    // State changes just on success. TraceContours relies on this when it tries the opposite
    // direction without resetting the turn totals.
    px_ = qx;
    py_ = qy;
    dirX_ = ox;
    dirY_ = oy;
    total_ = turned;
    smallest_ = std::min(smallest_, total_);
    largest_ = std::max(largest_, total_);
    return true;
}

void SketchBuilder::TraceContours() {
    if (!LineMap || !WidthMap || w < 1 || h < 1) return;
    // Fresh memory comes zeroed: nothing visited yet, with no clearing pass.
    visited_.reset(static_cast<uint8_t*>(AllocateLargeZeroed(static_cast<size_t>(w) * h)));
    if (!visited_) throw std::bad_alloc();
    // The longest trace is 60 * Scale pixels in steps of 1.5, so 40 * Scale steps, plus the start
    // point and one spare. Scale 1 gives 42.
    const int MaxPts = static_cast<int>(std::ceil(40.0f * Scale)) + 2;
    std::vector<float> xs(MaxPts), ys(MaxPts);
    for (int y = 0; y < h; ++y) {
        if ((y & 15) == 15) CheckCancellation();
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (LineMap[i] < kLineMin || visited_[i]) continue;
            float ox, oy;
            if (!LineOrientation(static_cast<float>(x), static_cast<float>(y), ox, oy)) {
                MarkVisited(static_cast<float>(x), static_cast<float>(y));
                continue;
            }
            px_ = static_cast<float>(x);
            py_ = static_cast<float>(y);
            Recentre(px_, py_, -oy, ox);
            const float sx = px_, sy = py_;
            dirX_ = ox;
            dirY_ = oy;
            total_ = largest_ = smallest_ = 0.0f;
            if (!TraceStep()) {
                dirX_ = -ox;
                dirY_ = -oy;
                px_ = sx;
                py_ = sy;
                if (!TraceStep()) {
                    // A pixel that leads nowhere is marked together with its surroundings, so the
                    // scan does not try them again.
                    MarkVisited(static_cast<float>(x), static_cast<float>(y));
                    continue;
                }
            }
            xs[0] = sx;
            ys[0] = sy;
            int n = 1;
            const float maxLen = (15.0f + 45.0f * rnd()) * Scale;
            for (;;) {
                xs[n] = px_;
                ys[n] = py_;
                ++n;
                // Marking lags two points behind the pen. The next step lands 1.5 pixels ahead,
                // inside the disc of the current point, so marking that at once would stop the
                // trace on its own track.
                if (n >= 3) MarkVisited(xs[n - 3], ys[n - 3]);
                if (n >= MaxPts || (n - 1) * 1.5f >= maxLen || !TraceStep()) break;
            }
            // The lag leaves the last two points unmarked; n is at least 2 here. Traces too short
            // to be drawn are marked as well.
            MarkVisited(xs[n - 2], ys[n - 2]);
            MarkVisited(xs[n - 1], ys[n - 1]);
            if ((n - 1) * 1.5f >= 4.0f * Scale) EmitContour(xs, ys, n);
        }
    }
    visited_.reset();
}

void SketchBuilder::WobblePoint(float& x, float& y) const {
    const float K = Looseness * Looseness;
    // The shift depends on position alone, so strokes that meet at a point move together and stay
    // joined. At Looseness 1 and Scale 1 it reaches up to 11 pixels, at Looseness 0.5 a quarter of
    // that. Both offsets are computed before x changes, since dy needs the old x.
    const float dx = ((ValueNoise(23, x, y, 160.0f * Scale) - 0.5f) * 8.0f +
                      (ValueNoise(37, x, y, 32.0f * Scale) - 0.5f) * 3.0f) * 2.0f * Scale * K;
    const float dy = ((ValueNoise(29, x, y, 160.0f * Scale) - 0.5f) * 8.0f +
                      (ValueNoise(41, x, y, 32.0f * Scale) - 0.5f) * 3.0f) * 2.0f * Scale * K;
    x += dx;
    y += dy;
}

void SketchBuilder::EmitContour(const std::vector<float>& xs, const std::vector<float>& ys, int n) {
    // One contour in ten is left out. Its pixels are already marked, so no other trace starts
    // there to fill the gap.
    if (rnd() < 0.1f) return;
    float x0 = xs[0], y0 = ys[0], x1 = xs[n - 1], y1 = ys[n - 1];
    float mx, my;
    if (n % 2 == 1) {
        mx = xs[n / 2];
        my = ys[n / 2];
    } else {
        mx = (xs[n / 2 - 1] + xs[n / 2]) / 2.0f;
        my = (ys[n / 2 - 1] + ys[n / 2]) / 2.0f;
    }
    // A factor of 1 would send the curve through the traced middle; 0.65 flattens it. A middle 10
    // pixels off the chord puts the control point at 13 and the curve's middle at 6.5.
    float cx = (x0 + x1) / 2.0f + 0.65f * (2.0f * mx - (x0 + x1));
    float cy = (y0 + y1) / 2.0f + 0.65f * (2.0f * my - (y0 + y1));
    if (std::hypot(x1 - x0, y1 - y0) < 0.5f) return;
    // The wobble is applied to points on the curve, its ends and its middle, because the control
    // point lies off the line. The control point is then solved back from the moved middle.
    float qx = (2.0f * cx + x0 + x1) / 4.0f, qy = (2.0f * cy + y0 + y1) / 4.0f;
    WobblePoint(x0, y0);
    WobblePoint(qx, qy);
    WobblePoint(x1, y1);
    cx = 2.0f * qx - (x0 + x1) / 2.0f;
    cy = 2.0f * qy - (y0 + y1) / 2.0f;
    const float midX = (x0 + x1) / 2.0f, midY = (y0 + y1) / 2.0f;
    float lineSum = 0, widthSum = 0;
    for (int i = 0; i < n; ++i) {
        lineSum += static_cast<float>(MaxLine3x3(xs[i], ys[i]));
        widthSum += static_cast<float>(MaxWidth3x3(xs[i], ys[i]));
    }
    PenStroke s;
    // The noise factor runs from 0.3 to 1.7, so pressure varies along the drawing: an average
    // darkness of 60 gives a strength of about 0.12 to 0.68. Darkness and width are sampled at the
    // traced points, not the wobbled ones.
    s.A = std::min(MaxAlpha, lineSum / n / 255.0f * 1.7f *
                                 (1.0f + 0.7f * 2.0f * (ValueNoise(13, midX, midY, NoiseScale) - 0.5f)));
    if (s.A < 0.03f) return;
    s.W = std::max(0.85f, (1.0f + 0.005f * P1) * BaseWidth * (1.0f + 0.5f * Looseness * (rnd() - 0.5f)));
    // Contour tails use TailUnit from Setup, not the tailUnit_ left by the last hatch layer.
    s.E0 = TailProb > rnd() ? (6.0f + 24.0f * rnd()) * TailUnit : 0.0f;
    s.E1 = TailProb > rnd() ? (6.0f + 24.0f * rnd()) * TailUnit : 0.0f;
    // Thick lines in the picture get a thicker pen, up to five times the normal one: with s.W = 1
    // an average width of 4 gives 2.8, and a width of 10 stops at 5.
    s.W = std::max(s.W, std::min(5.0f * s.W, 0.7f * widthSum / n));
    s.X0 = x0;
    s.Y0 = y0;
    s.CX = cx;
    s.CY = cy;
    s.X1 = x1;
    s.Y1 = y1;
    lists[8].Append(s);
}

// ---- Drawing ----

namespace {

// Goes through SketchInk so that strokes drawn by the painter match those drawn by HairlinePen.
QColor InkColor(float a) {
    const uint32_t c = SketchInk(a);
    return QColor(PixR(c), PixG(c), PixB(c), PixA(c));
}

// The end of a tail of length e from (x, y) away from the control point.
bool TailEnd(float x, float y, float cx, float cy, float e, float& tx, float& ty) {
    const float d = std::hypot(x - cx, y - cy);
    // Away from the control point is the curve's tangent at its end, so the tail carries on
    // without a kink. From x = 10 with the control point at 4 on the same row, e = 3 ends at 13.
    // An end that coincides with the control point has no direction and gets no tail; tx and ty
    // are then left unset.
    if (!(e > 0.0f) || d <= 0.001f) return false;
    tx = x + (x - cx) * e / d;
    ty = y + (y - cy) * e / d;
    return true;
}

} // namespace

void DrawSketchStroke(QPainter& p, const PenStroke& s) {
    // Pens of a pixel or less go through HairlinePen (Qt's own pixels, without the
    // lock Qt takes for them), the others through the painter.
    const bool thinLine = HairlinePen::Handles(s.W);
    // Line and tails are decided separately because tails are narrower: a pen of 1.2 goes to the
    // painter while its tails, at 0.9, can still go through HairlinePen.
    const bool thinTails = HairlinePen::Handles(0.75f * s.W);
    HairlinePen hairline(thinLine || thinTails ? HairlinePen(p) : HairlinePen());
    if (thinLine && hairline.Usable()) {
        hairline.SetPen(SketchInk(s.A), s.W);
        hairline.DrawQuad(QPointF(s.X0, s.Y0), QPointF(s.CX, s.CY), QPointF(s.X1, s.Y1));
    } else {
        QPen pen(InkColor(s.A));
        pen.setWidthF(s.W);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Without this the painter would fill the area between the curve and its chord. The pen
        // and brush set here stay on the painter after the call.
        p.setBrush(Qt::NoBrush);
        QPainterPath path(QPointF(s.X0, s.Y0));
        path.quadTo(QPointF(s.CX, s.CY), QPointF(s.X1, s.Y1));
        p.drawPath(path);
    }
    if (s.E0 > 0.0f || s.E1 > 0.0f) {
        const bool own = thinTails && hairline.Usable();
        if (own) {
            hairline.SetPen(SketchInk(s.A / 2.0f), 0.75f * s.W);
        } else {
            QPen tail(InkColor(s.A / 2.0f));
            tail.setWidthF(0.75f * s.W);
            tail.setCapStyle(Qt::RoundCap);
            p.setPen(tail);
        }
        auto line = [&](float tx, float ty, float x, float y) {
            if (own) hairline.DrawLine(QPointF(x, y), QPointF(tx, ty));
            else p.drawLine(QPointF(x, y), QPointF(tx, ty));
        };
        float tx, ty;
        if (TailEnd(s.X0, s.Y0, s.CX, s.CY, s.E0, tx, ty)) line(tx, ty, s.X0, s.Y0);
        if (TailEnd(s.X1, s.Y1, s.CX, s.CY, s.E1, tx, ty)) line(tx, ty, s.X1, s.Y1);
    }
}

// The tails count just when the stroke has some, since at three quarters of the width they may
// fall below the limit that the line itself passes.
bool SketchStrokeIsWide(const PenStroke& s) {
    if (!WidePen(s.W)) return false;
    return !(s.E0 > 0.0f || s.E1 > 0.0f) || WidePen(0.75f * s.W);
}

void SketchStrokeExtent(const PenStroke& s, float& top, float& bottom) {
    // A quadratic curve stays within the triangle of its ends and control point, so these three
    // bound it without solving for its extreme.
    top = std::min({s.Y0, s.CY, s.Y1});
    bottom = std::max({s.Y0, s.CY, s.Y1});
    float tx, ty;
    if (TailEnd(s.X0, s.Y0, s.CX, s.CY, s.E0, tx, ty)) {
        top = std::min(top, ty);
        bottom = std::max(bottom, ty);
    }
    if (TailEnd(s.X1, s.Y1, s.CX, s.CY, s.E1, tx, ty)) {
        top = std::min(top, ty);
        bottom = std::max(bottom, ty);
    }
    // A round cap reaches half the width, so a full width on each side leaves room for softened
    // edges. Tail ends come from the same TailEnd as in DrawSketchStroke; a change to the drawn
    // shape must be matched here.
    top -= s.W;
    bottom += s.W;
}

} // namespace tq
