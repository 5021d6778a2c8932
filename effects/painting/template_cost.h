#pragma once
// The matching cost of a brush template over the source, for a pixel whose whole
// template square lies in the picture: the sum over the template's pixels (in list
// order) of ((|dR| + |dG| + |dB|) x alpha) >> 5 against a mean colour, given up once
// it passes the best cost so far.
//
// The template's pixels are laid out once as quads of four side-by-side pixels of
// one row, each with its opacities (zero in the lanes outside the template), placed
// inside the template square so that every read stays in the picture; two quads (of
// any rows) make an eight-lane chunk, so short runs waste fewer lanes than chunks of
// eight side-by-side pixels would. The cost is then a chain of eight-lane steps with
// no per-row set-up. A sum of terms that are never negative does not depend on their
// order, and once past the best it stays past it: the quads go heaviest first (the
// opacities far from the centre, where the source differs most from the mean, weigh
// most), so that a losing template passes the best after fewer chunks, and the sum
// is looked at every few chunks.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {

struct BrushTemplate;

class TemplateCost {
public:
    TemplateCost() = default;
    // `size` is the side of the template square (at least 8), `stride` the source's
    // row stride in pixels.
    TemplateCost(const BrushTemplate& t, int size, int stride);

    struct Result {
        int64_t cost;  // the whole sum, or a part of it past `best`
        bool whole;    // every pixel summed
    };
    // The cost at the source pixel `centre` against the mean (mR, mG, mB). `wide`
    // takes the eight lanes at once where the processor can (TemplateCostHasWideForm),
    // otherwise lane by lane; both give the same answer.
    Result Cost(const uint32_t* centre, int mR, int mG, int mB, int64_t best, bool wide = true) const;

    size_t ChunkCount() const { return lowOffset_.size(); }

private:
    // Per chunk: the first pixels of its two quads from the centre, in the source.
    std::vector<int32_t> lowOffset_, highOffset_;
    std::vector<uint32_t> alphaPair_;  // per chunk, eight lanes: the opacity in both 16-bit halves
    std::vector<uint32_t> checkAt_;    // chunk counts after which the sum is looked at; the last is all
};

bool TemplateCostHasWideForm();

} // namespace tq
