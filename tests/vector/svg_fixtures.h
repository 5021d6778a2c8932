/*
 * Builds a list of named vector results for tests to run through. The first entry is a plain base
 * state; the later ones start as copies of it and change the fields their case is about, so the
 * size of 64 x 48 holds throughout and a change to the base reaches them too. The states are
 * filled in directly, not stored through a pending result, so no stamps are given out here.
 */
#pragma once
// Vector results whose coordinates are hundredths (what an SVG file keeps exactly):
// solid and gradient fills with a backdrop, the overlay over and under the fills,
// paths only, masked patches. For the SVG writer's round trip and renderer checks.
#include "vector/pending_vector_result.h"
#include "vector_fixtures.h"

#include <cmath>
#include <vector>

namespace tq::test {

// The float nearest to the value in hundredths (what the file's text reads back as).
inline float H(float v) { return static_cast<float>(std::round(static_cast<double>(v) * 100.0) / 100.0); }

// One curve and one line, closed by the implied side back to Start. A float sum such as 10.11f +
// 3.25f can miss the float nearest to 13.36, so H is applied after adding. Start takes x and y
// unrounded, so callers must pass hundredths.
inline VectorLoop Curved(float x, float y) {
    VectorLoop loop;
    loop.Start = {x, y};
    VectorSegment c;
    c.IsCurve = true;
    c.C1 = {H(x + 3.25f), H(y - 1.5f)};
    c.C2 = {H(x + 6.75f), H(y + 0.01f)};
    c.P = {H(x + 8.5f), H(y + 4.33f)};
    VectorSegment l;
    l.P = {H(x + 1.07f), H(y + 6.99f)};
    loop.Segments = SharedArray<VectorSegment>({c, l});
    return loop;
}

struct Fixture {
    // Not owned: the text must outlive the fixture, as the string literals below do.
    const char* name;
    VectorResultState state;
};

inline std::vector<Fixture> SvgFixtures() {
    std::vector<Fixture> list;
    VectorResultState base;
    base.VectWidth = 64;
    base.VectHeight = 48;
    base.VectStroke = 1.25f;
    base.VectBackdrop = 0xFFF0E0D0;
    VectorRegion gradient = Region(0xFF102030, {Curved(30.5f, 20.25f)});
    gradient.Color2 = 0xFFA0B0C0;
    gradient.GradFrom = {30.5f, 18.75f};
    gradient.GradTo = {40.01f, 27.99f};
    base.VectRegions = Regions({RectRegion(0xFF336699, 2.5f, 3.75f, 20.25f, 10.5f),
                                Region(0xFFCC3300, {Curved(10.11f, 20.22f), Rect(12, 22, 3.5f, 2.25f)}), gradient,
                                RectRegion(0xFF00AA00, 40, 30, 18.5f, 12.75f)});
    list.push_back({"solid and gradient", base});

    Fixture over{"overlay over, own outlines", base};
    over.state.VectMode.Overlay = true;
    over.state.VectMode.OverlayColor = 0xFF202020;
    over.state.VectMode.OverlayWidth = 2.5f;
    over.state.VectMode.OverlayOpacity = 0.6f;
    over.state.VectMode.OverlayMultiply = true;
    over.state.VectMode.OverlayPasses = 3;
    over.state.VectMode.OverlayRegions = Regions({RectRegion(0xFF445566, 5.5f, 6.5f, 30, 20)});
    list.push_back(over);

    Fixture under{"overlay under", base};
    under.state.VectMode.Overlay = true;
    under.state.VectMode.OverlayUnder = true;
    under.state.VectMode.OverlayColor = 0xFF0000FF;
    under.state.VectMode.OverlayWidth = 3;
    under.state.VectMode.OverlayOpacity = 0.5f;
    list.push_back(under);

    Fixture paths{"paths only", base};
    paths.state.VectRegions = Regions({RectRegion(0xFF336699, 2.5f, 3.75f, 20.25f, 10.5f),
                                       Region(0xFF336699, {Curved(10.11f, 20.22f)})});
    paths.state.VectMode.PathsOnly = true;
    // The path colour matches both regions' colour, and the path width matches VectStroke below;
    // change them together.
    paths.state.VectMode.PathColor = 0xFF336699;
    paths.state.VectMode.PathWidth = 1.75f;
    paths.state.VectStroke = 1.75f;
    paths.state.VectBackdrop = 0;
    list.push_back(paths);

    Fixture patched{"masked patches", base};
    // The mask is 255 in columns 0 to 9 and 96 from column 10 on. Counted from the patch's corner
    // the rectangle runs from x 1.5 to 11.5, so it crosses that step and needs both mask levels.
    VectorPatch p1 = Patch(8, 9, 20, 16, Regions({RectRegion(0xFFFF00FF, 1.5f, 2.5f, 10, 8)}),
                           MaskText(20, 16, [](int x, int) { return x < 10 ? 255 : 96; }));
    p1.Backdrop = 0xFFFFFF00;
    p1.Opacity = 0.75f;
    p1.Stroke = 2;
    VectorPatch p2 = Patch(30, 4, 12, 12, Regions({Region(0xFF00FFFF, {Curved(1, 1)})}), FullMask(12, 12));
    p2.Stroke = 1.25f;
    patched.state.VectPatches = PatchList({p1, p2});
    list.push_back(patched);
    return list;
}

} // namespace tq::test
