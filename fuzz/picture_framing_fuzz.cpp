// Framing with any decoded picture: the bytes decoded as the frame a user may load
// (its opening found on the centre lines, then a small picture framed in it) and as
// the picture framed by a fixed frame. Either a framed picture of exactly the framed
// size or a FramingError, never anything else.
#include "fuzz_support.h"
#include "workflow/picture_framing.h"
#include "workspace/picture_files.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 kAvailableMemory = qint64(1) << 30;
// Larger decoded pictures are left out: framing them is plain copying, and the
// fuzzer's memory limit would end the run.
constexpr qint64 kMaxFuzzPixels = qint64(4) << 20;

void Check(const tq::SharedPicture& picture, const QImage& frame, int margin) {
    const tq::FrameOpening o = tq::DetectFrameOpening(frame);
    if (o.left < 0 || o.top < 0 || o.right > frame.width() || o.bottom > frame.height())
        tq::fuzz::Fail("the opening lies outside the frame");
    try {
        const tq::SharedPicture framed = tq::FramePicture(picture, frame, o, margin, 0xFFFFFFFF);
        if (!framed) tq::fuzz::Fail("no framed picture and no reason");
        const QSize want = tq::FramedSize(picture->size(), frame.size(), o, margin);
        if (framed->size() != want) tq::fuzz::Fail("the framed picture is not of the framed size");
        tq::fuzz::ReadEveryRow(*framed);
    } catch (const tq::FramingError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    tq::SetAvailableMemoryForTesting(kAvailableMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(tq::fuzz::ScratchFolder()).filePath(QStringLiteral("input.png"));
    tq::fuzz::WriteInput(path, data, size);
    const tq::DecodedPicture got = tq::DecodeImageFileChecked(path);
    if (!got.image || qint64(got.image->width()) * got.image->height() > kMaxFuzzPixels) return 0;
    const int margin = size > 0 ? data[0] % 40 : 0;
    QImage small(17, 11, tq::kPixelFormat);
    small.fill(QColor(10, 20, 30));
    Check(tq::MakeImage(small), *got.image, margin);
    QImage frame(30, 30, tq::kPixelFormat);
    frame.fill(QColor(200, 0, 0));
    for (int y = 8; y < 22; ++y)
        for (int x = 5; x < 25; ++x) frame.setPixel(x, y, 0);
    Check(got.image, frame, margin);
    return 0;
}
