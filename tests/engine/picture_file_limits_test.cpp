// A picture file's extras never cost more than the picture: an 8 x 8 PNG with a 50 MB
// text chunk opens without the text; and a failed write says why.
#include "engine/picture_decoding.h"
#include "engine/png_reading.h"
#include "gfx/exceptions.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace tq {
namespace {

void PutU32(QByteArray& out, quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void Chunk(QByteArray& png, const char* type, const QByteArray& data) {
    PutU32(png, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    PutU32(png, quint32(crc32(0L, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// An 8 x 8 RGB picture (red rising to the right) with `text` bytes in a tEXt chunk
// before the picture data, or after it. `interlaced` makes a file the general
// reader reads (not the fast reader's kind).
QByteArray PngWithText(qint64 text, bool afterData, bool interlaced = false) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    PutU32(header, 8);
    PutU32(header, 8);
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(interlaced ? 1 : 0));
    Chunk(png, "IHDR", header);
    const QByteArray note = QByteArray("Comment", 7) + '\0' + QByteArray(text, 'a');
    if (!afterData) Chunk(png, "tEXt", note);
    // Adam7 of an 8 x 8 picture: passes of 1, 1, 2, 2, 4, 4 and 8 pixels by 1, 1, 1, 2,
    // 2, 4 and 4 rows; every row filter 0, every pixel the same colour.
    QByteArray raw;
    const int passes[7][2] = {{1, 1}, {1, 1}, {2, 1}, {2, 2}, {4, 2}, {4, 4}, {8, 4}};
    if (interlaced) {
        for (const auto& p : passes)
            for (int r = 0; r < p[1]; ++r) raw += '\0' + QByteArray(p[0] * 3, char(100));
    } else {
        for (int y = 0; y < 8; ++y) {
            raw += '\0';
            for (int x = 0; x < 8; ++x) raw += QByteArray(1, char(x * 30)) + char(100) + char(100);
        }
    }
    Chunk(png, "IDAT", qCompress(raw).mid(4));  // a zlib stream without Qt's length prefix
    if (afterData) Chunk(png, "tEXt", note);
    Chunk(png, "IEND", QByteArray());
    return png;
}

TEST(PictureFileLimits, AFiftyMegabyteTextChunkIsLeftOut) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        qint64 text;
        bool afterData, interlaced;
        bool textKept;
    } cases[] = {
        {"50 MB before the picture data", 50LL << 20, false, false, false},
        {"50 MB after the picture data", 50LL << 20, true, false, false},
        {"50 MB in an interlaced file", 50LL << 20, false, true, false},
        {"a short note is kept", 100, false, false, true},
        {"a note at the limit is kept", kMaxPngTextBytes - 8, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("texts.png");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write(PngWithText(c.text, c.afterData, c.interlaced)) > 0);
        f.close();
        EXPECT_EQ(PngTextsOverLimit(path), !c.textKept);
        PictureDecodeFailure failure = PictureDecodeFailure::Undecodable;
        const QImage picture = DecodePictureFile(path, &failure);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(failure, PictureDecodeFailure::None);
        EXPECT_EQ(picture.size(), QSize(8, 8));
        if (!c.interlaced) EXPECT_EQ(qRed(picture.pixel(7, 3)), 210);
        EXPECT_EQ(picture.text(QStringLiteral("Comment")).size(), c.textKept ? c.text : 0);
    }
}

// The write fails where the output's folder is a regular file: the message gives the
// system's reason, not Qt's "Unknown error" nor none at all.
TEST(PictureFileLimits, AFailedWriteSaysWhy) {
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("plain");
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    for (const char* name : {"/out.png", "/out.jpg", "/out.webp"}) {
        const QString path = notAFolder + QLatin1String(name);
        try {
            EncodePictureFile(picture, path, 80);
            ADD_FAILURE() << name << " written";
        } catch (const Exception& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith("cannot write: " + path + " (")) << message.toStdString();
            EXPECT_FALSE(message.contains("Unknown error")) << message.toStdString();
            EXPECT_TRUE(message.endsWith(")")) << message.toStdString();
            EXPECT_GT(message.size(), QString("cannot write: " + path + " ()").size()) << message.toStdString();
        }
    }
}

} // namespace
} // namespace tq
