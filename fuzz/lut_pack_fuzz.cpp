// LUT packs: any bytes as a ZIP archive chosen in the LUT selector, then every look
// it gave graded once. Each input reads against an empty list of looks kept from
// archives, so that names seen by earlier inputs do not hide this one's.
#include "fuzz_support.h"
#include "workflow/lut_list.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = tq::fuzz::ScratchFolder() + QStringLiteral("/pack.zip");
    tq::fuzz::WriteInput(path, data, size);
    tq::ClearZipLutsForTesting();
    tq::LutList list;
    const size_t builtIn = list.Items().size();
    QStringList problems;
    const int added = list.AddFiles({path}, problems);
    if (added < 0 || list.Items().size() != builtIn + size_t(added)) tq::fuzz::Fail("items and count disagree");
    if (tq::ZipLutBytes() > tq::kZipLutBudgetBytes) tq::fuzz::Fail("archive looks over their budget");
    QImage tiny(3, 2, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(0x80402010u);
    const tq::SharedPicture thumb = tq::MakeImage(tiny);
    for (int i = int(builtIn); i < int(list.Items().size()); ++i) {
        list.Select(i);
        const tq::CubeLut lut = list.CurrentTable();
        if (lut.size == 0) tq::fuzz::Fail("a listed look has no table");
        if (tq::LutPreview(thumb, lut).size() != tiny.size()) tq::fuzz::Fail("preview of another size");
    }
    return 0;
}
