#include <benchmark/benchmark.h>

#include "brushes/zstd_decoder.h"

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
