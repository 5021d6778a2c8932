#pragma once
// The shared state of the space-filling effects (mosaic, circles, triangles) and the
// analysis made before any shape is placed: the edge map, points on strong edges,
// 16 x 16 tile bookkeeping of covered pixels, summed-area tables of colour and the
// uniform islands (large homogeneous squares found in advance).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {

struct SFDPoint {
    int32_t X = 0, Y = 0;
};

struct SFDUniformCenter {
    int32_t X = 0, Y = 0;  // centre pixel
    float MaxHalf = 0;     // half-size of the largest uniform square around it
};

// One tested shape: centre, size, orientation, mean colour and score.
struct SFDCandidate {
    float X = 0, Y = 0, Half = 0, CosR = 1, SinR = 0;
    uint8_t R8 = 0, G8 = 0, B8 = 0;
    float Score = 0;
};

// One entry of the summed-area table: the sums of the red, green and blue bytes and
// of their squares over the rectangle from the origin. Kept modulo 2^32: a sum over
// any rectangle the effects ask about (at most 66051 pixels, 257 x 257; their shapes
// stay below half 61) is below 2^32, so the difference of four entries taken modulo
// 2^32 is that sum exactly.
struct SFDSums {
    uint32_t R = 0, G = 0, B = 0, R2 = 0, G2 = 0, B2 = 0;
};
// The sums over one rectangle.
struct SFDBoxSums {
    int64_t R = 0, G = 0, B = 0, R2 = 0, G2 = 0, B2 = 0;
};

// x mod n for 32-bit x and a fixed n >= 2 without a division (Lemire, Kaser and
// Kurz, "Faster remainder by direct computation"): exact for every 32-bit x.
class FastModulo {
public:
    explicit FastModulo(uint32_t n) : n_(n), m_(n >= 2 ? ~uint64_t{0} / n + 1 : 0) {}
    uint32_t operator()(uint32_t x) const {
        const uint64_t low = m_ * x;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * n_) >> 64);
    }

private:
    uint64_t n_;
    uint64_t m_;
};

class SFDContext {
public:
    int w = 0, h = 0;
    std::vector<const uint8_t*> SrcRows;  // BGRA premultiplied rows of the working picture
    std::vector<float> EdgeMap;           // 0..1, index y * w + x
    std::vector<uint8_t> Covered;         // 1 = belongs to a shape or excluded
    std::vector<uint64_t> CoveredBits;    // the same, one bit a pixel (bit i of y * w + x), for random looks
    std::vector<SFDSums> Sat;             // (w + 1) x (h + 1); row 0 and column 0 are 0
    std::vector<uint16_t> EdgeCounts;     // the same for pixels above 0.15 in the edge map (mod 2^16)
    int SatStride = 0;                    // w + 1 once the table exists
    std::vector<int32_t> TileCoveredCount;
    std::vector<int32_t> TileArea;        // pixels of each tile inside the picture
    int TilesX = 0, TilesY = 0;
    std::vector<SFDPoint> ContourPts;
    int ContourCount = 0;
    std::vector<int32_t> OpenTiles;
    int OpenTilesCount = 0;
    std::vector<SFDUniformCenter> UniformCenters;
    int UniformCount = 0;
    int UniformCursor = 0;
    int64_t CoveredCount = 0;             // pixels covered by shapes or the transparency exclusion

    // xorshift32.
    static void RngStep(uint32_t& state) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
    }
    static float RngFloat(uint32_t& state) {
        RngStep(state);
        return static_cast<float>(static_cast<double>(state) / 4294967295.0);
    }
    static int RngInt(uint32_t& state, int n) {
        if (n <= 1) return 0;
        RngStep(state);
        return static_cast<int>(state % static_cast<uint32_t>(n));
    }

    // RngInt for a tile side: whole tiles (16) take the remainder without a division.
    static int RngInt16(uint32_t& state, int n) {
        if (n != 16) return RngInt(state, n);
        RngStep(state);
        return static_cast<int>(state & 15u);
    }

    // Sums over the inclusive rectangle (at most 66051 pixels).
    SFDBoxSums SatBox(int x0, int y0, int x1, int y1) const {
        const size_t S = static_cast<size_t>(SatStride);
        const SFDSums& a = Sat[(y1 + 1) * S + x1 + 1];
        const SFDSums& b = Sat[y0 * S + x1 + 1];
        const SFDSums& c = Sat[(y1 + 1) * S + x0];
        const SFDSums& d = Sat[y0 * S + x0];
        auto sum = [](uint32_t A, uint32_t B, uint32_t C, uint32_t D) { return static_cast<int64_t>(A - B - C + D); };
        return {sum(a.R, b.R, c.R, d.R),    sum(a.G, b.G, c.G, d.G),    sum(a.B, b.B, c.B, d.B),
                sum(a.R2, b.R2, c.R2, d.R2), sum(a.G2, b.G2, c.G2, d.G2), sum(a.B2, b.B2, c.B2, d.B2)};
    }
    // True when no tile touched by the (clipped, non-negative) rectangle holds a covered pixel.
    bool BboxAllTilesEmpty(int x0, int y0, int x1, int y1) const;

    uint32_t Pixel(int x, int y) const { return reinterpret_cast<const uint32_t*>(SrcRows[y])[x]; }
    bool IsCovered(int x, int y) const { return Covered[static_cast<size_t>(y) * w + x] != 0; }
    // IsCovered from the bit map: an eighth of the memory, so a pixel picked at random
    // is more often in the cache.
    bool IsCoveredBit(int x, int y) const {
        const size_t i = static_cast<size_t>(y) * w + x;
        return (CoveredBits[i >> 6] >> (i & 63)) & 1u;
    }
    // Marks one pixel covered and counts it in its tile (not in CoveredCount).
    void CoverPixel(int x, int y) {
        const size_t i = static_cast<size_t>(y) * w + x;
        Covered[i] = 1;
        CoveredBits[i >> 6] |= uint64_t{1} << (i & 63);
        ++TileCoveredCount[(y / 16) * TilesX + x / 16];
    }

    // Evaluation of one candidate shape (space_fill_shapes.cpp): fails on a sample
    // above edgeReject, on a covered sample (unless the box's tiles hold none), on
    // fewer than 2 samples or on a colour variance above colorTolSq; otherwise gives
    // the mean colour and the score (1 - variance / tolerance) x half².
    bool EvaluateSquare(float cx, float cy, float half, float cosR, float sinR, float edgeReject, float colorTolSq,
                        uint8_t& r8, uint8_t& g8, uint8_t& b8, float& score) const;
    bool EvaluateCircle(float cx, float cy, float half, float edgeReject, float colorTolSq, uint8_t& r8, uint8_t& g8,
                        uint8_t& b8, float& score) const;
    bool EvaluateTriangle(float cx, float cy, float half, float cosR, float sinR, float edgeReject, float colorTolSq,
                          uint8_t& r8, uint8_t& g8, uint8_t& b8, float& score) const;

    // A seed point: near a contour point with probability contourFrac, else in an
    // open tile, else anywhere; retried while it lands on a covered pixel.
    void PickSeed(int maxTries, uint32_t& state, float& X, float& Y, float half, float contourFrac) const;

    // Analysis, in this order.
    void BuildEdgeMap();  // polls cancellation
    void CollectContourPoints();
    void InitTiles();     // also allocates Covered
    void CompactOpenTiles();
    // Summed-area tables and islands of squares with half-size minHalf..maxHalf
    // without edges and with a colour variance within colorTolSq: the three steps
    // below in turn. Polls cancellation.
    void ComputeUniformIslands(float minHalf, float maxHalf, float colorTolSq);
    // The summed-area tables of colour and of edge pixels (they depend on the picture alone).
    void BuildSumTables();
    // The islands on a 3-pixel grid, in reading order (UniformCenters, UniformCount).
    void FindUniformIslands(float minHalf, float maxHalf, float colorTolSq);
    // The islands largest first (pivots from the run's random generator); the cursor
    // to the first.
    void SortUniformIslands();
};

// Descending quicksorts whose pivots come from the run's random generator, so equal
// keys leave in no fixed order.
void SortUniformCenters(std::vector<SFDUniformCenter>& a, int lo, int hi);
void SortCandidates(std::vector<SFDCandidate>& a, int lo, int hi);

} // namespace tq
