// The resize panel's boxes following one another.
#include "workspace/resize_sizes.h"

namespace tq {

void TResizeSizes::SetInitialSize(int width, int height) {
    width_ = width;
    height_ = height;
    aspect_ = height < 1 ? 1.0 : double(width) / double(height);
    values_ = {double(width), 100.0, double(height), 100.0};
}

void TResizeSizes::Edit(TResizeBox edited, double value, bool locked) {
    Set(edited, value);
    if (!locked) {
        switch (edited) {
            case TResizeBox::Width:
                if (width_ > 0) Set(TResizeBox::WidthPercent, value / width_ * 100);
                break;
            case TResizeBox::WidthPercent: Set(TResizeBox::Width, value / 100 * width_); break;
            case TResizeBox::Height:
                if (height_ > 0) Set(TResizeBox::HeightPercent, value / height_ * 100);
                break;
            case TResizeBox::HeightPercent: Set(TResizeBox::Height, value / 100 * height_); break;
        }
        return;
    }
    // The width the edit asks for.
    double w = 0;
    switch (edited) {
        case TResizeBox::Width: w = value; break;
        case TResizeBox::Height: w = value * aspect_; break;
        case TResizeBox::WidthPercent: w = value / 100 * width_; break;
        case TResizeBox::HeightPercent: w = value / 100 * height_ * aspect_; break;
    }
    // Neither side beyond its box's limit.
    double limit = kMaxPixels;
    if (limit > kMaxPixels * aspect_) limit = kMaxPixels * aspect_;
    const bool clamped = w > limit;
    if (clamped) w = limit;
    const double percent = width_ < 1 ? 100.0 : w / width_ * 100;
    const auto write = [&](TResizeBox box, double v) {
        if (clamped || box != edited) Set(box, v);
    };
    write(TResizeBox::Width, w);
    write(TResizeBox::Height, w / aspect_);
    write(TResizeBox::WidthPercent, percent);
    write(TResizeBox::HeightPercent, percent);
}

} // namespace tq
