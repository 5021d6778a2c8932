// Effect 506, Line halftone. Darkness (the picture over white paper) sets the width of
// parallel lines; the lines swerve around dark masses by a blurred darkness field and
// may wave. Each pixel's coverage is the exact share of its footprint, taken across
// the tilted lines, that falls inside the nearest two stripes; ink and paper are mixed
// by it in linear light. Periods below two pixels fade to the flat tone.
//
// Plain full runs leave their lines in the vector result's stroke slot: the regions
// themselves when the "SVG format" switch was on (they are also the output), else a
// builder that makes them from the kept per-pixel fields when the window asks.
#include "effects/stylize/line_halftone_effect.h"

#include "effects/stylize/line_halftone_regions.h"
#include "effects/stylize/stylize_effects.h"

#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"
#include "vector/pending_vector_result.h"
#include "vector/region_list_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace tq {

namespace {

constexpr float kPi = 3.14159265358979f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The blur of one line of samples (stride apart) into `out` (contiguous).
void BoxLine(const float* in, size_t stride, int n, int r, float* out) {
    const float div = static_cast<float>(2 * r + 1);
    float sum = 0;
    for (int j = -r; j <= r; ++j) sum += in[static_cast<size_t>(std::clamp(j, 0, n - 1)) * stride];
    for (int k = 0; k < n; ++k) {
        out[k] = sum / div;
        sum += in[static_cast<size_t>(std::min(n - 1, k + r + 1)) * stride];
        sum -= in[static_cast<size_t>(std::max(0, k - r)) * stride];
    }
}

// The per-pixel fields and ink planes the region builder reads; kept by the builder
// a plain full run leaves behind.
using SharedFields = std::shared_ptr<const LineHalftoneFields>;

// sRGB byte to linear light, and linear light (index / 4095) back to 0..255.
struct ToneTables {
    std::array<float, 256> toLin;
    std::array<float, 4096> toS;
    ToneTables() {
        for (int i = 0; i < 256; ++i) {
            const float v = static_cast<float>(i) / 255.0f;
            toLin[size_t(i)] = i <= 10 ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        }
        for (int j = 0; j < 4096; ++j) {
            const float v = static_cast<float>(j) / 4095.0f;
            toS[size_t(j)] = v <= 0.0031308f ? static_cast<float>(j) * 3294.6f / 4095.0f
                                              : (1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f) * 255.0f;
        }
    }
};

const ToneTables& Tables() {
    static const ToneTables tables;
    return tables;
}

int Channel(const ToneTables& t, float s, float ink, float c, float D) {
    const float wgt = Clamp01(D - 1);
    const float flat = (1 - s) * 255 + s * ink;
    const float stripe = t.toS[size_t(RoundI((t.toLin[size_t(RoundI(ink))] * c + (1 - c)) * 4095))];
    const float value = (1 - wgt) * flat + wgt * stripe;
    return std::clamp(RoundI(value), 0, 255);
}

} // namespace

LineHalftoneSettings LineHalftoneSettingsFor(int p1, int p2, int p3, int p4, int p5) {
    auto clampP = [](int p) { return static_cast<float>(std::clamp(p, 0, 100)); };
    LineHalftoneSettings s;
    s.spacing = 0.37f * static_cast<float>(p1) + 3.0f;
    s.thetaDeg = clampP(p2) * 1.8f;
    s.kFlow = std::pow(clampP(p3) / 100.0f, 1.5f) * 10.0f * s.spacing;
    s.waveA = clampP(p4) / 100.0f * 1.25f * s.spacing;
    s.colorMix = clampP(p5) / 100.0f;
    s.useColor = s.colorMix > 0;
    s.waveK = 2.0f * kPi / (6.0f * s.spacing);
    s.smallRadius = std::max(1, RoundI(0.3 * static_cast<double>(s.spacing)));
    s.largeRadius = RoundI(2.0 * static_cast<double>(s.spacing)) + 2;
    const float theta = s.thetaDeg * kPi / 180.0f;
    s.nx = -std::sin(theta);
    s.ny = std::cos(theta);
    s.tx = std::cos(theta);
    s.ty = std::sin(theta);
    return s;
}

int HalftoneChannel(float s, float ink, float c, float D) { return Channel(Tables(), s, ink, c, D); }

float FootprintCoverage(float x, float a, float b) {
    const float t = (a + b) / 2 + x;
    if (t <= 0) return 0;
    if (t >= a + b) return 1;
    if (a < 0.0001f) return t / b;
    if (t < a) return t * t / (2 * a * b);
    if (t <= b) return (t - a / 2) / b;
    const float u = a + b - t;
    return 1 - u * u / (2 * a * b);
}

void LHBoxBlur(std::vector<float>& plane, int w, int h, int r) {
    if (r <= 0 || w < 1 || h < 1) return;
    std::vector<float> tmp(plane.size());
    ParallelForBands(0, h, 8, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y)
            BoxLine(plane.data() + static_cast<size_t>(y) * w, 1, w, r, tmp.data() + static_cast<size_t>(y) * w);
    });
    // Columns in blocks: each column keeps its own running sum, walked down the rows
    // together with its neighbours (the same sums as one column at a time).
    constexpr int kBlock = 64;
    const int blocks = (w + kBlock - 1) / kBlock;
    const float div = static_cast<float>(2 * r + 1);
    ParallelFor(0, blocks, [&](int b) {
        const int x0 = b * kBlock, x1 = std::min(w, x0 + kBlock), nb = x1 - x0;
        std::array<float, kBlock> sum{};
        auto row = [&](int y) { return tmp.data() + static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + x0; };
        for (int j = -r; j <= r; ++j) {
            const float* src = row(j);
            for (int k = 0; k < nb; ++k) sum[size_t(k)] += src[k];
        }
        for (int y = 0; y < h; ++y) {
            float* out = plane.data() + static_cast<size_t>(y) * w + x0;
            const float* add = row(std::min(h - 1, y + r + 1));
            const float* sub = row(std::max(0, y - r));
            for (int k = 0; k < nb; ++k) {
                out[k] = sum[size_t(k)] / div;
                sum[size_t(k)] += add[k];
                sum[size_t(k)] -= sub[k];
            }
        }
    });
}

void LHBoxBlur3(std::vector<float>& plane, int w, int h, int r) {
    for (int pass = 0; pass < 3; ++pass) LHBoxBlur(plane, w, h, r);
}

void LineHalftone(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    const int w = source->width(), h = source->height();
    if (w < 3 || h < 3 || dest.width() != w || dest.height() != h) return;
    CheckCancellation();
    auto progress = [&](int percent) {
        if (preview) SafeUpdatePreview(&dest, percent);
        else SafeUpdateProgress(percent);
    };

    // The "SVG format" switch, once for the run (headless: off).
    const bool vectorOn = HostGet(false, [](IEffectHost& host) { return host.PaletteKnifeVector(); });
    const bool plainFullRun = !preview && !BrushBasePicture();
    const bool needG = vectorOn || plainFullRun;
    // This run's lines replace the slot's: the fields a kept builder holds go before
    // this run makes its own (a full run from the window dropped them already).
    if (plainFullRun) TheVectorResult().ClearStrokeSlot();

    const LineHalftoneSettings s = LineHalftoneSettingsFor(p1, p2, p3, p4, p5);
    int ox = 0, oy = 0;
    if (preview) {
        // The crop's place in the whole picture, so its lines meet those of a full run.
        const QRect crop = CurrentPreviewRect();
        if (!crop.isEmpty()) {
            ox = crop.x();
            oy = crop.y();
        } else {
            const QPoint start = HostGet(QPoint(), [](IEffectHost& host) { return host.PreviewStart(); });
            ox = start.x();
            oy = start.y();
        }
    }

    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint32_t> src = ReadPixelsUnpremul(*source);
    if (src.size() != n) return;

    // Darkness over white paper, and the flow field from it before any blur.
    std::vector<float> dark(n);
    ParallelForBands(0, h, 16, [&](int lo, int hi) {
        for (size_t i = static_cast<size_t>(lo) * w; i < static_cast<size_t>(hi) * w; ++i) {
            const uint32_t p = src[i];
            const float L = (0.299f * PixR(p) + 0.587f * PixG(p) + 0.114f * PixB(p)) / 255.0f;
            const float A = PixA(p);
            dark[i] = 1.0f - (A * L + (255.0f - A)) / 255.0f;
        }
    });
    std::vector<float> flow;
    if (s.kFlow > 0) {
        flow = dark;
        LHBoxBlur3(flow, w, h, s.largeRadius);
    }
    CheckCancellation();
    LHBoxBlur3(dark, w, h, s.smallRadius);
    progress(30);

    auto fields = std::make_shared<LineHalftoneFields>();
    LineHalftoneFields& F = *fields;
    F.w = w;
    F.h = h;
    F.spacing = s.spacing;
    F.tx = s.tx;
    F.ty = s.ty;
    F.colorMix = s.colorMix;
    F.ox = ox;
    F.oy = oy;
    if (s.useColor) {
        std::vector<float> channel(n);
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            ParallelForBands(0, h, 16, [&](int lo, int hi) {
                for (size_t i = static_cast<size_t>(lo) * w; i < static_cast<size_t>(hi) * w; ++i)
                    channel[i] = static_cast<float>((src[i] >> shift) & 0xFF);
            });
            LHBoxBlur3(channel, w, h, s.smallRadius);
            std::vector<uint8_t>& ink = c == 0 ? F.inkR : c == 1 ? F.inkG : F.inkB;
            ink.resize(n);
            ParallelForBands(0, h, 16, [&](int lo, int hi) {
                for (size_t i = static_cast<size_t>(lo) * w; i < static_cast<size_t>(hi) * w; ++i)
                    ink[i] = static_cast<uint8_t>(std::clamp(RoundI(channel[i]), 0, 255));
            });
        }
    }
    CheckCancellation();
    progress(50);

    // The halftone, premultiplied: into Dest for the raster output, into a picture of
    // its own when Dest shows the vector form.
    QImage ownSurface;
    if (vectorOn) ownSurface = MakeSurface(w, h);
    QImage& halftone = vectorOn ? ownSurface : dest;
    if (halftone.isNull()) return;
    if (needG) {
        F.HW.resize(n);
        F.Q.resize(n);
        F.SP.resize(n);
    }
    {
        const ToneTables& tables = Tables();
        RowWriter out(halftone);
        const EffectContext run = ThreadEffectContext();
        ParallelForBands(0, h, 4, [&](int lo, int hi) {
            const AdoptedEffectContext adopted(run);
            for (int y = lo; y < hi; ++y) {
                if (IsEffectCancelled()) return;
                const int ym = std::max(0, y - 1), yp = std::min(h - 1, y + 1);
                uint32_t* row = out(y);
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    const uint32_t A = PixA(src[i]);
                    if (A == 0) {
                        row[x] = 0;
                        if (needG) {
                            F.HW[i] = -1;
                            F.Q[i] = 0;
                            F.SP[i] = 1;
                        }
                        continue;
                    }
                    const float X = static_cast<float>(x + ox), Y = static_cast<float>(y + oy);
                    const float u = X * s.tx + Y * s.ty;
                    float v = X * s.nx + Y * s.ny + s.waveA * std::sin(s.waveK * u);
                    const float cw = s.waveK * s.waveA * std::cos(s.waveK * u);
                    float gx = s.nx + cw * s.tx, gy = s.ny + cw * s.ty;
                    if (s.kFlow > 0) {
                        const int xm = std::max(0, x - 1), xp = std::min(w - 1, x + 1);
                        const size_t rowBase = static_cast<size_t>(y) * w;
                        v += s.kFlow * flow[i];
                        gx += (flow[rowBase + xp] - flow[rowBase + xm]) * s.kFlow / static_cast<float>(std::max(1, xp - xm));
                        gy += (flow[static_cast<size_t>(yp) * w + x] - flow[static_cast<size_t>(ym) * w + x]) * s.kFlow /
                              static_cast<float>(std::max(1, yp - ym));
                    }
                    const float g = std::max(std::sqrt(gx * gx + gy * gy), 0.0001f);
                    const float q = v / s.spacing;
                    const float frac = q - std::floor(q);
                    const float D = s.spacing / g;
                    const float a = std::min(frac, 1 - frac) * D;
                    const float sd = Clamp01(dark[i]);
                    const float hw = sd * std::min(D, 1.6f * s.spacing) / 2;
                    if (needG) {
                        F.HW[i] = hw;
                        F.Q[i] = q;
                        F.SP[i] = D;
                    }
                    const float fa = std::abs(gx) / g * 1.15f, fb = std::abs(gy) / g * 1.15f;
                    const float A1 = std::min(fa, fb), B1 = std::max(fa, fb);
                    const float K = hw + 0.2f * std::min(1.0f, 8 * sd);
                    auto Fc = [&](float t) { return FootprintCoverage(t, A1, B1); };
                    const float c = Clamp01(Fc(K - a) - Fc(-K - a) + Fc(K + (D - a)) - Fc((D - a) - K));
                    float ink[3] = {25, 25, 25};
                    if (s.useColor) {
                        ink[0] = (static_cast<float>(F.inkR[i]) - 25) * s.colorMix + 25;
                        ink[1] = (static_cast<float>(F.inkG[i]) - 25) * s.colorMix + 25;
                        ink[2] = (static_cast<float>(F.inkB[i]) - 25) * s.colorMix + 25;
                    }
                    uint32_t ch[3];
                    for (int k = 0; k < 3; ++k) ch[k] = static_cast<uint32_t>(Channel(tables, sd, ink[k], c, D));
                    row[x] = Premultiply(MakePix(A, ch[0], ch[1], ch[2]));
                }
            }
        });
    }
    src = std::vector<uint32_t>();
    dark = std::vector<float>();
    flow = std::vector<float>();
    CheckCancellation();
    const SharedPicture picture = vectorOn ? Snapshot(ownSurface) : nullptr;
    ownSurface = QImage();

    RegionList regions;
    if (vectorOn) {
        progress(75);
        regions = LHRegions(F, true);
        fields.reset();
        CheckCancellation();
        RenderVectorRegions(regions, dest, 0);
    }

    if (plainFullRun) {
        VectorStrokeSlot slot;
        slot.VectStrokeRegions = regions;
        if (!vectorOn) {
            // The run's fields stay with the builder until the window asks for the
            // vector form (or the next run of another effect drops the slot).
            SharedFields kept = std::move(fields);
            slot.VectStrokeBuilder = [kept] { return LHRegions(*kept, false); };
        }
        slot.VectStrokesOn = vectorOn;
        slot.VectStrokeWidth = 0;
        slot.VectStrokeSource = vectorOn ? picture : Snapshot(dest);
        PendingVectorResult& result = TheVectorResult();
        {
            std::lock_guard<std::recursive_mutex> lock(result.Lock());
            result.SetStrokeSlot(std::move(slot));
        }
        if (vectorOn) result.DrawVectorResult(false);
    }
    fields.reset();

    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

} // namespace tq
