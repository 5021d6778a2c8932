// The reader of the program's own SVG files: any text. A text it reads gives a size of
// at least 1 x 1 and something to draw; a small one is stored, drawn and written again.
// The written text reads back unless the writer left every region and patch out
// (patches with nothing visible), and without patches with as many regions.
#include "fuzz_support.h"
#include "vector/own_svg_reader.h"
#include "vector/pending_vector_result.h"
#include "vector/svg_writer.h"
#include "vector/vector_rendering.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    tq::ParsedVectorSvg parsed;
    if (!tq::ParseVectorizeSVG(text, parsed)) return 0;
    if (parsed.width < 1 || parsed.height < 1 || (parsed.regions.empty() && parsed.patches.empty()))
        tq::fuzz::Fail("a text that was read has no size or nothing in it");
    if (static_cast<int64_t>(parsed.width) * parsed.height > 256 * 256) return 0;
    for (const tq::VectorPatch& p : parsed.patches)
        if (static_cast<int64_t>(p.Width) * p.Height > 256 * 256) return 0;
    tq::PendingVectorResult result;
    result.StoreVectorResult(tq::RegionList(parsed.regions), tq::PatchList(parsed.patches), parsed.width, parsed.height,
                             parsed.backdrop, parsed.stroke, parsed.mode, false);
    (void)tq::RenderVectorResultToImage(result, parsed.width, parsed.height, true);
    const std::string again = tq::VectorResultSvgText(result.State(), false);
    tq::ParsedVectorSvg reread;
    if (!tq::ParseVectorizeSVG(QByteArray::fromStdString(again), reread)) {
        // Region paths carry a fill; outline paths alone are nothing to read.
        if (again.find("<path fill=") != std::string::npos || again.find("<g transform=") != std::string::npos)
            tq::fuzz::Fail("the written text does not read back");
        return 0;
    }
    if (parsed.patches.empty() && reread.regions.size() != parsed.regions.size())
        tq::fuzz::Fail("the written text reads back with another number of regions");
    return 0;
}
