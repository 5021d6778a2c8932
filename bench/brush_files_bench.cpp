/*
 * Times Zstandard decompression and the loading of a brush pack, on inputs generated in memory
 * from fixed rules so that runs are comparable. The same word text feeds two pairs of benchmarks:
 * the decoder against the library on one frame, then the decoder against the command-line tool on
 * a larger frame the tool packed. Inputs are prepared before the timed loops, and text, tool
 * frames and pack are kept in function statics, so repeated calls reuse them. Speeds count
 * unpacked bytes, which makes different packing levels comparable. The last benchmark builds a
 * whole pack file byte by byte and reads it back through the brush reader.
 */
#include <benchmark/benchmark.h>

#include "brushes/affinity_brush_reader.h"
#include "brushes/zstd_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zstd.h>

#include <cstdint>
#include <map>
#include <memory>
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
            // The unsigned product wraps modulo 2^32, so the fixed seed gives the same text on
            // each run. The word and number come from higher bits because the lowest bits of such
            // a generator repeat quickly.
            s = s * 1103515245u + 12345u;
            const std::string w = std::string(Words[(s >> 16) % 8]) + std::to_string((s >> 8) % 100) + ' ';
            t.insert(t.end(), w.begin(), w.end());
        }
        // The last word can overshoot, so the text is cut to exactly 4194304 bytes.
        t.resize(4u << 20);
        return t;
    }();
    return text;
}

std::vector<uint8_t> Frame(int level) {
    const std::vector<uint8_t>& text = PlainText();
    // Room for the worst case first; the next step shrinks the frame to the size actually written.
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
    // Allocated once outside the loop, so the library's time includes no allocation of the output.
    std::vector<uint8_t> out(PlainText().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainText().size()));
}
BENCHMARK(BM_ZstdReferenceLibrary)->Arg(3)->Arg(19)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder against the zstd tool itself: `zstd -d` of a 32 MiB word text that the
// tool packed at the level in the argument, written to the null device (the process
// start is under 2 % of a run), and the decoder on the same frame. Their bytes/second
// figures give the ratio to `zstd -d`.
struct ToolFrame {
    // Removes its files when destroyed. The owner sits in a static map, so the packed file stays
    // on disk for the tool's runs.
    QTemporaryDir dir;
    QString tool, path;
    std::vector<uint8_t> frame;
    size_t plainSize = 0;
};

// Returns null when the tool is not found, or when the text cannot be written, packed or read
// back; callers must check before using the frame.
const ToolFrame* FrameOfTheTool(int level) {
    static std::map<int, std::unique_ptr<ToolFrame>> frames;
    auto& slot = frames[level];
    // A slot left by a failed attempt has an empty frame, so later calls for that level return
    // null without trying again.
    if (slot) return slot->frame.empty() ? nullptr : slot.get();
    slot = std::make_unique<ToolFrame>();
    ToolFrame& f = *slot;
    f.tool = QStandardPaths::findExecutable(QStringLiteral("zstd"));
    if (f.tool.isEmpty() || !f.dir.isValid()) return nullptr;
    const std::vector<uint8_t>& text = PlainText();
    const QString plain = f.dir.filePath(QStringLiteral("words"));
    {
        QFile out(plain);
        if (!out.open(QIODevice::WriteOnly)) return nullptr;
        for (int k = 0; k < 8; ++k) out.write(reinterpret_cast<const char*>(text.data()), qint64(text.size()));
    }
    f.plainSize = text.size() * 8;
    f.path = f.dir.filePath(QStringLiteral("words.zst"));
    QProcess pack;
    pack.start(f.tool, {QStringLiteral("-q"), QStringLiteral("-%1").arg(level), QStringLiteral("-f"), plain,
                        QStringLiteral("-o"), f.path});
    // No time limit, since a high level can take long; a tool that fails to start also ends up
    // here.
    if (!pack.waitForFinished(-1) || pack.exitCode() != 0) return nullptr;
    QFile in(f.path);
    if (!in.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = in.readAll();
    f.frame.assign(bytes.begin(), bytes.end());
    return &f;
}

void BM_ZstdDecoderOnToolFrame(benchmark::State& state) {
    const ToolFrame* f = FrameOfTheTool(static_cast<int>(state.range(0)));
    if (!f) {
        state.SkipWithError("the zstd tool is missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(tq::ZstdDecompress(f->frame.data(), f->frame.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f->plainSize));
}
BENCHMARK(BM_ZstdDecoderOnToolFrame)->Arg(3)->Arg(19)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZstdToolDecompress(benchmark::State& state) {
    const ToolFrame* f = FrameOfTheTool(static_cast<int>(state.range(0)));
    if (!f) {
        state.SkipWithError("the zstd tool is missing");
        return;
    }
    for (auto _ : state) {
        // A new process for each pass, so its start and its reading of the file are part of the
        // measured time.
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(f->tool, {QStringLiteral("-d"), QStringLiteral("-q"), QStringLiteral("-c"), f->path});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) state.SkipWithError("zstd -d failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f->plainSize));
}
BENCHMARK(BM_ZstdToolDecompress)->Arg(3)->Arg(19)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Loading an Affinity brush pack of 200 brush records (one 256 x 256 tile each, packed
// by the reference library) with the loader's limits: 150 tips of at most 256 pixels.
namespace {

// Appends the low n bytes of v, least significant first: 256 in 4 bytes becomes 00 01 00 00.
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
                    // The radius runs from 40 to 119 with i. For tile 0 the centre gives 255, a
                    // squared distance of 1521 gives 255 - 23 = 232, and 1600 is already outside
                    // and gives 0.
                    const uint8_t v = uint8_t(d2 < (40 + i % 80) * (40 + i % 80) ? 255 - (d2 >> 6) % 128 : 0);
                    // Differences wrap modulo 256: a step from 0 to 232 stores 232, the step back
                    // to 0 stores 24. The previous value carries over from one row to the next.
                    tile[y * 256 + x] = char(uint8_t(v - prev));
                    prev = v;
                }
            const QByteArray name = "tile" + QByteArray::number(i);
            entries.push_back({name, tile});
            // Each record names its tile, and the name's length precedes it, so both must match
            // the entry added above.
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
            // The offset is taken before the entry's marker is appended, so it points at the
            // marker, not at the packed data; the first entry's is 24.
            dir.append(QByteArray(5, '\0')), PutLE(dir, uint64_t(f.size()), 8), PutLE(dir, uint64_t(data.size()), 8);
            PutLE(dir, uint64_t(packed.size()), 8), dir.append(QByteArray(9, '\0')), PutLE(dir, uint64_t(name.size()), 2);
            dir.append(name);
            f.append("#Fil").append(packed);
        }
        // The directory follows the last entry, so its position is known only now; it fills bytes
        // 16 to 23, left zero in the header.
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
        // The pack holds 200 records, so a count of 150 shows that the limit on tips took effect.
        if (tq::ReadAffinityBrushes(stream, tips, 256, 150, {}) != 150) state.SkipWithError("expected 150 tips");
        benchmark::DoNotOptimize(tips);
    }
}
BENCHMARK(BM_AffinityPackOf200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
