// The general SVG reader: the first byte picks what the rest is taken as: a whole
// document (read at the document's size and in the automatic open size), path data,
// or a style sheet with style text, a colour, a transform and a length. A document that
// is read gives a picture size within the largest side and regions with loops.
#include "fuzz_support.h"
#include "vector/general_svg_reader.h"
#include "vector/svg_path_data.h"
#include "vector/svg_style.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            for (int openSize : {0, -1}) {
                tq::GenericSvgDrawing drawing;
                if (!tq::ParseGenericSvg(QByteArray(rest.data(), static_cast<qsizetype>(rest.size())), openSize, drawing)) continue;
                if (drawing.width < 1 || drawing.height < 1 || drawing.width > tq::kGenericSvgMaxSide + 1 ||
                    drawing.height > tq::kGenericSvgMaxSide + 1)
                    tq::fuzz::Fail("picture size out of range");
                for (const tq::VectorRegion& r : drawing.regions)
                    if (r.Loops.empty()) tq::fuzz::Fail("a region without loops");
            }
            break;
        }
        case 1: {
            const QPainterPath path = tq::ParseSvgPathData(rest);
            (void)tq::SvgPathToRegion(path, 0xFF000000u);
            break;
        }
        default: {
            tq::SvgSheet sheet;
            tq::ParseSvgCss(rest, sheet);
            tq::SvgStyle style;
            tq::ApplySvgStyleText(style, rest);
            uint32_t colour = 0;
            (void)tq::ParseSvgColour(rest, sheet, colour);
            (void)tq::ParseSvgTransform(rest);
            (void)tq::ParseSvgLength(rest, 0);
            break;
        }
    }
    return 0;
}
