#pragma once
// The records a vector result is made of: filled regions bounded by closed outlines
// of straight and cubic segments, vector patches laid over them through a raster
// mask, and the draw mode. Coordinates are picture pixels (origin top left, y down)
// as floats; colours are straight ARGB words (0xAARRGGBB).
//
// Arrays are shared by reference between the pending result, its archived states and
// drawing snapshots, and never change once made: code that changes geometry builds a
// fresh array (Copy(), edit, wrap) and puts it in place of the old one.
#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tq {

struct VecPoint {
    float X = 0;
    float Y = 0;
    friend bool operator==(const VecPoint&, const VecPoint&) = default;
};

// An immutable array shared by reference; copies share it, Copy() gives an editable one.
template <typename T>
class SharedArray {
public:
    SharedArray() = default;
    SharedArray(std::vector<T> items)
        : items_(items.empty() ? nullptr : std::shared_ptr<const std::vector<T>>(new std::vector<T>(std::move(items)))) {}
    SharedArray(std::initializer_list<T> items) {
        std::vector<T> list;
        list.reserve(items.size());
        for (const T& item : items) list.push_back(item);
        *this = SharedArray(std::move(list));
    }

    int size() const { return items_ ? static_cast<int>(items_->size()) : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](int i) const { return (*items_)[static_cast<size_t>(i)]; }
    const T* begin() const { return items_ ? items_->data() : nullptr; }
    const T* end() const { return items_ ? items_->data() + items_->size() : nullptr; }
    std::vector<T> Copy() const { return items_ ? *items_ : std::vector<T>{}; }
    // True when both hold the very same array (not merely equal ones).
    bool SharesWith(const SharedArray& other) const { return items_ && items_ == other.items_; }

private:
    std::shared_ptr<const std::vector<T>> items_;
};

// One piece of a closed outline: a cubic from the previous point through C1, C2 to P,
// or a straight line to P (C1, C2 stored but not drawn).
struct VectorSegment {
    bool IsCurve = false;
    VecPoint C1, C2, P;
};

// One closed outline; it closes back to Start.
struct VectorLoop {
    VecPoint Start;
    SharedArray<VectorSegment> Segments;
};

// One filled area: its outer outline and holes filled together (even-odd). Color2 0
// is a flat fill in Color; otherwise a two-stop gradient from GradFrom to GradTo.
struct VectorRegion {
    uint32_t Color = 0;
    int64_t Area = 0;  // pixels when made, scaled with the result
    SharedArray<VectorLoop> Loops;
    uint32_t Color2 = 0;
    VecPoint GradFrom, GradTo;
};

using RegionList = SharedArray<VectorRegion>;

// A vector patch laid over the result through a raster mask (the manual brush adds
// one each time it applies an effect to part of a vector result).
struct VectorPatch {
    RegionList Regions;        // in patch coordinates (origin at the patch's corner)
    int OffsetX = 0, OffsetY = 0;
    int Width = 1, Height = 1;  // in result pixels
    uint32_t Backdrop = 0;      // 0 = none
    float Stroke = 0;           // seam stroke width of its regions
    float Opacity = 1;          // 0..1
    QByteArray MaskPngB64;      // PNG in base64; its red channel is the coverage
    int Stamp = 0;              // taken when the patch was added
};

using PatchList = SharedArray<VectorPatch>;

// How a result is drawn.
struct VectorDrawMode {
    bool PathsOnly = false;  // outlines only: no fills, no backdrop
    uint32_t PathColor = 0;  // 0 = each region's colour
    float PathWidth = 1.0f;
    bool Overlay = false;
    bool OverlayUnder = false;  // drawn before the fills instead of after them
    uint32_t OverlayColor = 0;  // 0 = each overlay region's colour
    float OverlayWidth = 1.0f;
    float OverlayOpacity = 1.0f;
    bool OverlayMultiply = false;
    RegionList OverlayRegions;  // empty: the outlines of the result's own regions
    int OverlayPasses = 1;      // at least 1
};

} // namespace tq
