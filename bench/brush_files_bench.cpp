#include <benchmark/benchmark.h>

#include "brushes/affinity_brush_reader.h"
#include "brushes/zstd_decoder.h"

#include <QBuffer>
#include <QByteArray>

#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

// Zstandard decoding of brush-pack entries: the decoder and the reference library on
// the same frame (4 MiB of word text packed at the level in the argument). The ratio
// of the two bytes/second figures is the decoder's speed against the library's.
namespace {

const std::vector<uint8_t>& PlainText() {
    static const std::vector<uint8_t> text = [] {
        static const char* const Words[8] = {"brush", "tip", "paint", "canvas", "stroke", "colour", "light", "shade"};
        std::vector<uint8_t> t;
        uint32_t s = 12345;
        while (t.size() < (4u << 20)) {
            s = s * 1103515245u + 12345u;
            const std::string w = std::string(Words[(s >> 16) % 8]) + std::to_string((s >> 8) % 100) + ' ';
            t.insert(t.end(), w.begin(), w.end());
        }
        t.resize(4u << 20);
        return t;
    }();
    return text;
}

std::vector<uint8_t> Frame(int level) {
    const std::vector<uint8_t>& text = PlainText();
    std::vector<uint8_t> frame(ZSTD_compressBound(text.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), level));
    return frame;
}

void BM_ZstdDecoder(benchmark::State& state) {
    const std::vector<uint8_t> frame = Frame(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tq::ZstdDecompress(frame.data(), frame.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainText().size()));
}
BENCHMARK(BM_ZstdDecoder)->Arg(3)->Arg(19)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZstdReferenceLibrary(benchmark::State& state) {
    const std::vector<uint8_t> frame = Frame(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(PlainText().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainText().size()));
}
BENCHMARK(BM_ZstdReferenceLibrary)->Arg(3)->Arg(19)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Loading an Affinity brush pack of 200 brush records (one 256 x 256 tile each, packed
// by the reference library) with the loader's limits: 150 tips of at most 256 pixels.
namespace {

void PutLE(QByteArray& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.append(char(v >> (8 * i)));
}

QByteArray PackZstd(const QByteArray& data) {
    QByteArray frame(qsizetype(ZSTD_compressBound(size_t(data.size()))), 0);
    frame.resize(qsizetype(ZSTD_compress(frame.data(), size_t(frame.size()), data.constData(), size_t(data.size()), 3)));
    return frame;
}

const QByteArray& PackOf200() {
    static const QByteArray file = [] {
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        QByteArray doc;
        for (int i = 0; i < 200; ++i) {
            // A soft disc, difference coded over the whole tile.
            QByteArray tile(65536, '\0');
            uint8_t prev = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    const int d2 = (x - 128) * (x - 128) + (y - 128) * (y - 128);
                    const uint8_t v = uint8_t(d2 < (40 + i % 80) * (40 + i % 80) ? 255 - (d2 >> 6) % 128 : 0);
                    tile[y * 256 + x] = char(uint8_t(v - prev));
                    prev = v;
                }
            const QByteArray name = "tile" + QByteArray::number(i);
            entries.push_back({name, tile});
            doc.append("mByD").append("tmrF"), PutLE(doc, 6, 4), doc.append("WpmB"), PutLE(doc, 256, 4);
            doc.append("HpmB"), PutLE(doc, 256, 4), doc.append("1xdI").append("ItaD"), PutLE(doc, uint64_t(name.size()), 4);
            doc.append(name).append("1atS"), PutLE(doc, 1, 4), doc.append(char(1));
        }
        entries.push_back({"Brushes.dat", doc});
        QByteArray f("\x00\xFF\x4B\x41", 4);
        f.append(QByteArray(20, '\0'));
        QByteArray dir("#FT2");
        dir.append(QByteArray(55, '\0'));
        for (const auto& [name, data] : entries) {
            const QByteArray packed = PackZstd(data);
            dir.append(QByteArray(5, '\0')), PutLE(dir, uint64_t(f.size()), 8), PutLE(dir, uint64_t(data.size()), 8);
            PutLE(dir, uint64_t(packed.size()), 8), dir.append(QByteArray(9, '\0')), PutLE(dir, uint64_t(name.size()), 2);
            dir.append(name);
            f.append("#Fil").append(packed);
        }
        const uint64_t d = uint64_t(f.size());
        for (int i = 0; i < 8; ++i) f[16 + i] = char(d >> (8 * i));
        return f + dir;
    }();
    return file;
}

void BM_AffinityPackOf200(benchmark::State& state) {
    QByteArray bytes = PackOf200();
    for (auto _ : state) {
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        tq::BrushList tips;
        if (tq::ReadAffinityBrushes(stream, tips, 256, 150, {}) != 150) state.SkipWithError("expected 150 tips");
        benchmark::DoNotOptimize(tips);
    }
}
BENCHMARK(BM_AffinityPackOf200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
