/*
 * Simulates the bristle tufts of one stroke in three passes over arrays the painter owns. Contact
 * finds how firmly each tuft touches at each knot and its path length so far; paint turns that
 * into position, deposit, ridge and colour; spread derives a left and a right width factor from
 * the deposits. A value for knot k and tuft i lies at k * NTu + i. Contact and paint are split by
 * tuft, because a tuft depends on its own earlier knots, while spread is split by knot, because it
 * reads neighbouring tufts. The correction between contact and paint reads across both, so it
 * stays on the calling thread.
 */
#include "effects/classic/tuft_simulation.h"

#include "effects/classic/canvas_cell.h"
#include "effects/classic/painter.h"
#include "effects/classic/pigment.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// Marker in TFirst: plus kNotYet means the tuft has not touched yet, minus kNotYet means it first
// touched too far along the stroke. Values in between are the real path position of the first
// touch.
constexpr float kNotYet = 3.4028235e38f;

float Smooth(float x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

} // namespace

void TuftSimulation::TuftSteps(const TuftRun& t) {
    Painter& p = painter_;
    // The product is taken in 64 bits so that it cannot overflow. 20 knots by 10 tufts reach the
    // limit of 200 and go to the team; smaller strokes stay on this thread.
    const bool team = p.Team && p.Team->Size() >= 2 && int64_t(t.NU) * t.NTu >= 200;
    if (team) TeamTufts(t, false);
    else TuftContact(t, 0, t.NTu - 1);
    // Late starters continue the path length of their neighbours.
    const int32_t ntu = t.NTu;
    // Knots form the outer loop so that a start corrected at an earlier knot is already in place
    // when a neighbour starts later. Knot 0 is left out because its path length is 0 for every
    // tuft.
    for (int32_t i = 1; i < t.NU; ++i)
        for (int32_t k = 0; k < ntu; ++k) {
            if (p.TFirstK[size_t(k)] != i || p.TFirst[size_t(k)] != -kNotYet) continue;
            size_t j = size_t(i) * ntu + size_t(k);
            float b = p.KUb[j];
            // The largest of the tuft's own length and its neighbours' lengths after this knot is
            // taken, so the correction can only raise the path length, which in turn lowers the
            // remaining load in TuftPaint.
            if (k > 0) b = std::max(b, p.KUa[j - 1]);
            if (k < ntu - 1) b = std::max(b, p.KUa[j - size_t(ntu) + 1]);
            for (int32_t q = i; q < t.NU; ++q) {
                j = size_t(q) * ntu + size_t(k);
                p.KUb[j] = b;
                // The same growth as in TuftContact, and the two must stay equal: a full touch
                // adds DU, no touch adds 0.4 DU.
                b = b + (p.KC[j] * 0.6f + 0.4f) * t.DU;
                p.KUa[j] = b;
            }
        }
    if (team) TeamTufts(t, true);
    else {
        TuftPaint(t, 0, t.NTu - 1);
        TuftSpread(t, 0, t.NU - 1);
    }
}

void TuftSimulation::TeamTufts(const TuftRun& t, bool second) {
    Painter& p = painter_;
    // Piece a of n over c items: a * c / n .. (a + 1) * c / n - 1. One reference in
    // the closure keeps the team call free of allocations.
    struct Args {
        const TuftRun& t;
        int32_t count, n, pass;
    } args{t, 0, 0, 0};
    // The closure refers to the local args, so Run has to finish its pieces before it returns. For
    // 10 items and a team of 4 there are 8 pieces; piece 3 covers items 3 to 4.
    auto run = [&](int32_t count, int32_t pass) {
        args.count = count, args.n = std::min(count, 2 * p.Team->Size()), args.pass = pass;
        p.Team->Run(args.n, [this, &args](int32_t a) {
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
    // Spread needs the deposits of neighbouring tufts, so it starts only after paint has run for
    // the whole stroke.
    run(t.NTu, 1);
    run(t.NU, 2);
}

void TuftSimulation::TuftContact(const TuftRun& t, int32_t t0, int32_t t1) {
    Painter& p = painter_;
    const int32_t ntu = t.NTu;
    for (int32_t tf = t0; tf <= t1; ++tf) {
        const size_t ti = size_t(tf);
        // Only TFirstK is reset here. TFirst is merely tested, so it must hold kNotYet on entry.
        p.TFirstK[ti] = -1;
        float acc = 0;
        for (int32_t k = 0; k < t.NU; ++k) {
            const size_t j = size_t(k) * ntu + ti;
            p.KLf[j] = Smooth((p.TLO[ti] - p.PUa[size_t(k)]) * t.RampE);
            const float c = Smooth((p.PWd[size_t(k)] * p.TReach[ti] - std::fabs(p.TP[ti])) * t.RampV) * p.KLf[j];
            p.KC[j] = c;
            if (c > 0.1f && p.TFirst[ti] == kNotYet) {
                p.TFirstK[ti] = k;
                // With Rad 10, a first touch at 2 is stored as the start, while one at 5 gets the
                // late marker: that tuft inherits its neighbours' path length and receives no
                // heap.
                p.TFirst[ti] = p.PUa[size_t(k)] < 0.3f * t.Rad ? p.PUa[size_t(k)] : -kNotYet;
            }
            p.KUb[j] = acc;
            acc = acc + (c * 0.6f + 0.4f) * t.DU;
            p.KUa[j] = acc;
        }
    }
}

void TuftSimulation::TuftPaint(const TuftRun& t, int32_t t0, int32_t t1) {
    Painter& p = painter_;
    const int32_t ntu = t.NTu;
    for (int32_t tf = t0; tf <= t1; ++tf) {
        const size_t ti = size_t(tf);
        // The knots must run in order: the carried paint in TXS and its colour pass from knot to
        // knot, and the ridge reads the deposit of the knot before.
        for (int32_t k = 0; k < t.NU; ++k) {
            const size_t j = size_t(k) * ntu + ti, kk = size_t(k);
            const float pu = p.PUa[kk], c = p.KC[j];
            // 1. Position.
            p.KPos[j] = (ValueNoise(t.Sd + 5, pu * t.InvWander, 0.7f * float(tf)) - 0.5f) * t.Wander * t.TSp * 2 +
                      p.TP[ti] * t.Rad * p.KSpl[kk];
            // 2-3. Remaining load and heap.
            float d = std::exp(-0.18f * t.DryK * p.TRate[ti] * p.KUb[j] / t.Rad) * p.TLoad[ti];
            // Only tufts with a real start get the heap. It is full at the first touch and has
            // dropped to about 0.37 of that after 0.35 Rad.
            if (p.TFirst[ti] > -kNotYet && p.TFirst[ti] < kNotYet && k >= p.TFirstK[ti])
                d = d + t.Heap * std::exp((p.TFirst[ti] - pu) / (0.35f * t.Rad));
            // 4. Carried paint wears off.
            if (p.TXS[ti] > 0 && c > 0) p.TXS[ti] = p.TXS[ti] * std::exp(-c * t.DU * t.InvCarry);
            // 5. Deposit.
            p.KDp[j] = d + p.TXS[ti];
            p.KDep[j] = c * p.KDp[j] * p.PPr[kk];
            // 6. Ridge.
            p.KLip[j] = k == 0 ? 0.0f : t.LipScale * std::max(0.0f, p.KDep[j - size_t(ntu)] - p.KDep[j]);
            // 7. Colour between fresh and exhausted.
            float f = std::clamp(1 - d / p.TLoad[ti], 0.0f, 1.0f);
            // Eases the change so that it shows early: half exhausted, 0.5, becomes 0.75.
            f = f * (2 - f);
            float r = p.TCR[ti], g = p.TCG[ti], b = p.TCB[ti];
            if (f > 0) {
                if (f < 1) f = f * p.TS2[ti] / (f * p.TS2[ti] + (1 - f) * p.TS1[ti]);
                if (f >= 1) {
                    r = p.TDR[ti], g = p.TDG[ti], b = p.TDB[ti];
                } else {
                    // Mixes the Kubelka-Munk ratios linearly and converts the result back to
                    // reflectance: q = 0 gives 1, q = 0.25 gives 1.25 - 0.75 = 0.5.
                    auto km = [&](float q1, float q2) {
                        const float q = (1 - f) * q1 + f * q2;
                        return EncodeLinear(1 + q - std::sqrt(q * q + 2 * q));
                    };
                    r = km(p.TQ1R[ti], p.TQ2R[ti]), g = km(p.TQ1G[ti], p.TQ2G[ti]), b = km(p.TQ1B[ti], p.TQ2B[ti]);
                }
            }
            // 8. Carried colour.
            MixPigment(r, g, b, p.TXR[ti], p.TXG[ti], p.TXB[ti], p.TXS[ti] / p.KDp[j]);
            p.KR[j] = r, p.KG[j] = g, p.KB[j] = b;
            // 9. Pick-up of wet paint.
            if (t.PickK > 0 && c > 0) {
                const float x = p.PAx[kk] - p.PDy[kk] * p.KPos[j], y = p.PAy[kk] + p.PDx[kk] * p.KPos[j];
                if (x >= 0 && x < float(p.W) && y >= 0 && y < float(p.H)) {
                    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
                    const size_t pix = size_t(iy) * p.W + size_t(ix);
                    // The tile is marked for the pixel about to be read. Tiles are 8 by 8 pixels,
                    // so pixel (17, 9) belongs to column 2 of tile row 1.
                    if (p.Track) p.TouchTile((iy >> 3) * p.TilesW + (ix >> 3));
                    const float g2 = (p.TP[ti] * p.TP[ti] * 1.2f + 0.6f) * t.PickK * p.TPick[ti] * c *
                                     CanvasLoad(*p.Cov, pix) * t.DU / t.Rad;
                    if (g2 > 0) {
                        // The load grows first, so that g2 / TXS is the share of new paint: 0.1
                        // added to 0.3 gives 0.25, and a first pick-up gives 1. The deposit of
                        // this knot is already fixed, so the paint shows from the next knot on.
                        p.TXS[ti] = p.TXS[ti] + g2;
                        MixPigment(p.TXR[ti], p.TXG[ti], p.TXB[ti], CanvasLoad(*p.Cv[0], pix), CanvasLoad(*p.Cv[1], pix),
                                   CanvasLoad(*p.Cv[2], pix), g2 / p.TXS[ti]);
                    }
                }
            }
        }
    }
}

void TuftSimulation::TuftSpread(const TuftRun& t, int32_t k0, int32_t k1) {
    Painter& p = painter_;
    const int32_t ntu = t.NTu;
    for (int32_t k = k0; k <= k1; ++k)
        for (int32_t tf = 0; tf < ntu; ++tf) {
            const size_t j = size_t(k) * ntu + size_t(tf);
            // A firm, loaded tuft gets a small factor: KLf 1 with KDp 1.5 or more divides by
            // 1.275, while a lifted, empty one divides by only 0.225.
            float w = p.TInvHW[size_t(tf)] / ((p.KLf[j] * 0.7f + 0.3f) * (std::min(p.KDp[j], 1.5f) * 0.35f + 0.75f));
            if (p.St.Pointed > 0 && p.KSpl[size_t(k)] < 1) w = w / p.KSpl[size_t(k)];
            p.KIL[j] = w, p.KIR[j] = w;
            if (tf > 0) {
                // The gap opens when the mean deposit of the two tufts falls below its TOpen. At
                // 0.1 below, the factor is four times as large. Both tufts beside a gap compute
                // the same e.
                const float e = ((p.KDp[j - 1] + p.KDp[j]) * -0.5f + p.TOpen[size_t(tf) - 1]) * 10;
                p.KIL[j] = w / (1 - 0.75f * Smooth(e));
            }
            if (tf < ntu - 1) {
                const float e = ((p.KDp[j] + p.KDp[j + 1]) * -0.5f + p.TOpen[size_t(tf)]) * 10;
                p.KIR[j] = w / (1 - 0.75f * Smooth(e));
            }
        }
}

} // namespace tq::classic
