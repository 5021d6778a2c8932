// Fills a photograph under a mask PNG with the patch fill and writes the result, so
// that looks and times repeat:
//   patch_fill_harness picture mask out.png [hole width]
// The hole width defaults to the mask's own; the structure lines are found first.
// Prints the time, the pyramid and the process's peak memory.
#include "brushes/patch_fill.h"
#include "brushes/structure_lines.h"
#include "patch_fill_picture.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s picture mask out.png [hole width]\n", argv[0]);
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    const QImage mask(QString::fromLocal8Bit(argv[2]));
    if (picture.isNull() || mask.isNull()) {
        std::fprintf(stderr, "cannot read the picture or the mask\n");
        return 1;
    }
    tq::bench::FillBlock b = tq::bench::MakeFillBlock(picture, mask);
    const int width = tq::HoleWidth(b.hole.data(), b.w, b.h);
    const int r = argc > 4 ? std::atoi(argv[4]) : width;
    int holes = 0;
    for (uint8_t v : b.hole) holes += v;
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    std::vector<tq::FillSegment> segs;
    tq::DetectStructureLines(segs, b.pixels, b.hole, b.w, b.h, width, {});
    tq::PatchFillReport report;
    try {
        tq::PatchFill(b.pixels, b.hole, b.excluded, b.w, b.h, r, segs, {}, nullptr, &report);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fill failed: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakKilobytes();
    tq::bench::FillBlockImage(b).save(QString::fromLocal8Bit(argv[3]));
    std::printf("%dx%d hole %d px width %d lines %zu levels %d time %.3f s peak %ld KB (%.1f B/px over start %ld KB)\n",
                b.w, b.h, holes, r, segs.size(), report.levels, seconds, peak, double(peak - before) * 1024.0 / (double(b.w) * b.h),
                before);
    return 0;
}
