#pragma once
// Pieces of the PNG format that the reader and the writer share.
#include <cstdint>
#include <cstdlib>

namespace tq {

// The eight bytes every PNG file starts with.
inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The Paeth predictor of a byte from its left (a), upper (b) and upper-left (c)
// neighbours: the one nearest to a + b - c, a before b before c on ties.
inline int PngPaeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

} // namespace tq
