/*
 * Draws text and watermarks by script on plain pictures and measures the pixels that changed. Run
 * parses and executes a script with a new engine, and ChangedBox turns the result into the
 * rectangle that differs from the background, which the tests compare with expected edges or sizes
 * within small tolerances. Tests that need another background or size replace `dst` before calling
 * Run. The closing test feeds extreme values and asks just for a result of the same size.
 */
#include "scripting/script_engine.h"

#include "fake_script_window.h"
#include "scripting/script_parser.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tq {
namespace {

SharedPicture Plain(QRgb color, int w, int h) {
    QImage image(w, h, kPixelFormat);
    image.fill(QColor::fromRgba(color));
    return MakeImage(image);
}

// The box of pixels that differ from `background`.
QRect ChangedBox(const SharedPicture& p, QRgb background) {
    // Starts as a null rectangle, which takes on the first differing pixel when united with it. If
    // nothing differs it stays null, so isEmpty() is true for the caller.
    QRect box;
    for (int y = 0; y < p->height(); ++y)
        for (int x = 0; x < p->width(); ++x)
            if (p->pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

class ScriptTextCommands : public ::testing::Test {
protected:
    SharedPicture Run(const QStringList& script) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        EXPECT_TRUE(ParseScript(script, commands, errors)) << errors.join('\n').toStdString();
        // A new engine per call means a FONT command does not reach the next Run.
        ScriptEngine engine(&window);
        return engine.Run(commands, src, dst, ScriptContext(), error);
    }

    QTemporaryDir dir;
    testing::FakeScriptWindow window;
    SharedPicture src = Plain(0xFF000000u, 200, 100);
    SharedPicture dst = Plain(0xFF000000u, 200, 100);
    QString error;
};

TEST_F(ScriptTextCommands, AnchorsPlaceTheVisibleGlyphs) {
    struct Case {
        const char* line;
        int edgeX;   // left edge, right edge (when anchored right) or centre
        int edgeY;
        char mode;   // 'l' left/top edges, 'c' centre, 'r' right/bottom edges
    };
    // Percentages refer to the 200 x 100 picture: 50% 50% is (100, 50) and 95% 95% is (190, 95).
    // They also choose the anchor: 5% places the left and top edges, 50% the centre, and 95% the
    // right and bottom edges.
    const Case cases[] = {
        {"TEXT 0 0 Hello size=40", 0, 0, 'l'},
        {"TEXT 10 20 Hello size=40", 10, 20, 'l'},
        {"TEXT 50% 50% Hello size=40", 100, 50, 'c'},
        {"TEXT 95% 95% x size=48", 190, 95, 'r'},
        {"TEXT 5% 5% Hi", 10, 5, 'l'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SharedPicture result = Run({QString::fromUtf8(c.line)});
        ASSERT_NE(result, nullptr) << error.toStdString();
        const QRect box = ChangedBox(result, 0xFF000000u);
        ASSERT_FALSE(box.isEmpty());
        if (c.mode == 'l') {
            EXPECT_NEAR(box.left(), c.edgeX, 1);
            EXPECT_NEAR(box.top(), c.edgeY, 1);
        } else if (c.mode == 'c') {
            // right() is the last pixel inside the box, so 1 is added to get the outer edge. A box
            // from 80 to 119 has its centre at (80 + 119 + 1) / 2 = 100.
            EXPECT_NEAR((box.left() + box.right() + 1) / 2.0, c.edgeX, 1.5);
            EXPECT_NEAR((box.top() + box.bottom() + 1) / 2.0, c.edgeY, 1.5);
        } else {
            EXPECT_NEAR(box.right() + 1, c.edgeX, 1);
            EXPECT_NEAR(box.bottom() + 1, c.edgeY, 1);
        }
    }
}

TEST_F(ScriptTextCommands, FontStateAndOverrides) {
    // A transparent colour override counts as none: the FONT colour draws.
    const SharedPicture red = Run({"FONT Sans 30 bold #FFFF0000", "TEXT 10 10 Hi color=#00000000"});
    ASSERT_NE(red, nullptr) << error.toStdString();
    bool sawRed = false;
    // Only a fully covered pixel has the exact colour, since antialiased edges mix with the black;
    // one such pixel is enough.
    for (int y = 0; y < red->height(); ++y)
        for (int x = 0; x < red->width(); ++x) sawRed |= red->pixel(x, y) == 0xFFFF0000u;
    EXPECT_TRUE(sawRed);
    // Without FONT the text is white; an empty text changes nothing.
    const SharedPicture white = Run({"TEXT 10 10 Hi size=30"});
    ASSERT_NE(white, nullptr);
    bool sawWhite = false;
    for (int y = 0; y < white->height(); ++y)
        for (int x = 0; x < white->width(); ++x) sawWhite |= white->pixel(x, y) == 0xFFFFFFFFu;
    EXPECT_TRUE(sawWhite);
    const SharedPicture empty = Run({"TEXT 10 10 \"\""});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, *dst);
    // Italic is slanted: the same word leans, so its box is wider.
    const QRect upright = ChangedBox(Run({"TEXT 10 10 III size=60"}), 0xFF000000u);
    const QRect slanted = ChangedBox(Run({"TEXT 10 10 III size=60 style=italic"}), 0xFF000000u);
    // The margin of 5 pixels keeps small differences in edge smoothing from passing as a slant.
    EXPECT_GT(slanted.width(), upright.width() + 5);
}

TEST_F(ScriptTextCommands, ShadowsGrowWithTheSize) {
    // A dark shadow would not show on the fixture's black, so the background is mid grey.
    dst = Plain(0xFF808080u, 300, 160);
    // How far right of the text's own box the shadow darkens the grey.
    auto shadowReach = [&](int size) {
        const QString plain = QStringLiteral("TEXT 20 20 I size=%1").arg(size);
        // The box of the text without a shadow tells where the glyph ends, so the scan below
        // counts only columns to the right of it.
        const QRect text = ChangedBox(Run({plain}), 0xFF808080u);
        const SharedPicture shadowed = Run({plain + " shadow=on"});
        EXPECT_NE(shadowed, nullptr);
        int reach = 0;
        // Red must fall below 0x80 - 8 = 120 to count, which leaves out the faintest tail of the
        // blur.
        for (int y = 0; y < shadowed->height(); ++y)
            for (int x = text.right() + 1; x < shadowed->width(); ++x)
                if (qRed(shadowed->pixel(x, y)) < 0x80 - 8) reach = std::max(reach, x - text.right());
        return reach;
    };
    const int small = shadowReach(24);  // offset 2, sigma 2
    const int large = shadowReach(100); // offset 5, sigma 4
    EXPECT_GE(small, 2);
    // The offsets alone differ by 5 - 2 = 3 pixels, and the wider blur adds to that.
    EXPECT_GT(large, small + 2);
    // Leaving the option out must equal shadow=off.
    EXPECT_EQ(ChangedBox(Run({"TEXT 20 20 I size=24 shadow=off"}), 0xFF808080u),
              ChangedBox(Run({"TEXT 20 20 I size=24"}), 0xFF808080u));
}

TEST_F(ScriptTextCommands, WatermarkWidthsAndFailures) {
    const QString logo = dir.filePath("logo.png");
    QImage picture(40, 20, QImage::Format_ARGB32);
    // The transparent border lets the test see trimming: columns 4 to 35 and rows 2 to 17 are
    // visible, which is 32 x 16 out of 40 x 20.
    picture.fill(0x00000000u);
    for (int y = 2; y < 18; ++y)
        for (int x = 4; x < 36; ++x) picture.setPixel(x, y, 0xFFFF0000u);  // 32 x 16 visible
    ASSERT_TRUE(picture.save(logo));
    struct Case {
        QString line;
        QSize box;
    };
    // The width applies to the trimmed logo and the height follows its shape: 10% of 200 is 20,
    // and 20 * 16 / 32 = 10. Scaling the untrimmed logo to 20 would leave just 16 visible columns.
    // At 100% 100% the full 20 x 10 box shows that the logo is anchored inside the picture, not
    // cut off.
    const Case cases[] = {
        {"WATERMARK 0 0 " + logo, {32, 16}},             // its own trimmed width
        {"WATERMARK 0 0 " + logo + " width=10%", {20, 10}},
        {"WATERMARK 0 0 " + logo + " width=64", {64, 32}},
        {"WATERMARK 100% 100% " + logo + " width=20", {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const SharedPicture result = Run({c.line});
        ASSERT_NE(result, nullptr) << error.toStdString();
        const QRect box = ChangedBox(result, 0xFF000000u);
        EXPECT_NEAR(box.width(), c.box.width(), 1);
        EXPECT_NEAR(box.height(), c.box.height(), 1);
    }
    // At most a quarter of a narrow picture.
    dst = Plain(0xFF000000u, 100, 100);
    // A quarter of 100 is 25, less than the logo's own 32. On the 200 wide picture the limit is
    // 50, so it did not apply there.
    EXPECT_NEAR(ChangedBox(Run({"WATERMARK 0 0 " + logo}), 0xFF000000u).width(), 25, 1);
    // Half opacity.
    const SharedPicture faint = Run({"WATERMARK 0 0 " + logo + " alpha=50"});
    ASSERT_NE(faint, nullptr);
    // Opaque red over black at half strength gives about 255 / 2, or 128.
    EXPECT_NEAR(qRed(faint->pixel(10, 5)), 128, 2);

    EXPECT_EQ(Run({"WATERMARK 10 10 " + dir.filePath("missing.png")}), nullptr);
    EXPECT_EQ(error, "Line 1: Watermark file not found: " + dir.filePath("missing.png"));
    const QString text = dir.filePath("note.png");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing flushes the text to disk before the engine opens the file.
    f.close();
    // A file that exists but is no picture leaves the result unchanged and the run succeeds,
    // unlike the missing file above, which stops it.
    const SharedPicture unchanged = Run({"WATERMARK 10 10 " + text});
    ASSERT_NE(unchanged, nullptr);
    EXPECT_EQ(*unchanged, *dst);
}

} // namespace
} // namespace tq

namespace tq {
namespace {

// Values from anywhere finish quickly on a small picture and keep its size.
TEST(ScriptTextExtremes, HugeAndTinyValuesFinish) {
    testing::FakeScriptWindow window;
    const SharedPicture picture = Plain(0xFF202020u, 16, 16);
    for (const char* line : {"TEXT 0 0 Hi size=1000000000 shadow=on", "TEXT 0 0 Hi size=0.0001 shadow=on",
                             "TEXT 1e30 -1e30 Hi shadow=on", "TEXT 50% 50% Hi size=3e38 shadow=on",
                             "FONT \"\" 1e38 bolditalic", "TEXT -100% 900% \"  \" size=20"}) {
        SCOPED_TRACE(line);
        std::vector<ScriptCommand> commands;
        QStringList errors;
        // The second TEXT makes the extreme FONT setting take part in drawing, as FONT draws
        // nothing by itself.
        ASSERT_TRUE(ParseScript({QString::fromUtf8(line), "TEXT 1 1 x"}, commands, errors));
        ScriptEngine engine(&window);
        QString error;
        const SharedPicture result = engine.Run(commands, picture, picture, ScriptContext(), error);
        ASSERT_NE(result, nullptr) << error.toStdString();
        // The pixels are left open, because extreme values may draw nothing or cover the whole
        // picture.
        EXPECT_EQ(result->size(), picture->size());
    }
}

} // namespace
} // namespace tq
