/*
 * Runs the whole look on one float plane of three channels, which the stages change in place one
 * after another. The order matters: the flow field is measured on the smoothed picture and then
 * steers both the dabs and the smoothing along them, and the lines are found before the colours
 * are graded. One ChainRows object is shared by all stages and carries the progress, with a band
 * set ahead of each stage. Bytes become 0..1 at the start and are rounded back at the end.
 */
#include "effects/filterchain/filter_chain.h"

#include "effects/filterchain/chain_bilateral.h"
#include "effects/filterchain/chain_dabs.h"
#include "effects/filterchain/chain_flow.h"
#include "effects/filterchain/chain_gauss.h"
#include "effects/filterchain/chain_lines.h"
#include "effects/filterchain/chain_tone.h"

#include <algorithm>
#include <vector>

namespace tq {

namespace {

// a := a + (a - blurred a) x amount.
void UnsharpMask(std::vector<float>& a, int32_t w, int32_t h, float radius, float amount, ChainRows& rows) {
    // The blur works in place, so it gets a copy. A positive amount pushes values away from the
    // blur, 0.6 against 0.5 with amount 1.58 becoming 0.758; a negative one pulls them towards it.
    std::vector<float> b = a;
    ChainGauss(b, w, h, 3, radius, rows);
    const size_t stride = size_t(w) * 3;
    rows.Run(h, [&](int32_t y) {
        float* p = a.data() + size_t(y) * stride;
        const float* q = b.data() + size_t(y) * stride;
        for (size_t i = 0; i < stride; ++i) p[i] = p[i] + (p[i] - q[i]) * amount;
    });
}

} // namespace

float ChainScale(int32_t refLong, float size) { return static_cast<float>(refLong) / 1138.0f * size; }

void FilterChain(const OPImage& src, OPImage& dst, bool illustration, const ChainParams& params, int32_t refLong,
                 int32_t offX, int32_t offY, const ChainProgress& progress) {
    const int32_t w = src.W, h = src.H;
    // Emptied before src is read, so src and dst must be different pictures. An empty src leaves
    // dst empty.
    dst = {};
    if (w <= 0 || h <= 0) return;
    if (refLong <= 0) refLong = std::max(w, h);
    const float s = ChainScale(refLong, params.Size);
    ChainRows rows(w, progress);
    const size_t stride = size_t(w) * 3;

    std::vector<float> a(src.Px.size());
    rows.Run(h, [&](int32_t y) {
        const uint8_t* in = src.Row(y);
        float* out = a.data() + size_t(y) * stride;
        for (size_t i = 0; i < stride; ++i) out[i] = float(in[i]) / 255.0f;
    });

    rows.SetBand(0, 5);
    ChainGauss(a, w, h, 3, params.Pre * s, rows);

    rows.SetBand(5, 30);
    // BilN = 0 also skips this stage, which is how slider P2 at 0 turns it off.
    if (params.BilRange > 0.0f)
        for (int32_t k = 0; k < params.BilN; ++k) ChainBilateral(a, w, h, params.BilRange, params.BilSpace * s, rows);

    std::vector<float> tx, ty;
    rows.SetBand(30, 38);
    // The field is taken here and not after the dabs, so the later smoothing follows the picture's
    // own edges and not the dab texture.
    ChainFlow(a, w, h, params.FlowSigma * s, tx, ty, rows);

    rows.SetBand(38, 70);
    ChainDabs(a, w, h, offX, offY, tx, ty, params, s, rows);

    rows.SetBand(70, 78);
    ChainAlong(a, w, h, 3, tx, ty, params.Soften * s, rows);
    // Frees both fields before the next stages allocate; ChainLines computes its own with a
    // different sigma.
    tx = {};
    ty = {};

    rows.SetBand(78, 82);
    if (params.SharpR > 0.0f && params.SharpA != 0.0f) UnsharpMask(a, w, h, params.SharpR * s, params.SharpA, rows);
    if (params.EdgeR > 0.0f && params.EdgeA != 0.0f) UnsharpMask(a, w, h, params.EdgeR * s, params.EdgeA, rows);
    // Unsharp masking overshoots at edges, so values are brought back to 0..1 before line
    // detection and grading read them.
    rows.Run(h, [&](int32_t y) {
        float* p = a.data() + size_t(y) * stride;
        for (size_t i = 0; i < stride; ++i) p[i] = std::clamp(p[i], 0.0f, 1.0f);
    });

    std::vector<float> ink;
    // Otherwise ink stays empty, which the final pass takes as no lines at all.
    if (illustration && params.Ink > 0.0f) {
        rows.SetBand(82, 93);
        ink = ChainLines(a, w, h, params, s, rows);
    }

    rows.SetBand(93, 99);
    ChainTone(a, w, h, params, illustration, rows);

    // The result is sized only now, so it never sits beside the stages' planes.
    dst.SetSize(w, h);
    rows.Run(h, [&](int32_t y) {
        const float* p = a.data() + size_t(y) * stride;
        uint8_t* out = dst.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // Ink blends the line plane towards 1: a line value of 0.2 at strength 0.5 gives 1 -
            // 0.8 * 0.5 = 0.6. Multiplying after the grading keeps the ink free of the colour
            // shift and shadow lift.
            const float k = ink.empty() ? 1.0f : 1.0f - (1.0f - ink[size_t(y) * w + x]) * params.Ink;
            for (int32_t c = 0; c < 3; ++c) {
                float v = p[size_t(x) * 3 + c];
                if (!ink.empty()) v *= k;
                // The cast truncates, so 0.5 is added to round; 1.0 becomes 255.5 and is stored as
                // 255.
                out[size_t(x) * 3 + c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
    });
}

} // namespace tq
