// The stroke engine on any team and with any number of relief threads gives the
// bytes of the plain loop (a team of one, relief applied inline).
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace tq;
using namespace tq::classic;

namespace {

// What one run leaves behind for comparison. The stroke values and canvas planes must match the
// plain run, while the two team counters only show that the team did some work and differ by
// limit.
struct RunResult {
    std::vector<uint64_t> strokes;  // per stroke: kept flag and a hash of its scratch
    std::array<FloatPlane, 3> cv;
    FloatPlane cov, hgt, hgv;
    int64_t teamRows = 0, teamCommits = 0;
};

// Chains through h, so both the bytes and the order of the calls count. Hashing raw bytes makes
// 0.0f and -0.0f differ, which a float comparison would miss.
void Mix(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

// The scratch a stroke wrote: alpha and coverage over its spans; colour, height,
// ridge and groove where it has alpha; the errors when it was checked.
uint64_t ScratchHash(const Painter& p, bool check) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < p.BH; ++y)
        for (int32_t x = p.RowL[size_t(y)]; x <= p.RowR[size_t(y)]; ++x) {
            // Spans are in picture columns but the scratch is relative to the stroke's box: with
            // BX0 = 2 and BW = 4, column 3 of box row 1 is index 5. A row with RowL > RowR is
            // empty and adds nothing.
            const size_t i = size_t(y) * p.BW + size_t(x - p.BX0);
            Mix(h, &p.SA[i], 4);
            Mix(h, &p.SCv[i], 4);
            if (!(p.SA[i] > 0)) continue;
            for (const std::vector<float>* v : {&p.SR, &p.SG, &p.SB, &p.SHt, &p.SGr, &p.STmp}) Mix(h, &(*v)[i], 4);
            if (check)
                for (const std::vector<float>* v : {&p.SEo, &p.SEn, &p.SAl}) Mix(h, &(*v)[i], 4);
        }
    // The box goes in too, so equal pixels laid at another place give another hash.
    Mix(h, &p.BX0, 4), Mix(h, &p.BY0, 4), Mix(h, &p.BW, 4), Mix(h, &p.BH, 4);
    return h;
}

// Every run draws the same random sequence whatever the limit, because each stroke takes a fixed
// number of draws, kept or not. The pin is declared before the painter and so outlives it.
RunResult PaintRandomStrokes(int limit, int count) {
    ThreadLimitPin pin(limit);
    CPStyle style = CPStylePreset("oil");
    // With Wet above 0 pick-up reads the canvas, so a wrong byte from one commit can spread into
    // later strokes.
    style.Pointed = 0.3f, style.ThickLight = 0.4f, style.DryLights = 0.5f, style.ThinDarks = 0.4f, style.Wet = 0.4f;
    // A 360 x 270 crop of the photograph's middle.
    const QImage photo(ClassicPhotoPath("coffee.png"));
    auto p = StrokePainter(ToOPImage(photo.copy(photo.width() / 2 - 180, photo.height() / 2 - 135, 360, 270)), style);
    std::mt19937 rnd(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RunResult out;
    for (int s = 0; s < count; ++s) {
        StrokeCall c;
        c.PX = unit(rnd) * 359.0f, c.PY = unit(rnd) * 269.0f;
        // Spreads widths evenly by ratio: a draw of 0.5 gives 1.5 x sqrt(40), about 9.5, so small
        // strokes are as well covered as large ones.
        c.Wf = 1.5f * std::pow(40.0f, unit(rnd));  // 1.5 .. 60
        c.Wv = 0.8f + 0.4f * unit(rnd);
        float r, g, b;
        p->RefAt(c.PX, c.PY, r, g, b);
        c.TestR = r, c.TestG = g, c.TestB = b;
        c.R = std::clamp(r + 0.2f * (unit(rnd) - 0.5f), 0.0f, 1.0f);
        c.G = std::clamp(g + 0.2f * (unit(rnd) - 0.5f), 0.0f, 1.0f);
        c.B = std::clamp(b + 0.2f * (unit(rnd) - 0.5f), 0.0f, 1.0f);
        c.HasTwo = unit(rnd) < 0.3f;
        // Drawn even when HasTwo is false, to keep the number of draws per stroke fixed.
        c.TwoR = unit(rnd), c.TwoG = unit(rnd), c.TwoB = unit(rnd);
        const float angle = 0.6f * (unit(rnd) - 0.5f);
        c.RotC = std::cos(angle), c.RotS = std::sin(angle);
        c.Check = unit(rnd) < 0.5f;
        c.Seed = static_cast<int32_t>(unit(rnd) * 999999.0f);
        p->St.Brush = s % 6;
        p->St.Brush2 = -1;
        const bool kept = StrokeEvaluation(*p).RunStroke(c);
        uint64_t h = kept ? 1 : 0;
        if (kept) {
            // The shift leaves bit 0 for the kept flag; a stroke turned down stays 0.
            h ^= ScratchHash(*p, c.Check) << 1;
            out.teamRows += p->RowsOnTeam();
            out.teamCommits += p->CommitOnTeam(*p);
            p->Commit.KeepStroke(*p);
        }
        out.strokes.push_back(h);
    }
    // Relief may still be running on its own threads, so the planes are copied only after it has
    // finished.
    p->Commit.WaitRelief();
    for (int c = 0; c < 3; ++c) out.cv[size_t(c)] = *p->Cv[size_t(c)];
    out.cov = *p->Cov, out.hgt = *p->Hgt, out.hgv = *p->HGv;
    return out;
}

} // namespace

TEST(StrokeEquivalence, EveryTeamAndReliefThreadCountGivesThePlainBytes) {
    const int count = 300;
    const RunResult plain = PaintRandomStrokes(1, count);
    int kept = 0;
    for (uint64_t h : plain.strokes) kept += int(h & 1);
    ASSERT_GT(kept, 30);
    ASSERT_LT(kept, count);  // some checked strokes are turned down
    // Limits 2, 3, 8, 10 and 12: teams of 2, 2, 6, 8 and 9 with 0, 1, 2, 2 and 3
    // relief threads.
    for (int limit : {2, 3, 8, 10, 12}) {
        const RunResult r = PaintRandomStrokes(limit, count);
        // Without these two checks a limit that never used the team would pass by comparing the
        // plain loop with itself.
        EXPECT_GT(r.teamRows, 0) << limit;
        EXPECT_GT(r.teamCommits, 0) << limit;
        ASSERT_EQ(r.strokes.size(), plain.strokes.size());
        // Stops at the first differing stroke, since later ones build on its canvas.
        for (size_t s = 0; s < r.strokes.size(); ++s) ASSERT_EQ(r.strokes[s], plain.strokes[s]) << limit << " stroke " << s;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(0, std::memcmp(r.cv[size_t(c)].data(), plain.cv[size_t(c)].data(), plain.cov.size() * 4)) << limit;
        EXPECT_EQ(0, std::memcmp(r.cov.data(), plain.cov.data(), plain.cov.size() * 4)) << limit;
        EXPECT_EQ(0, std::memcmp(r.hgt.data(), plain.hgt.data(), plain.cov.size() * 4)) << limit;
        EXPECT_EQ(0, std::memcmp(r.hgv.data(), plain.hgv.data(), plain.cov.size() * 4)) << limit;
    }
}

// `main` evaluates and commits its own strokes; `other` only commits what `shadow` evaluated. Both
// canvases must stay equal after each stroke for the next pair to agree.
TEST(StrokeEquivalence, ShadowEvaluatesTheMainPaintersBytes) {
    ThreadLimitPin pin(8);
    const OPImage photo = ClassicPhoto("coffee.png", 240, 180);
    auto main = StrokePainter(photo, CPStylePreset("oil"));
    auto other = StrokePainter(photo, CPStylePreset("oil"));
    auto shadow = Painter::CreateShadow();
    other->SyncShadow(*shadow);
    shadow->TileN = 1;  // a generation in which reads are recorded
    for (int i = 0; i < 12; ++i) {
        StrokeCall c;
        c.PX = 20 + 17 * float(i), c.PY = 30 + 11 * float(i), c.Wf = 3 + 3 * float(i % 5);
        main->RefAt(c.PX, c.PY, c.TestR, c.TestG, c.TestB);
        c.R = c.TestR * 0.9f, c.G = c.TestG, c.B = c.TestB;
        c.Check = i % 2 == 0, c.Seed = 500 + i, c.HasTwo = i % 3 == 0, c.TwoR = 0.9f;
        // Set on both by hand, as SyncShadow runs only once, before the loop.
        main->St.Brush = shadow->St.Brush = i % 6;
        const bool a = StrokeEvaluation(*main).RunStroke(c), b = StrokeEvaluation(*shadow).RunStroke(c);
        ASSERT_EQ(a, b) << i;
        if (!a) continue;
        ASSERT_EQ(ScratchHash(*main, c.Check), ScratchHash(*shadow, c.Check)) << i;
        main->Commit.KeepStroke(*main);
        other->Commit.KeepStroke(*shadow);  // lands in the shared canvas of `other`
    }
    main->Commit.WaitRelief();
    other->Commit.WaitRelief();
    EXPECT_GT(shadow->NRd, 0);
    EXPECT_GT(main->NLaid, 3);
    // Laid strokes are counted on the painter that evaluated them, hence `shadow` and not `other`.
    EXPECT_EQ(main->NLaid, shadow->NLaid);
    EXPECT_EQ(*main->Cv[1], *other->Cv[1]);
    EXPECT_EQ(*main->Hgt, *other->Hgt);
    EXPECT_EQ(*main->HGv, *other->HGv);
}
