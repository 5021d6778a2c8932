// Runs the smart eraser on a photograph with a stroke drawn as a mask PNG (pixels
// brighter than half grey are the stroke), as one stroke of the manual brush would,
// and writes the result, so that looks and times repeat:
//   smart_erase_harness picture mask out.png [program folder]
// The program folder (ending in "/") is where the neural back end looks for its model
// and runtime (default: this program's own folder). Prints the rectangles the eraser
// chose, whether the neural result and the structure pass took part, the wall time
// and the growth of the process's peak memory per working-rectangle pixel.
//   smart_erase_harness --check-runtime <program folder>
// instead runs the back end on a 16 x 12 block whose hole must come back mid-grey
// (the test model of scripts/eraser_runtime_check.sh) and exits 0 when it does;
//   smart_erase_harness --check-runtime-rejects <program folder>
// expects a model the runtime rejects: an empty result, the load failed for good, and
// the runtime's error status and objects released on the way (no crash).
#include "brushes/eraser_net.h"
#include "brushes/smart_eraser.h"

#include <QCoreApplication>
#include <QImage>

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

int CheckRuntime(const std::string& folder) {
    tq::ResetEraserNetForTesting(nullptr, folder);
    const int w = 16, h = 12;
    tq::PixelWords pixels(size_t(w) * h);
    tq::BytePlane hole(pixels.size(), 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | uint32_t((i * 5) & 0xFF) << 16 | uint32_t((i * 3) & 0xFF) << 8 | uint32_t(i & 0xFF);
        const int x = int(i) % w, y = int(i) / w;
        hole[i] = x >= 4 && x < 9 && y >= 3 && y < 7;
    }
    const tq::PixelWords out = tq::EraserInpaint(pixels, hole, w, h);
    std::printf("load state %d, where %d, result %zu pixels\n", tq::EraserLoadState(), int(tq::EraserWhere()), out.size());
    if (out.size() != pixels.size()) return 1;
    int wrong = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t expected = hole[i] ? 0xFF808080u : pixels[i];
        if (out[i] != expected) ++wrong;
    }
    // A second call of another size runs on the same session.
    const tq::PixelWords again = tq::EraserInpaint(tq::PixelWords(64 * 9, 0xFF102030u), tq::BytePlane(64 * 9, 1), 64, 9);
    if (again.size() != 64 * 9 || again[100] != 0xFF808080u) ++wrong;
    std::printf("%s: %d wrong pixels (holes must be 0xFF808080, the rest unchanged)\n", wrong ? "FAILED" : "ok", wrong);
    return wrong ? 1 : 0;
}

int CheckRuntimeRejects(const std::string& folder) {
    tq::ResetEraserNetForTesting(nullptr, folder);
    const tq::PixelWords pixels(64, 0xFF204060u);
    const tq::PixelWords out = tq::EraserInpaint(pixels, tq::BytePlane(64, 1), 8, 8);
    const bool ok = out.empty() && tq::EraserLoadState() == tq::kNetFailed &&
                    tq::EraserInpaint(pixels, tq::BytePlane(64, 1), 8, 8).empty();
    std::printf("%s: rejected model gives %zu pixels, load state %d\n", ok ? "ok" : "FAILED", out.size(), tq::EraserLoadState());
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--check-runtime") return CheckRuntime(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--check-runtime-rejects") return CheckRuntimeRejects(argv[2]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s picture mask out.png [program folder]\n       %s --check-runtime folder\n", argv[0], argv[0]);
        return 2;
    }
    if (argc > 4) tq::ResetEraserNetForTesting(nullptr, argv[4]);
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    QImage mask(QString::fromLocal8Bit(argv[2]));
    if (picture.isNull() || mask.isNull()) {
        std::fprintf(stderr, "cannot read the picture or the mask\n");
        return 1;
    }
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    if (mask.size() != picture.size()) mask = mask.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage stroke(picture.size(), QImage::Format_ARGB32_Premultiplied);
    stroke.fill(0);
    int minX = picture.width(), minY = picture.height(), maxX = -1, maxY = -1;
    long long strokePixels = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.constScanLine(y)[x] >= 128) {
                reinterpret_cast<uint32_t*>(stroke.scanLine(y))[x] = 0xFFFFFFFFu;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                ++strokePixels;
            }
    if (maxX < 0) {
        std::fprintf(stderr, "the mask is empty\n");
        return 1;
    }
    const tq::SharedPicture image = tq::MakeImage(picture);
    const tq::SharedPicture strokePicture = tq::MakeImage(stroke);
    const QRect bounds(minX, minY, maxX - minX + 1, maxY - minY + 1);
    tq::SharedPicture newMask;
    tq::SmartEraseReport rep;
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    tq::SharedPicture result;
    try {
        result = tq::SmartErase(image, strokePicture, nullptr, bounds, newMask, nullptr, &rep);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erase failed: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakKilobytes();
    result->save(QString::fromLocal8Bit(argv[3]));
    const QRect& wr = rep.workRect;
    std::printf("%dx%d stroke %lld px T %d D %d work %dx%d at (%d,%d) = %lld px neural %d structure pass %d time %.3f s "
                "peak +%ld KB (%.1f B per work px)\n",
                picture.width(), picture.height(), strokePixels, rep.t, rep.d, wr.width(), wr.height(), wr.x(), wr.y(),
                (long long)wr.width() * wr.height(), int(rep.neural), int(rep.structurePass), seconds, peak - before,
                double(peak - before) * 1024.0 / (double(wr.width()) * wr.height()));
    return 0;
}
