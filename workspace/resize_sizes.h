#pragma once
// The four boxes of the resize panel (width and height in pixels and in percent of
// the picture's size) and how they follow one another, with or without the aspect
// lock. Plain values: the panel widget shows them and feeds edits back.
#include <array>

namespace tq {

enum class ResizeBox { Width = 0, WidthPercent = 1, Height = 2, HeightPercent = 3 };

class ResizeSizes {
public:
    static constexpr double kMaxPixels = 20000;
    static constexpr double kMaxPercent = 1000;

    // The picture's size: pixels as given, both percentages 100.
    void SetInitialSize(int width, int height);
    // The box `edited` now holds `value`; the others follow. With the lock the width
    // decides (from whichever box was edited), kept within the pixel limits of both
    // sides; a value beyond them is clamped and then every box, the edited one too,
    // is rewritten. Without the lock only the edited box's partner (pixels and
    // percent of the same side) changes, unclamped.
    void Edit(ResizeBox edited, double value, bool locked);

    double Value(ResizeBox box) const { return values_[int(box)]; }
    double AspectRatio() const { return aspect_; }
    // The size OK confirms: the pixel boxes truncated.
    int ConfirmedWidth() const { return int(Value(ResizeBox::Width)); }
    int ConfirmedHeight() const { return int(Value(ResizeBox::Height)); }

private:
    void Set(ResizeBox box, double v) { values_[int(box)] = v; }
    std::array<double, 4> values_{};
    int width_ = 0, height_ = 0;
    double aspect_ = 1;
};

} // namespace tq
