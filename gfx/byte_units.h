#pragma once
// Channel bytes as fractions of full: unit[v] == v / 255.0f, the very float the
// division gives, looked up instead of divided in per-pixel loops.
#include <cstdint>

namespace tq {

class ByteUnits {
public:
    static const ByteUnits& Get() {
        static const ByteUnits units;
        return units;
    }
    float operator[](uint32_t v) const { return unit_[v & 0xFFu]; }

private:
    ByteUnits() {
        for (int v = 0; v < 256; ++v) unit_[v] = static_cast<float>(v) / 255.0f;
    }
    float unit_[256];
};

} // namespace tq
