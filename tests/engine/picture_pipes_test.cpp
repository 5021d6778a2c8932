// A named pipe given as a picture is refused without being opened: a reader would wait
// for a writer without end. The pipes here hand a whole picture to any reader, so a
// reader that opens them anyway is caught by what it reads, not by a hang.
#include "engine/headless_mode.h"
#include "engine/picture_decoding.h"

#include "fifo_feeder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace tq {
namespace {

QByteArray PngBytes() {
    QImage img(24, 16, QImage::Format_RGB32);
    img.fill(qRgb(30, 140, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

TEST(PicturePipes, TheDecoderRefusesANamedPipe) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("picture.png");
    testing::FifoFeeder feeder(pipe, PngBytes());
    ASSERT_TRUE(feeder.Made());
    auto failure = std::make_shared<PictureDecodeFailure>(PictureDecodeFailure::None);
    auto decoded = std::make_shared<QImage>();
    ASSERT_TRUE(testing::ReturnsFromPipe([=] { *decoded = DecodePictureFile(pipe, failure.get()); }));
    EXPECT_TRUE(decoded->isNull());
    EXPECT_EQ(*failure, PictureDecodeFailure::Undecodable);
    EXPECT_EQ(feeder.Readers(), 0);
}

TEST(PicturePipes, TheHeadlessRunRefusesANamedPipe) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("picture.png");
    testing::FifoFeeder feeder(pipe, PngBytes());
    ASSERT_TRUE(feeder.Made());
    auto outcome = std::make_shared<WcTestOutcome>();
    const QStringList args{"prog", "--wctest", pipe, dir.filePath("out.png"), "50", "50", "50", "50", "50", "999"};
    ASSERT_TRUE(testing::ReturnsFromPipe([=] { *outcome = RunWcTest(args); }));
    const WcTestOutcome& out = *outcome;
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, "ERROR Exception: input is not a regular file: " + pipe);
    EXPECT_EQ(feeder.Readers(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.png")));
}

} // namespace
} // namespace tq
