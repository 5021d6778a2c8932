/*
 * Prepares a stroke before its pixels are laid: the tufts of the brush, the paint they carry, and
 * the state of the brush at evenly spaced knots along the path. BuildBrush fills tables owned by
 * the Painter, runs TuftSimulation on it and returns a StrokeLay with the matching scalars;
 * TuftColor gives each tuft its two colours. The path lengths in SSeg must be ready beforehand.
 * The tables are reused, so the next BuildBrush overwrites those of the last stroke.
 */
#include "effects/classic/brush_model.h"

#include "effects/classic/paint_tiles.h"
#include "effects/classic/painter.h"
#include "effects/classic/pigment.h"
#include "effects/classic/tuft_simulation.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

constexpr float kNotYet = 3.4028235e38f;

// An S-shaped step from 0 to 1 that is flat at both ends; 0.25 gives 0.0625 * 2.5 = 0.156.
float Smooth(float x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

// (1 - y^e)^(1/e) for y < 1, else 0.
float Profile(float y, float e) { return y < 1 ? std::pow(1 - std::pow(y, e), 1 / e) : 0.0f; }

template <class V>
void GrowTo(V& v, size_t need, size_t to) {
    // Tables only grow, so values of an earlier stroke remain until they are overwritten. `to`
    // must not be less than `need`; callers pass 96, the highest tuft count, or twice the need.
    if (v.size() < need) v.resize(to);
}

} // namespace

// Mixes the stroke colour towards the second colour by noise across the brush, then lightens or
// darkens it. `a` selects another line of the noise and `m` scales the strength, so the two calls
// per tuft give different colours. Each call takes two numbers from rnd.
void BrushModel::TuftColor(float& r, float& g, float& b, float& shade, float pos, float a, float m, CPRandom& rnd,
                           int32_t sd, float cr, float cg, float cb) const {
    const Painter& p = painter_;
    const float z1 = ValueNoise(sd + 21, 1.9f * pos, a);
    // The factor 4 sharpens the split: a blend up to 0.375 gives none of the second colour, and
    // from 0.625 on the full share.
    const float s = 4 * (0.8f * z1 + 0.2f * rnd.Next() - 0.5f) + 0.5f;
    const float k = m * p.St.TwoTone * Smooth(s);
    const float z2 = ValueNoise(sd + 22, 2.4f * pos, a + 2);
    const float d = (0.75f * z2 + 0.25f * rnd.Next() - 0.5f) * m;
    shade = 1 + 2 * p.St.BristleShade * d;
    r = cr, g = cg, b = cb;
    MixPigment(r, g, b, p.TwoR, p.TwoG, p.TwoB, k);
    // Lightening mixes in white as pigment, darkening multiplies. With BristleShade 0.5 and d =
    // -0.2 the factor is 1 - 0.2 = 0.8.
    if (d > 0) MixPigment(r, g, b, 1, 1, 1, 3 * p.St.BristleShade * d);
    else r *= shade, g *= shade, b *= shade;
}

// Needs at least one point, with SSeg[n - 1] holding the length of the path. The random numbers
// come from a single sequence, so adding, removing or moving a draw changes whatever is drawn
// after it; the CellHash values do not depend on that order.
StrokeLay BrushModel::BuildBrush(const Polyline& pts, float rad, float cr, float cg, float cb, bool check,
                                  int32_t seed) {
    Painter& p = painter_;
    const float R = rad;
    const int32_t n = static_cast<int32_t>(pts.size());
    const float len = p.SSeg[size_t(n - 1)];
    const float luma = 0.299f * cr + 0.587f * cg + 0.114f * cb;
    const float reach = 1.5f * R + 2;
    // Multiplied as unsigned, because a large seed would overflow a signed integer, which is
    // undefined.
    const int32_t sd = static_cast<int32_t>(static_cast<uint32_t>(seed) * 7919u);
    auto h = [&](int32_t j, int32_t s) { return CellHash(sd, j, s); };
    CPRandom rnd;
    rnd.Init(sd);
    // 1. Tuft spacing.
    const float sj = 0.8f + 0.5f * rnd.Next();
    const float spacing = std::max(1.2f, sj * (0.04f * R + p.St.BristleSpacing * p.U));
    // 2. Kind and presets.
    int32_t kind = p.St.Brush;
    if (p.St.Brush2 >= 0 && luma > p.St.Brush2Light) kind = p.St.Brush2;
    // Tested after the second brush may have been chosen, so that one falls back too: with R = 10,
    // kinds 1 and 4 need a path of at least 15.
    if ((kind == 1 || kind == 4) && 1.5f * R > len) kind = 0;
    float capS = R * p.St.CapStart, capE = R * p.St.CapEnd, taperK = 1 - p.St.Taper, taperLen = std::min(len, 1.5f * R);
    float edgeS = p.St.EdgeSoft, splay = 0.08f, wander = 0.3f, reachVar = 0.1f, widthNoise = 0.3f, bulge = 0.07f;
    float heap = 0.3f, lip = 0.15f, tail = 0.22f;
    switch (kind) {
    case 1:
        capS = 0.1f * R, capE = 0.14f * R, taperK = 1, taperLen = 0;
        splay = 0.03f, wander = 0.2f, bulge = 0, heap = 0.2f, lip = 0.12f, tail = 0.18f;
        break;
    case 2:
        capS = 0.6f * R, capE = 0.5f * R, taperK = 0.85f, heap = 0.5f, lip = 0.35f, tail = 0.15f;
        break;
    case 3:
        capS = 0.6f * R, capE = (0.5f + 0.5f * rnd.Next()) * R, taperK = 0.12f, taperLen = 0.6f * len + capE;
        splay = 0.15f, bulge = 0.12f, lip = 0.1f;
        break;
    case 4:
        capS = 0.2f * R, capE = 0.45f * R, taperK = 0.75f, edgeS = 0.02f, splay = 0, wander = 0, reachVar = 0.03f;
        widthNoise = 0.04f, bulge = 0, heap = 0.15f, lip = 0.3f, tail = 0.08f;
        break;
    case 5:
        capS = R, capE = R, taperK = 1, taperLen = 0, bulge = 0, lip = 0.1f, tail = 0.2f;
        break;
    default:
        break;
    }
    capS = std::max(0.6f, capS);
    capE = std::max(0.6f, capE);
    p.BrushKind = kind;
    p.BrushTail = tail;
    // 3. Edge shapes.
    float startExp = 2 + 1.2f * rnd.Next();
    float startSlant = 0.25f * (2 * rnd.Next() - 1);
    float endExp = 1.2f + 2.3f * rnd.Next();
    float endSlant = 0.2f * (2 * rnd.Next() - 1);
    float endRag = 0.05f + 0.3f * rnd.Next();
    // The common values above are drawn whatever the kind; the draws here come on top, so later
    // numbers differ between kinds.
    if (kind == 1 || kind == 4) {
        startSlant = 0.3f * (2 * rnd.Next() - 1);
        endSlant = 0.3f * (2 * rnd.Next() - 1);
        endRag = 0.08f + 0.4f * rnd.Next();
    } else if (kind == 3) {
        startExp = 2 + 0.5f * rnd.Next();
        endExp = 1.1f + 0.6f * rnd.Next();
    } else if (kind == 5) {
        startExp = 2 + 0.6f * rnd.Next();
        startSlant *= 0.1f;
        endExp = 2 + 0.6f * rnd.Next();
        endSlant *= 0.1f;
        endRag = 0.05f + 0.1f * rnd.Next();
    }
    // 4. The second colour never carries over to the next stroke.
    if (!p.HasTwo) p.TwoR = cr, p.TwoG = cg, p.TwoB = cb;
    p.HasTwo = false;
    // 5. Stroke-wide paint values.
    float op = p.St.Opacity;
    // Smooth reaches 1 at a luma of about 0.45, above which opacity is untouched. For black with
    // ThinDarks 0.3 it drops to 0.7 of its value.
    if (p.St.ThinDarks > 0) op = op * (1 - (1 - Smooth(luma * 2.2222222f)) * p.St.ThinDarks);
    float thickMul = 1;
    // The bracket is zero near a luma of 0.6: lighter paint gets thicker, darker paint thinner,
    // down to 0.1.
    if (p.St.ThickLight > 0) thickMul = std::max(0.1f, p.St.ThickLight * (luma * luma * 2.2f - 0.8f) + 1);
    float dryK = p.St.Dryness * p.DryMul;
    if (p.St.DryLights > 0) dryK = dryK * (p.St.DryLights * Smooth((luma - 0.45f) * 3) + 1);
    const float loadJ = 0.75f + 0.5f * rnd.Next();
    // 6. Tuft count.
    int32_t ntu;
    if (kind == 4) {
        ntu = std::clamp(static_cast<int32_t>(std::nearbyint(2 * R / (3 * spacing))), 2, 24);
    } else {
        // The lower limit lies between 3 and 7. With R = 10 and spacing 2 the limit is 7 and the
        // count is 20 / 2 = 10.
        int32_t lo = std::max(3, static_cast<int32_t>(std::nearbyint(2 * R / 1.3f)));
        lo = std::min(lo, 7);
        ntu = std::clamp(static_cast<int32_t>(std::nearbyint(2 * R / spacing)), lo, 96);
    }
    const float pitch = 2 * R / float(ntu);
    for (std::vector<float>* v : {&p.TP, &p.THW, &p.TInvHW, &p.TReach, &p.TLO, &p.TLoad, &p.TRate, &p.TUsed, &p.TFirst, &p.TOpen, &p.TShade,
                                  &p.TCR, &p.TCG, &p.TCB, &p.TDR, &p.TDG, &p.TDB, &p.TQ1R, &p.TQ1G, &p.TQ1B, &p.TS1, &p.TQ2R, &p.TQ2G, &p.TQ2B,
                                  &p.TS2, &p.TXS, &p.TPick, &p.TXR, &p.TXG, &p.TXB})
        GrowTo(*v, size_t(ntu), 96);
    GrowTo(p.TFirstK, size_t(ntu), 96);
    // 7. Weights.
    float sum = 0;
    for (int32_t t = 0; t < ntu; ++t) {
        // THW holds raw weights only until the next loop, which reads each one before replacing it
        // with a width scaled by R.
        p.THW[size_t(t)] = kind == 4 ? 1.0f : 0.55f + 0.9f * rnd.Next();
        sum += p.THW[size_t(t)];
    }
    // 8. The tufts.
    float pos = -1;
    for (int32_t t = 0; t < ntu; ++t) {
        const size_t i = size_t(t);
        // Dividing by the sum makes the shares add up to 2, so the tufts fill -1..1. Four equal
        // ones are 0.5 wide, with centres at -0.75, -0.25, 0.25 and 0.75.
        const float w = 2 * p.THW[i] / sum;
        p.TP[i] = pos + w / 2;
        pos = pos + w;
        p.THW[i] = kind == 4 ? 1.6f * pitch : (0.85f + 0.45f * rnd.Next()) * w * R;
        p.TInvHW[i] = 1 / std::max(0.7f, p.THW[i]);
        p.TReach[i] = 1 + reachVar * (2 * rnd.Next() - 1);
        if (kind == 1 || kind == 4) {
            p.TLO[i] = len + capE + (endSlant * p.TP[i] + (2 * rnd.Next() - 1) * endRag) * R;
        } else {
            // Round ends: a tuft in the middle runs the full capE past the path, while one at the
            // rim stops near its end. Kinds 1 and 4 skip the profile and end almost straight.
            const float y = std::min(1.0f, std::fabs(p.TP[i]) / p.TReach[i]);
            const float prof = Profile(y, endExp);
            p.TLO[i] = capE * prof + len + (endSlant * p.TP[i] + (2 * rnd.Next() - 1) * endRag) * R;
        }
        const float z = ValueNoise(sd + 23, 2.5f * p.TP[i], 1.5f);
        const float c = 1 + 0.5f * (z - 0.5f);
        p.TLoad[i] = (1 - 0.35f * p.TP[i] * p.TP[i] * std::fabs(p.TP[i])) * 1.45f * loadJ * (c + 0.2f * (rnd.Next() - 0.5f));
        p.TRate[i] = 0.7f + 0.6f * rnd.Next();
        p.TUsed[i] = 0;
        p.TFirst[i] = kNotYet;
        const float o = rnd.Next();
        // Cubing favours small values: o = 0.5 gives 0.1 + 0.75 * 0.125 = 0.19, in a range up to
        // 0.85. TPick below is skewed the same way.
        p.TOpen[i] = 0.1f + 0.75f * o * o * o;
        TuftColor(p.TCR[i], p.TCG[i], p.TCB[i], p.TShade[i], p.TP[i], 0.5f, 1.0f, rnd, sd, cr, cg, cb);
        float discard;
        TuftColor(p.TDR[i], p.TDG[i], p.TDB[i], discard, p.TP[i], 7.5f, 0.7f, rnd, sd, cr, cg, cb);
        ToKM(p.TCR[i], p.TCG[i], p.TCB[i], p.TQ1R[i], p.TQ1G[i], p.TQ1B[i], p.TS1[i]);
        ToKM(p.TDR[i], p.TDG[i], p.TDB[i], p.TQ2R[i], p.TQ2G[i], p.TQ2B[i], p.TS2[i]);
        p.TXS[i] = 0;
        const float pk = rnd.Next();
        p.TPick[i] = 0.15f + 2.2f * pk * pk * pk;
        // The draw still advances the sequence; without it the following tufts and the offsets
        // GOffU and GOffV would change.
        rnd.Next();  // discarded
    }
    // 9. Knot spacing and range.
    const float rampU = 1 / std::max(0.7f, 0.06f * R);
    const float rampE = 1 / std::max(0.7f, 0.2f * R);
    // u is the distance along the path, 0 at its first point. The knots start before that, leaving
    // room for the cap and the ramp, and go on past the last tuft's end.
    const float uStart = -0.45f * R - capS - 1 / rampU - 1;
    float uEnd = (reachVar + 1) * capE + len + 1;
    for (int32_t t = 0; t < ntu; ++t) uEnd = std::max(uEnd, 1 / rampE + p.TLO[size_t(t)]);
    const float du = std::max(0.75f, 0.06f * R);
    // The extra 2 carries the last knot beyond uEnd: a range of 100 with du = 0.75 gives 134 + 2 =
    // 136 knots, the last at 101.25.
    const int32_t nu = static_cast<int32_t>(std::ceil((uEnd - uStart) * (1 / du))) + 2;
    for (std::vector<float>* v : {&p.PUa, &p.PAx, &p.PAy, &p.PDx, &p.PDy, &p.PWd, &p.PPr, &p.KSpl})
        GrowTo(*v, size_t(nu), 2 * size_t(nu));
    const size_t table = size_t(nu) * size_t(ntu);
    for (std::vector<float>* v : {&p.KPos, &p.KDep, &p.KLip, &p.KIL, &p.KIR, &p.KR, &p.KG, &p.KB, &p.KC, &p.KLf, &p.KDp, &p.KUb, &p.KUa})
        GrowTo(*v, table, 2 * table);
    const float rampV = R / std::max(0.5f, 1.2f * pitch);
    const float invWander = 1 / (2.5f * R);
    const float lipScale = lip * 0.12f * R / du;
    // 10. Knots.
    std::pair<float, float> axis{1.0f, 0.0f};
    // A single point has no direction of its own, so the flow at that point supplies one.
    if (n == 1) axis = p.FlowAt(pts[0].X, pts[0].Y);
    int32_t j = 0;
    for (int32_t k = 0; k < nu; ++k) {
        const float u = uStart + float(k) * du;
        float tx, ty, ax, ay;
        // u only grows, so j moves forward and never restarts. It stops at the last segment; knots
        // before the start or past the end lie on the straight extension of the first or last
        // segment.
        if (n >= 2) {
            while (j < n - 2 && u > p.SSeg[size_t(j + 1)]) ++j;
            tx = pts[size_t(j + 1)].X - pts[size_t(j)].X, ty = pts[size_t(j + 1)].Y - pts[size_t(j)].Y;
            const float tl = std::sqrt(tx * tx + ty * ty);
            // A segment of almost no length would divide by nearly zero, so it gets a fixed
            // direction.
            if (tl > 1e-6f) tx /= tl, ty /= tl;
            else tx = 1, ty = 0;
            ax = pts[size_t(j)].X + (u - p.SSeg[size_t(j)]) * tx;
            ay = pts[size_t(j)].Y + (u - p.SSeg[size_t(j)]) * ty;
        } else {
            tx = axis.first, ty = axis.second;
            ax = pts[0].X + u * tx, ay = pts[0].Y + u * ty;
        }
        float wd;
        // Full width until taperLen before the end, then a smooth fall to taperK at len + capE.
        // The test for taperLen <= 0 also keeps the division below from meeting zero.
        if (kind == 1 || kind == 4 || len + capE - taperLen > u || taperLen <= 0) wd = 1;
        else wd = 1 - (1 - taperK) * Smooth((u - len - capE + taperLen) / taperLen);
        // Rises from 0.35 at the tip of the start cap to at most 1 and falls back to 0.35 at the
        // tip of the end cap.
        p.PPr[size_t(k)] = 0.35f + 0.65f * Smooth((capS + u) / std::max(1.0f, capS)) *
                                     Smooth((capE + len - u) / std::max(1.0f, capE));
        const float q = (u - 0.25f * R) / (0.7f * R);
        wd = wd * (1 + widthNoise * (ValueNoise(sd + 6, 1.3f * u * invWander, 0.5f) - 0.5f) + bulge * std::exp(-(q * q)));
        float spl = 1 + splay * Smooth((0.5f * R + u - len) / (0.5f * R + capE));
        if (p.St.Pointed > 0) {
            // Half the whole length caps the ramp, so on a short stroke the two ends do not
            // overlap; the floor of 1 keeps the divisor from zero.
            const float pl = std::max(1.0f, std::min(0.5f * (len + capS + capE), 2 * R));
            spl = (1 - (1 - Smooth((u + capS) / pl)) * p.St.Pointed) * spl *
                  (1 - p.St.Pointed * (1 - Smooth((len + capE - u) / pl)));
        }
        p.KSpl[size_t(k)] = spl;
        p.PUa[size_t(k)] = u;
        p.PAx[size_t(k)] = ax, p.PAy[size_t(k)] = ay;
        p.PDx[size_t(k)] = tx, p.PDy[size_t(k)] = ty;
        p.PWd[size_t(k)] = wd;
    }
    // 11. The tuft simulation.
    TuftRun run;
    run.NU = nu, run.NTu = ntu, run.Sd = sd, run.Rad = R, run.DU = du, run.RampE = rampE, run.RampV = rampV;
    run.Wander = wander, run.TSp = pitch, run.InvWander = invWander, run.DryK = dryK, run.Heap = heap;
    run.LipScale = lipScale, run.PickK = 0.75f * p.St.Wet, run.InvCarry = 1 / (1.5f * R);
    // The run carries only scalars, so the painter's tuft and knot tables must be complete by now.
    TuftSimulation(p).TuftSteps(run);
    // 12. The landing profile.
    const int32_t landOff = static_cast<int32_t>(std::ceil(2 * reach));
    GrowTo(p.LandU, size_t(2 * landOff + 2), size_t(2 * (2 * landOff + 2)));
    const float iw = 1 / ((0.5f * widthNoise + reachVar + 1 + bulge) * R);
    for (int32_t e = 0; e < 2 * landOff + 2; ++e) {
        // Entries are half a pixel apart across the stroke. R = 10 gives reach 17 and landOff 34,
        // hence 70 entries from v = -17 to 17.5.
        const float v = 0.5f * float(e) - 0.5f * float(landOff);
        float land;
        if (kind == 1 || kind == 4) land = v * startSlant - capS;
        else land = startSlant * v - capS * Profile(std::min(1.0f, std::fabs(v) * iw), startExp);
        land += R * (0.1f * (ValueNoise(sd + 41, 5 * v * invWander, 3.5f) - 0.5f) +
                     0.05f * (ValueNoise(sd + 42, 17 * v * invWander, 5.5f) - 0.5f));
        p.LandU[size_t(e)] = land;
    }
    // 13-15. p.Grain offsets, texture placement and the paint-row record.
    StrokeLay lay;
    lay.GOffU = 1000 + 400 * rnd.Next();
    lay.GOffV = 1000 + 400 * rnd.Next();
    lay.X0 = p.BX0, lay.Y0 = p.BY0, lay.NU = nu, lay.NTu = ntu, lay.LandOff = landOff, lay.Sd = sd, lay.Kind = kind;
    lay.Check = check, lay.Rad = R, lay.UMin = uStart, lay.InvDU = 1 / du, lay.Reach = reach, lay.RampU = rampU;
    lay.DU = du, lay.Sig = 0.6f * edgeS + 0.14f, lay.WetEdgeK = 1.6f * p.St.Wet;
    lay.EdgeW = std::max(1.5f, 0.3f * R), lay.InvEdgeW = 1 / lay.EdgeW, lay.LandK = 3 * p.St.Wet, lay.LandL = 2 * R;
    lay.HdLoad = OpacityLoad(op), lay.Op = op, lay.ThickMul = thickMul;
    const int32_t tiles = PaintTileCount();
    // The min keeps the index valid should the product round up to the tile count.
    lay.PaintI = std::min(tiles - 1, static_cast<int32_t>(h(3, 11) * float(tiles)));
    lay.PaintS = std::min(1.0f, std::sqrt(2.25f / p.U));
    lay.PaintK = (0.6f + 0.8f * h(17, 5)) * (0.4f + p.St.BristleContrast) *
                 std::clamp(std::sqrt(R / (8 * p.U)), 0.4f, 1.0f);
    lay.PaintSU = lay.PaintS;
    lay.VaryInvU = 1 / std::max(1.0f, 2.5f * R), lay.VaryInvV = 1 / std::max(1.0f, 0.35f * R), lay.VaryM = 0;
    // If the scaled stroke fits into 512, the hash places it within the room left and may add
    // another 512. A length of 200 at scale 1 leaves 312; hashes of 0.5 and 0.7 give 156 + 512 =
    // 668. Otherwise it starts at 0 with CutU set; the other axis does the same with 128.
    const float roomU = 512 - (uEnd - uStart) * lay.PaintSU;
    if (roomU > 0) lay.PaintOU = roomU * h(5, 12) + 512 * std::trunc(2 * h(7, 13));
    else lay.PaintOU = 0, lay.CutU = true;
    const float roomV = 128 - 2 * (reach + lay.VaryM) * lay.PaintS;
    if (roomV > 0) lay.PaintOV = roomV * h(9, 14) + 128 * std::trunc(2 * h(11, 15));
    else lay.PaintOV = 0, lay.CutV = true;
    p.LastLay = lay;
    return lay;
}

} // namespace tq::classic
