#include "effects/painting/stamp_row_bands.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Stamps gathered before a band pass starts, and at most while one runs.
constexpr size_t kBatch = 256;
constexpr size_t kMaxPending = 8192;
constexpr int kBandRows = 16;

inline uint32_t Tint(uint32_t colour, uint32_t a) {
    return MakePix((PixA(colour) * a + 127) / 255, (PixR(colour) * a + 127) / 255, (PixG(colour) * a + 127) / 255,
                   (PixB(colour) * a + 127) / 255);
}

} // namespace

PreparedStamp PrepareStamp(int width, int height, const BrushStamp& stamp, double cx, double cy, double angle,
                           double size, double opacity, uint32_t colour) {
    PreparedStamp s;
    const QRect box = StampOverBox(width, height, cx, cy, size);
    if (stamp.side <= 0 || !(size > 0) || !(opacity > 0) || box.isEmpty()) return s;
    size_t level = 0;
    int ms = stamp.side;
    while (level + 1 < stamp.levels.size() && ms / 2 >= size) {
        ++level;
        ms /= 2;
    }
    s.texels = stamp.levels[level].data();
    s.texelSide = ms;
    s.pitch = ms + 2;
    s.k = ms / size;
    s.half = size / 2.0;
    s.cs = std::cos(angle);
    s.sn = std::sin(angle);
    s.alphaScale = static_cast<uint32_t>(std::lround(std::min(1.0, opacity) * 65536.0));
    s.du = s.cs * s.k;
    s.dv = -s.sn * s.k;
    s.duF = static_cast<int32_t>(std::lround(s.du * 65536.0));
    s.dvF = static_cast<int32_t>(std::lround(s.dv * 65536.0));
    s.cx = cx;
    s.cy = cy;
    s.colour = colour;
    s.box = box;
    return s;
}

void PaintPreparedStampRows(const RowWriter& rows, const PreparedStamp& s, int rowLo, int rowHi) {
    if (!s.texels) return;
    const int x0 = s.box.left(), x1 = s.box.right();
    const int y0 = std::max(s.box.top(), rowLo), y1 = std::min(s.box.bottom(), rowHi);
    const int ms = s.texelSide, pitch = s.pitch;
    const double last = static_cast<double>(x1 - x0);
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - s.cy;
        const double dx0 = x0 + 0.5 - s.cx;
        const double u0 = (s.cs * dx0 + s.sn * dy + s.half) * s.k - 0.5;
        const double v0 = (-s.sn * dx0 + s.cs * dy + s.half) * s.k - 0.5;
        // The run of this row whose brush position lies inside (-1, ms) both ways.
        double tLo = 0, tHi = last;
        auto limit = [&](double a, double b) {
            if (std::abs(b) < 1e-12) {
                if (a <= -1.0 || a >= ms) tHi = -1;
                return;
            }
            double t1 = (-1.0 - a) / b, t2 = (ms - a) / b;
            if (t1 > t2) std::swap(t1, t2);
            tLo = std::max(tLo, t1);
            tHi = std::min(tHi, t2);
        };
        limit(u0, s.du);
        limit(v0, s.dv);
        if (tHi < tLo) continue;
        const int i0 = static_cast<int>(std::ceil(tLo));
        const int i1 = static_cast<int>(std::floor(tHi));
        int32_t uF = static_cast<int32_t>(std::lround((u0 + i0 * s.du) * 65536.0)) + 65536;
        int32_t vF = static_cast<int32_t>(std::lround((v0 + i0 * s.dv) * 65536.0)) + 65536;
        uint32_t* row = rows(y) + x0;
        for (int i = i0; i <= i1; ++i, uF += s.duF, vF += s.dvF) {
            const int iu = uF >> 16, iv = vF >> 16;  // bordered coordinates
            if (static_cast<unsigned>(iu) > static_cast<unsigned>(ms) ||
                static_cast<unsigned>(iv) > static_cast<unsigned>(ms))
                continue;
            const uint32_t fu = (uF >> 8) & 0xFF, fv = (vF >> 8) & 0xFF;
            const uint8_t* t = s.texels + static_cast<size_t>(iv) * pitch + iu;
            const uint32_t top = t[0] * (256 - fu) + t[1] * fu;
            const uint32_t bottom = t[pitch] * (256 - fu) + t[pitch + 1] * fu;
            const uint32_t cov = top * (256 - fv) + bottom * fv;  // alpha << 16
            const uint32_t a =
                static_cast<uint32_t>((static_cast<uint64_t>(cov) * s.alphaScale + (1ull << 31)) >> 32);
            if (a != 0) row[i] = StampOver(Tint(s.colour, a), row[i]);
        }
    }
}

StampRowBands::StampRowBands(const RowWriter& rows, int height) : rows_(rows), height_(height) {}

StampRowBands::~StampRowBands() {
    if (helper_) helper_.reset();  // waits for the pass that runs
}

void StampRowBands::Add(const PreparedStamp& stamp) {
    if (!stamp.texels) return;
    pending_.push_back(stamp);
    if (pending_.size() < kBatch) return;
    if (layingDone_.load(std::memory_order_acquire) || pending_.size() >= kMaxPending) Launch();
}

void StampRowBands::Finish() {
    if (!pending_.empty()) Launch();
    Join();
}

void StampRowBands::Join() {
    if (!helper_) return;
    helper_->Join();
    helper_.reset();
    // A pass the pool never started was taken back: lay it here.
    if (!layingDone_.load(std::memory_order_acquire)) {
        Lay(rows_, height_, laying_);
        layingDone_.store(true, std::memory_order_relaxed);
    }
}

void StampRowBands::Launch() {
    Join();
    laying_.swap(pending_);
    pending_.clear();
    layingDone_.store(false, std::memory_order_relaxed);
    helper_ = std::make_unique<PoolHelpers>(1, [this] {
        Lay(rows_, height_, laying_);
        layingDone_.store(true, std::memory_order_release);
    });
}

void StampRowBands::Lay(const RowWriter& rows, int height, const std::vector<PreparedStamp>& stamps) {
    ParallelForBands(0, height, kBandRows, [&](int lo, int hi) {
        for (const PreparedStamp& s : stamps)
            if (s.box.top() < hi && s.box.bottom() >= lo) PaintPreparedStampRows(rows, s, lo, hi - 1);
    });
}

} // namespace tq
