#pragma once
// The filter chain's row driver: every pass of every stage runs its rows through
// it, in chunks of about 400,000 pixels spread over the global thread pool, with a
// progress report (inside the current stage's band, never falling) after each chunk.
#include <cstdint>
#include <functional>

namespace tq {

// Percent 0..99; may throw the engine's silent abort, which ends the pass after the
// current chunk.
using ChainProgress = std::function<void(int32_t percent)>;

class ChainRows {
public:
    ChainRows(int32_t width, ChainProgress progress) : width_(width), progress_(std::move(progress)) {}

    // The band the next passes report in.
    void SetBand(int32_t lo, int32_t hi) {
        lo_ = lo;
        hi_ = hi;
    }
    // Rows per chunk for pictures `width` pixels wide: 400000 div width, at least 8.
    static int32_t ChunkRows(int32_t width);
    // row(y) for y in 0..rows - 1; the rows of one chunk run in parallel and each
    // chunk ends before the next starts.
    void Run(int32_t rows, const std::function<void(int32_t)>& row);
    int32_t Done() const { return done_; }

private:
    int32_t width_;
    ChainProgress progress_;
    int32_t lo_ = 0;
    int32_t hi_ = 0;
    int32_t done_ = 0;
};

} // namespace tq
