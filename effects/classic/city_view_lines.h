#pragma once
// The city view's last painting stage: the long straight edges of the source picture
// traced one after the other (strongest first) and fitted with lines, and along each
// line a ruled stroke drawn by hand: a dark line laid by multiplication on the edge's
// shadow side and, beside a bright wall, a pale line on its lit side. Short lines in
// open sky are dropped, lines over water are not drawn, near-horizontal ones need
// steep lines nearby. Tracing, fitting and drawing run in one fixed order, so every
// line's irregularities are the same on any team.
#include <cstdint>
#include <vector>

namespace tq::classic {

class Painter;

// A ruled line of the city view: its ends (picture pixels), the unit normal toward
// the edge's brighter side and the mean scaled gradient along it.
struct CityLine {
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, NX = 0, NY = 0, Contrast = 0;
};

class CityViewLines {
public:
    explicit CityViewLines(Painter& painter) : painter_(painter) {}

    // Waits for the relief, then finds the lines and draws them into the canvas.
    void PaintVedute();
    // The ruled lines' two halves: the lines found in the source picture, in
    // acceptance order, and their drawing into the canvas.
    std::vector<CityLine> VeduteLines();
    void DrawVedute(const std::vector<CityLine>& lines);
    // One hand-drawn line from (x0, y0) to (x1, y1), wd wide: multiplied into the
    // canvas (shade) or laid over it, alpha at most.
    void VLine(float x0, float y0, float x1, float y1, float wd, float cr, float cg, float cb, float alpha,
               int32_t seed, bool shade);

private:
    Painter& painter_;
};

} // namespace tq::classic
