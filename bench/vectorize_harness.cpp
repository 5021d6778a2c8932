// Runs Vectorize headless on a photograph at the given sliders and writes the drawn
// result, so that looks and times repeat:
//   vectorize_harness picture out.png [P1 P2 P3 P4 P5 [dump-folder]]
// Prints the time, the number of regions and segments, the PSNR of the drawing
// against the photograph and the process's peak memory.
#include "effects/vectorize/vectorize_dumps.h"
#include "effects/vectorize/vectorize_effect.h"
#include "gfx/image.h"
#include "vector/pending_vector_result.h"

#include <QCoreApplication>
#include <QImageReader>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

double Psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            for (int c : d) sum += c * c;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s picture out.png [P1 P2 P3 P4 P5]\n", argv[0]);
        return 2;
    }
    QImageReader::setAllocationLimit(0);  // 48-megapixel pictures are measured too
    QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read the picture\n");
        return 1;
    }
    picture = picture.convertToFormat(tq::kPixelFormat);
    int p[5] = {30, 15, 50, 35, 35};
    for (int i = 0; i < 5 && 3 + i < argc; ++i) p[i] = std::atoi(argv[3 + i]);
    if (argc > 8) tq::SetVectorizeDumpFolder(QString::fromLocal8Bit(argv[8]));  // with the phase times
    QImage dest(picture.size(), tq::kPixelFormat);
    dest.fill(0);
    const auto t0 = std::chrono::steady_clock::now();
    tq::Vectorize(tq::MakeImage(picture), dest, p[0], p[1], p[2], p[3], p[4], false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const tq::VectorResultState st = tq::TheVectorResult().State();
    long segments = 0;
    for (const tq::VectorRegion& r : st.VectRegions)
        for (const tq::VectorLoop& l : r.Loops) segments += l.Segments.size();
    std::printf("%dx%d  %.0f ms  regions %d  segments %ld  PSNR %.2f dB  peak %ld KiB\n", picture.width(),
                picture.height(), ms, st.VectRegions.size(), segments, Psnr(picture, dest), PeakKilobytes());
    return dest.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
