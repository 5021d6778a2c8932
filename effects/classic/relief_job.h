#pragma once
// The impasto relief of one kept stroke: its box, row spans and per-pixel buffers,
// shaped (blurred coverage into a soft mask and a ridged height) and then added to
// the painter's relief plane in the order the strokes were kept.
#include <cstdint>
#include <vector>

namespace tq::classic {

class ReliefJob {
public:
    int32_t Seq = 0;  // submission number; relief is added in increasing Seq
    int32_t X0 = 0, Y0 = 0, BW = 0, BH = 0;
    int32_t K = 1;     // box-blur radius of the coverage
    float GvM = 0;     // groove reference level
    float Keep = 1;    // share of the old relief replaced at full mask
    // Per box row: first and last picture column of the footprint.
    std::vector<int32_t> RowL, RowR;
    // Per box pixel y * BW + (x - X0).
    std::vector<float> SA, SCv, STmp, SGr, SHt, SAh;
    std::vector<int32_t> PA, PB, FA, FB;
    std::vector<double> Sums;
};

} // namespace tq::classic
