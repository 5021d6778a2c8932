// The .tqt tile-set reader: any bytes as a file. Whatever it loads must be in range,
// and writing the loaded list and reading it back must give the same text again.
#include "effects/stylize/truchet_file.h"
#include "fuzz_support.h"

#include <QByteArray>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(tq::fuzz::ScratchFolder()).filePath(QStringLiteral("input.tqt"));
    tq::fuzz::WriteInput(path, data, size);
    std::vector<tq::TruchetTileSet> tiles;
    const bool loaded = tq::LoadTruchetTileSet(path, tiles);
    if (loaded != !tiles.empty()) tq::fuzz::Fail("result disagrees with the list");
    for (const tq::TruchetTileSet& t : tiles) {
        if (t.Name.isEmpty()) tq::fuzz::Fail("empty name");
        if (int(t.Kind) > 16) tq::fuzz::Fail("kind out of range");
        if (t.Bands < 1 || t.Bands > 8) tq::fuzz::Fail("bands out of range");
        for (float v : {t.Weight, t.Curvature, t.Fill, t.Jitter, t.EdgeWeight})
            if (!(v >= 0.0f && v <= 1.0f)) tq::fuzz::Fail("value out of 0..1");
    }
    if (!loaded) return 0;
    const QByteArray once = tq::TruchetTileSetText(tiles);
    const std::vector<tq::TruchetTileSet> again = tq::ParseTruchetTileSet(once);
    if (again.size() != tiles.size()) tq::fuzz::Fail("written rows do not read back");
    if (tq::TruchetTileSetText(again) != once) tq::fuzz::Fail("written text changes on a second round");
    return 0;
}
