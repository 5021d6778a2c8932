// The resize panel's boxes following one another.
#include "workspace/resize_sizes.h"

namespace tq {

void ResizeSizes::SetInitialSize(int width, int height) {
    width_ = width;
    height_ = height;
    aspect_ = height < 1 ? 1.0 : double(width) / double(height);
    values_ = {double(width), 100.0, double(height), 100.0};
}

void ResizeSizes::Edit(ResizeBox edited, double value, bool locked) {
    Set(edited, value);
    if (!locked) {
        switch (edited) {
            case ResizeBox::Width:
                // Without a positive original width there is no percentage to work out, so the
                // partner box keeps its old value.
                if (width_ > 0) Set(ResizeBox::WidthPercent, value / width_ * 100);
                break;
            case ResizeBox::WidthPercent: Set(ResizeBox::Width, value / 100 * width_); break;
            case ResizeBox::Height:
                if (height_ > 0) Set(ResizeBox::HeightPercent, value / height_ * 100);
                break;
            case ResizeBox::HeightPercent: Set(ResizeBox::Height, value / 100 * height_); break;
        }
        return;
    }
    // The width the edit asks for.
    double w = 0;
    switch (edited) {
        case ResizeBox::Width: w = value; break;
        case ResizeBox::Height: w = value * aspect_; break;
        case ResizeBox::WidthPercent: w = value / 100 * width_; break;
        case ResizeBox::HeightPercent: w = value / 100 * height_ * aspect_; break;
    }
    // Neither side beyond its box's limit.
    double limit = kMaxPixels;
    // The height is w / aspect_, so it stays within kMaxPixels only while w is at most kMaxPixels
    // * aspect_. For a 1000 x 2000 picture aspect_ is 0.5 and the width stops at 10000, where the
    // height reaches 20000.
    if (limit > kMaxPixels * aspect_) limit = kMaxPixels * aspect_;
    const bool clamped = w > limit;
    if (clamped) w = limit;
    const double percent = width_ < 1 ? 100.0 : w / width_ * 100;
    // An edited box that was not clamped keeps exactly what was entered. Writing it back would put
    // in a value recomputed through the ratio, which can differ by a rounding error.
    const auto write = [&](ResizeBox box, double v) {
        if (clamped || box != edited) Set(box, v);
    };
    write(ResizeBox::Width, w);
    write(ResizeBox::Height, w / aspect_);
    write(ResizeBox::WidthPercent, percent);
    write(ResizeBox::HeightPercent, percent);
}

} // namespace tq
