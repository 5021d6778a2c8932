#pragma once
// The turning wire-frame cube the idle script editor shows over its text: phases that
// a 50 ms timer advances, the cube's place in the text, its size, turn and tilt, the
// colour cycle and the drawing of its twelve edges, far ones first and darker, each a
// thin line over a wide faint glow. No widgets: the editor owns the timer and the
// paint box and hands the tick count and the painter in.
#include <QPointF>
#include <QRectF>
#include <QRgb>

#include <array>
#include <cstdint>

class QPainter;

namespace tq {

// Each phase is in [0, 1).
struct IdleCubePhases {
    double RotY = 0;   // turn about the vertical axis, once in 6 s
    double RotX = 0;   // tilt about the horizontal axis, once in 15 s
    double PosX = 0;   // across the text and back, in 10 s
    double PosY = 0;   // down the text and back, in 16 s
    double PosZ = 0;   // size pulse, in 20 s
    double Color = 0;  // colour cycle, in 4 s
};

struct IdleCubeEdge {
    int From = 0, To = 0;  // vertex numbers
    QPointF A, B;          // screen points
    double Depth = 0;      // mean depth of the ends; larger is farther
    QRgb Glow = 0;         // colour of the glow pass
    QRgb Line = 0;         // colour of the line pass
};

class IdleCubeModel {
public:
    static constexpr int kBoxSide = 160;
    static constexpr int kIntervalMs = 50;
    static constexpr int kMaxStepMs = 100;
    static constexpr double kGlowWidth = 7;
    static constexpr double kLineWidth = 2;

    // The cube may start only when ready and the editor is neither closing nor running
    // a script or batch.
    static bool MayStart(bool ready, bool closing, bool running) { return ready && !closing && !running; }

    const IdleCubePhases& Phases() const { return phases_; }
    void SetPhases(const IdleCubePhases& phases) { phases_ = phases; }

    // A frame at tick count `nowMs` (milliseconds, may wrap): the time since the last
    // frame, at most 0.1 s (0.05 s for the first frame), advances every phase.
    void Tick(uint32_t nowMs);
    // The window went inactive (or the cube was started): the next frame counts as a first.
    void ResetTiming() { lastMs_ = 0; }

    // The paint box's top-left corner in a text of that size: it drifts over the part
    // of the text the box leaves free, and stays at 0 where the text is smaller.
    QPointF Position(double textWidth, double textHeight) const;
    // Half the side of the cube, from 42 down to 32 and back.
    double HalfSize() const;
    // The colour of the cycle: a blend of #00CFFF, #00FF88 and #FF8C00 in turn.
    QRgb CycleColor() const;
    // The twelve edges in drawing order, in rectangle `r` with opacity `opacity` (0..1).
    std::array<IdleCubeEdge, 12> Edges(const QRectF& r, double opacity) const;
    // Draws the glow pass, then the line pass; nothing in a rectangle under 2 pixels.
    void Paint(QPainter& painter, const QRectF& r, double opacity) const;

private:
    IdleCubePhases phases_;
    uint32_t lastMs_ = 0;
};

} // namespace tq
