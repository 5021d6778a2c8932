// The bristle tufts of a stroke dragged along its knots: where each tuft lies,
// whether it touches, how much paint it lays and of what colour, the wet paint it
// picks up and the ridges it leaves.
#include "effects/classic/canvas_cell.h"
#include "effects/classic/painter.h"
#include "effects/classic/pigment.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// Marks the state of TFirst: +kNotYet means the tuft has not touched yet, -kNotYet that it first
// touched late, and other values are the path position of an early first touch.
constexpr float kNotYet = 3.4028235e38f;

float Smooth(float x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

} // namespace

// Contact is worked out first, then the path lengths of late starters are corrected, then paint
// and spread follow. Paint reads the corrected lengths in KUb, and spread reads the loads that
// paint leaves in KDp.
void Painter::TuftSteps(const TuftRun& t) {
    // Small strokes stay on this thread, where handing out the work would cost more than it saves.
    // The product is taken in 64 bits so it cannot overflow.
    const bool team = Team && Team->Size() >= 2 && int64_t(t.NU) * t.NTu >= 200;
    if (team) TeamTufts(t, false);
    else TuftContact(t, 0, t.NTu - 1);
    // Late starters continue the path length of their neighbours.
    const int32_t ntu = t.NTu;
    // Stays on one thread because a tuft reads its neighbours' lengths, which this loop may have
    // just changed. It starts at knot 1 since the right neighbour is read at the knot before.
    for (int32_t i = 1; i < t.NU; ++i)
        for (int32_t k = 0; k < ntu; ++k) {
            // TFirstK is reset in each run, so a tuft marked late in an earlier run is not
            // corrected again.
            if (TFirstK[size_t(k)] != i || TFirst[size_t(k)] != -kNotYet) continue;
            size_t j = size_t(i) * ntu + size_t(k);
            float b = KUb[j];
            if (k > 0) b = std::max(b, KUa[j - 1]);
            if (k < ntu - 1) b = std::max(b, KUa[j - size_t(ntu) + 1]);
            for (int32_t q = i; q < t.NU; ++q) {
                j = size_t(q) * ntu + size_t(k);
                KUb[j] = b;
                // Must advance exactly as TuftContact does: full contact adds DU, no contact 0.4
                // of it.
                b = b + (KC[j] * 0.6f + 0.4f) * t.DU;
                KUa[j] = b;
            }
        }
    if (team) TeamTufts(t, true);
    else {
        TuftPaint(t, 0, t.NTu - 1);
        TuftSpread(t, 0, t.NU - 1);
    }
}

// Hands the passes to the team: contact when second is false, otherwise paint and then spread. The
// closure refers to args on this stack, so Run must not return before its pieces are done.
void Painter::TeamTufts(const TuftRun& t, bool second) {
    // Piece a of n over c items: a * c / n .. (a + 1) * c / n - 1. One reference in
    // the closure keeps the team call free of allocations.
    struct Args {
        const TuftRun& t;
        int32_t count, n, pass;
    } args{t, 0, 0, 0};
    auto run = [&](int32_t count, int32_t pass) {
        args.count = count, args.n = std::min(count, 2 * Team->Size()), args.pass = pass;
        Team->Run(args.n, [this, &args](int32_t a) {
            // Neighbouring pieces share the same boundary formula, so no item is skipped or done
            // twice: 5 items in 4 pieces give 0, 1, 2 and 3..4. The 64-bit product avoids
            // overflow.
            const int32_t lo = static_cast<int32_t>(int64_t(a) * args.count / args.n);
            const int32_t hi = static_cast<int32_t>(int64_t(a + 1) * args.count / args.n) - 1;
            if (hi < lo) return;
            if (args.pass == 0) TuftContact(args.t, lo, hi);
            else if (args.pass == 1) TuftPaint(args.t, lo, hi);
            else TuftSpread(args.t, lo, hi);
        });
    };
    if (!second) {
        run(t.NTu, 0);
        return;
    }
    // Paint is split by tuft, because a tuft's load passes from knot to knot. Spread compares
    // neighbouring tufts, so it has to wait for the whole paint pass and is split by knot.
    run(t.NTu, 1);
    run(t.NU, 2);
}

// Writes just the entries of tufts t0..t1, both included, so separate ranges can run at the same
// time.
void Painter::TuftContact(const TuftRun& t, int32_t t0, int32_t t1) {
    const int32_t ntu = t.NTu;
    for (int32_t tf = t0; tf <= t1; ++tf) {
        const size_t ti = size_t(tf);
        TFirstK[ti] = -1;
        float acc = 0;
        for (int32_t k = 0; k < t.NU; ++k) {
            const size_t j = size_t(k) * ntu + ti;
            // Fades the tuft out as the path nears TLO and is 0 from there on; RampE sets how
            // steep the fade is.
            KLf[j] = Smooth((TLO[ti] - PUa[size_t(k)]) * t.RampE);
            // A tuft touches while its place across the stroke lies within the reach of the width
            // at this knot, so pressing wider brings in the outer tufts.
            const float c = Smooth((PWd[size_t(k)] * TReach[ti] - std::fabs(TP[ti])) * t.RampV) * KLf[j];
            KC[j] = c;
            if (c > 0.1f && TFirst[ti] == kNotYet) {
                TFirstK[ti] = k;
                // A first touch within 0.3 of the radius from the start keeps its position and
                // later gets a heap of paint there; a later one is marked for the correction in
                // TuftSteps.
                TFirst[ti] = PUa[size_t(k)] < 0.3f * t.Rad ? PUa[size_t(k)] : -kNotYet;
            }
            KUb[j] = acc;
            acc = acc + (c * 0.6f + 0.4f) * t.DU;
            KUa[j] = acc;
        }
    }
}

// Knots must be taken in order: TXS and the carried colour are updated at one knot, used at the
// next and left in place after the call.
void Painter::TuftPaint(const TuftRun& t, int32_t t0, int32_t t1) {
    const int32_t ntu = t.NTu;
    for (int32_t tf = t0; tf <= t1; ++tf) {
        const size_t ti = size_t(tf);
        for (int32_t k = 0; k < t.NU; ++k) {
            const size_t j = size_t(k) * ntu + ti, kk = size_t(k);
            const float pu = PUa[kk], c = KC[j];
            // 1. Position.
            KPos[j] = (ValueNoise(t.Sd + 5, pu * t.InvWander, 0.7f * float(tf)) - 0.5f) * t.Wander * t.TSp * 2 +
                      TP[ti] * t.Rad * KSpl[kk];
            // 2-3. Remaining load and heap.
            float d = std::exp(-0.18f * t.DryK * TRate[ti] * KUb[j] / t.Rad) * TLoad[ti];
            // The heap lies where an early starter set down and falls to about 0.37 of its height
            // after 0.35 radius. Excluding both markers also keeps the huge sentinel out of exp.
            if (TFirst[ti] > -kNotYet && TFirst[ti] < kNotYet && k >= TFirstK[ti])
                d = d + t.Heap * std::exp((TFirst[ti] - pu) / (0.35f * t.Rad));
            // 4. Carried paint wears off.
            if (TXS[ti] > 0 && c > 0) TXS[ti] = TXS[ti] * std::exp(-c * t.DU * t.InvCarry);
            // 5. Deposit.
            KDp[j] = d + TXS[ti];
            KDep[j] = c * KDp[j] * PPr[kk];
            // 6. Ridge.
            KLip[j] = k == 0 ? 0.0f : t.LipScale * std::max(0.0f, KDep[j - size_t(ntu)] - KDep[j]);
            // 7. Colour between fresh and exhausted.
            float f = std::clamp(1 - d / TLoad[ti], 0.0f, 1.0f);
            // The heap can push d above the tuft's load, which the clamp above turns into f = 0.
            // This curve makes the exhausted colour come in early: half spent already counts 0.75.
            f = f * (2 - f);
            float r = TCR[ti], g = TCG[ti], b = TCB[ti];
            if (f > 0) {
                // Weighs the two colours by their strengths: at f = 0.5, with TS2 twice TS1, the
                // second gets a share of 0.67.
                if (f < 1) f = f * TS2[ti] / (f * TS2[ti] + (1 - f) * TS1[ti]);
                if (f >= 1) {
                    r = TDR[ti], g = TDG[ti], b = TDB[ti];
                } else {
                    // Kubelka-Munk mixing: the absorption-to-scattering ratios are blended, then
                    // turned back into reflectance and encoded. q = 0 gives 1 and q = 0.5 gives
                    // about 0.38.
                    auto km = [&](float q1, float q2) {
                        const float q = (1 - f) * q1 + f * q2;
                        return EncodeLinear(1 + q - std::sqrt(q * q + 2 * q));
                    };
                    r = km(TQ1R[ti], TQ2R[ti]), g = km(TQ1G[ti], TQ2G[ti]), b = km(TQ1B[ti], TQ2B[ti]);
                }
            }
            // 8. Carried colour.
            MixPigment(r, g, b, TXR[ti], TXG[ti], TXB[ti], TXS[ti] / KDp[j]);
            KR[j] = r, KG[j] = g, KB[j] = b;
            // 9. Pick-up of wet paint.
            if (t.PickK > 0 && c > 0) {
                // The tuft's offset is laid along the path direction turned by a quarter. This
                // knot's deposit is already fixed, so paint picked up here first shows at the next
                // knot.
                const float x = PAx[kk] - PDy[kk] * KPos[j], y = PAy[kk] + PDx[kk] * KPos[j];
                if (x >= 0 && x < float(W) && y >= 0 && y < float(H)) {
                    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
                    const size_t p = size_t(iy) * W + size_t(ix);
                    // Tiles are 8 x 8 pixels. The tile is reported although the canvas is just
                    // read here, as the stroke's result depends on it.
                    if (Track) TouchTile((iy >> 3) * TilesW + (ix >> 3));
                    // Tufts at the edge, where TP is 1 or -1, take up three times as much as the
                    // middle one (1.8 against 0.6). Bare canvas has no coverage and gives nothing.
                    const float g2 = (TP[ti] * TP[ti] * 1.2f + 0.6f) * t.PickK * TPick[ti] * c *
                                     CanvasLoad(*Cov, p) * t.DU / t.Rad;
                    if (g2 > 0) {
                        TXS[ti] = TXS[ti] + g2;
                        // The new paint's share is taken after the sum: 0.1 picked up on top of
                        // 0.3 gives 0.25. The test above prevents 0 / 0 for an empty tuft.
                        MixPigment(TXR[ti], TXG[ti], TXB[ti], CanvasLoad(*Cv[0], p), CanvasLoad(*Cv[1], p),
                                   CanvasLoad(*Cv[2], p), g2 / TXS[ti]);
                    }
                }
            }
        }
    }
}

void Painter::TuftSpread(const TuftRun& t, int32_t k0, int32_t k1) {
    const int32_t ntu = t.NTu;
    for (int32_t k = k0; k <= k1; ++k)
        for (int32_t tf = 0; tf < ntu; ++tf) {
            const size_t j = size_t(k) * ntu + size_t(tf);
            // An inverse half-width, so a larger value means a narrower mark. Lifting narrows it
            // to 0.3 at the least; load widens it from 0.75 to 1.275, at a load of 1.5.
            float w = TInvHW[size_t(tf)] / ((KLf[j] * 0.7f + 0.3f) * (std::min(KDp[j], 1.5f) * 0.35f + 0.75f));
            // KSpl must be above 0 here; values below 1 narrow the marks of a pointed brush.
            if (St.Pointed > 0 && KSpl[size_t(k)] < 1) w = w / KSpl[size_t(k)];
            KIL[j] = w, KIR[j] = w;
            if (tf > 0) {
                // A gap opens once the mean load of the two tufts falls below their TOpen value.
                // At 0.1 below it is complete and this side shrinks to a quarter of its width. The
                // right side of the tuft before uses the same TOpen entry, so both draw back
                // together.
                const float e = ((KDp[j - 1] + KDp[j]) * -0.5f + TOpen[size_t(tf) - 1]) * 10;
                KIL[j] = w / (1 - 0.75f * Smooth(e));
            }
            if (tf < ntu - 1) {
                const float e = ((KDp[j] + KDp[j + 1]) * -0.5f + TOpen[size_t(tf)]) * 10;
                KIR[j] = w / (1 - 0.75f * Smooth(e));
            }
        }
}

} // namespace tq::classic
