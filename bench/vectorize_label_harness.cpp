// Labels a palette index map the way Vectorize does and writes the labels, so that a
// script can hold them against another labelling:
//   vectorize_label_harness map.pgm labels.bin
// map.pgm: a binary 8-bit PGM, one palette index per pixel (255: no colour).
// labels.bin: the region count, then one label per pixel, all 32-bit little-endian.
#include "effects/vectorize/vectorize_regions.h"

#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vectorize_label_harness map.pgm labels.bin\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) return 1;
    const QByteArray data = in.readAll();
    int w = 0, h = 0, maxValue = 0, offset = 0;
    if (std::sscanf(data.constData(), "P5 %d %d %d%n", &w, &h, &maxValue, &offset) != 3 || w < 1 || h < 1 ||
        data.size() < offset + 1 + static_cast<qint64>(w) * h)
        return 1;
    tq::VectorizeRunState s;
    s.w = w;
    s.h = h;
    std::vector<uint8_t> map(static_cast<size_t>(w) * h);
    std::memcpy(map.data(), data.constData() + offset + 1, map.size());
    tq::LabelRegions(s, map);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    const int32_t count = s.regionCount;
    out.write(reinterpret_cast<const char*>(&count), 4);
    out.write(reinterpret_cast<const char*>(s.labelMap.data()), static_cast<qint64>(s.labelMap.size()) * 4);
    return 0;
}
