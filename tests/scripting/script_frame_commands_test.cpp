/*
 * Runs FRAME lines through the real parser and engine against a fake window and checks the size,
 * sample pixels and error text of what comes out. The fixture holds the source and destination
 * pictures and the context with frames, margin settings and brush atlas; a test fills the context
 * first and then calls the run helper. That helper leaves the message and the resulting source
 * picture in members, which the next run overwrites.
 */
#include "scripting/script_engine.h"

#include "fake_script_window.h"
#include "gfx/random.h"
#include "scripting/script_parser.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

SharedPicture Plain(QRgb color, int w, int h) {
    QImage image(w, h, kPixelFormat);
    image.fill(QColor::fromRgba(color));
    return MakeImage(image);
}

// A square frame with opaque borders of `border` pixels around a transparent opening.
QImage BorderFrame(int side, int border) {
    QImage frame(side, side, QImage::Format_ARGB32);
    frame.fill(0xFF8B4513u);
    for (int y = border; y < side - border; ++y)
        for (int x = border; x < side - border; ++x) frame.setPixel(x, y, 0x00000000u);
    return frame;
}

class ScriptFrameCommands : public ::testing::Test {
protected:
    // Each call builds a new engine, so nothing kept inside one engine reaches the next run; the
    // window, context and pictures are shared. A script that does not parse fails the test but
    // still runs with the commands it yielded. The resulting source is fetched here because the
    // engine ends with this call.
    SharedPicture Run(const QStringList& script) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        EXPECT_TRUE(ParseScript(script, commands, errors)) << errors.join('\n').toStdString();
        ScriptEngine engine(&window);
        const SharedPicture result = engine.Run(commands, src, dst, context, error);
        resultSource = engine.ResultSourceImage();
        return result;
    }

    testing::FakeScriptWindow window;
    SharedPicture src = Plain(0xFF102030u, 30, 20);
    SharedPicture dst = Plain(0xFF405060u, 30, 20);
    ScriptContext context;
    QString error;
    SharedPicture resultSource;
};

TEST_F(ScriptFrameCommands, FrameGrowsThePictureAndTheSourceByItsBorders) {
    // The opening of this frame is 120 - 2 * 40 = 40 pixels wide. With margin 0 the picture grows
    // by the borders alone: 30 + 80 = 110 by 20 + 80 = 100.
    context.FrameBitmaps = {BorderFrame(120, 40)};
    const SharedPicture result = Run({"FRAME #0 0"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    EXPECT_EQ(result->size(), QSize(110, 100));
    EXPECT_EQ(result->pixel(55, 50), 0xFF405060u);  // the picture inside the opening
    EXPECT_EQ(result->pixel(5, 5), 0xFF8B4513u);    // the frame's corner
    ASSERT_NE(resultSource, nullptr);
    EXPECT_EQ(resultSource->size(), QSize(110, 100));
    EXPECT_EQ(resultSource->pixel(55, 50), 0xFF102030u);

    // RESET after FRAME finds a source of the framed geometry.
    const SharedPicture reset = Run({"FRAME #0 5", "RESET"});
    ASSERT_NE(reset, nullptr) << error.toStdString();
    // The margin of 5 is added on both sides too: 30 + 80 + 10 = 120 by 20 + 80 + 10 = 110.
    EXPECT_EQ(reset->size(), QSize(120, 110));
}

TEST_F(ScriptFrameCommands, AFrameWithoutOpaqueCentreLinesIsStretchedOverMarginAndPicture) {
    QImage clear(50, 50, QImage::Format_ARGB32);
    clear.fill(0x00000000u);
    context.CurrentFrameBitmap = clear;
    context.FrameMarginColor = 0xFF00FF00u;
    context.FrameMarginSize = 7;
    for (const char* line : {"FRAME 3", "FRAME 3 #00000000"}) {  // a transparent colour counts as none
        SCOPED_TRACE(line);
        const SharedPicture result = Run({QString::fromUtf8(line)});
        ASSERT_NE(result, nullptr) << error.toStdString();
        // With no borders to add, only the margin counts: 30 + 2 * 3 by 20 + 2 * 3.
        EXPECT_EQ(result->size(), QSize(36, 26));
        EXPECT_EQ(result->pixel(1, 1), 0xFF00FF00u);   // margin
        EXPECT_EQ(result->pixel(3, 3), 0xFF405060u);   // the picture at (margin, margin)
    }
    // Without a size in the line the context's margin of 7 applies: 30 + 14 by 20 + 14.
    const SharedPicture byContext = Run({"FRAME"});
    ASSERT_NE(byContext, nullptr) << error.toStdString();
    EXPECT_EQ(byContext->size(), QSize(44, 34));
    // A visible colour in the line wins over the green of the context.
    const SharedPicture coloured = Run({"FRAME 2 #FF0000FF"});
    ASSERT_NE(coloured, nullptr) << error.toStdString();
    EXPECT_EQ(coloured->pixel(0, 0), 0xFF0000FFu);
}

TEST_F(ScriptFrameCommands, FrameFailures) {
    struct Case {
        QStringList script;
        int frames;       // entries of FrameBitmaps (120 x 120, borders 40)
        bool closed;      // the chosen frame is opaque at its centre
        bool atlas;
        const char* error;
    };
    // The huge sizes reach the message as exact sums, 30 + 80 + 2 * 2000000000 = 4000000110, which
    // is more than a 32-bit int holds, so the size must be computed in a wider type before it is
    // refused. An empty frame list gives the range #0..#-1, its last index being the count minus
    // one. The SWAP case shows that the message names the failing line, not the first one.
    const Case cases[] = {
        {{"FRAME"}, 0, false, false, "Line 1: No frame loaded (select a frame first or use FRAME #N)"},
        {{"FRAME #0"}, 0, false, false, "Line 1: Frame #0 not found (indexes are #0..#-1)"},
        {{"FRAME #2 10"}, 2, false, false, "Line 1: Frame #2 not found (indexes are #0..#1)"},
        {{"SWAP", "FRAME 10"}, 0, true, false, "Line 2: The selected frame has no transparent opening at its center."},
        {{"FRAME #0 2000000000"}, 1, false, false, "Line 1: Could not create 4000000110x4000000100 surface"},
        {{"FRAME brushstrokes 40"}, 0, false, false, "Line 1: No brush atlas available for brushstrokes frame"},
        {{"FRAME brushstrokes 2000000000"}, 0, false, true, "Line 1: Could not create 4000000030x4000000020 surface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.join(" | ").toStdString());
        // A fresh context keeps the frames and atlas of one case out of the next.
        context = ScriptContext();
        for (int i = 0; i < c.frames; ++i) context.FrameBitmaps.push_back(BorderFrame(120, 40));
        // Two borders of 30 use up all 60 pixels, so the loops that clear the opening never run.
        if (c.closed) context.CurrentFrameBitmap = BorderFrame(60, 30);  // no transparent pixel
        if (c.atlas) context.BrushAtlas = Plain(0xFFFFFFFFu, 100, 100);
        EXPECT_EQ(Run(c.script), nullptr);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST_F(ScriptFrameCommands, BrushstrokeFrameAddsItsWidthOnEachSideAndLeavesTheSource) {
    context.BrushAtlas = Plain(0xFFFFFFFFu, 100, 100);
    const SharedPicture result = Run({"FRAME brushstrokes 10 #FF000000"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    EXPECT_EQ(result->size(), QSize(50, 40));
    EXPECT_EQ(result->pixel(25, 20), 0xFF405060u);
    // Compares the handles, not the pixels: the source must be the very picture that was passed
    // in.
    EXPECT_EQ(resultSource, src);
    const SharedPicture byDefault = Run({"FRAME brushstrokes"});
    ASSERT_NE(byDefault, nullptr) << error.toStdString();
    // The default width is 60 on each side: 30 + 120 by 20 + 120.
    EXPECT_EQ(byDefault->size(), QSize(150, 140));
}

// Brush sizes outside 10..200 paint as the nearest end; within, the size matters.
TEST_F(ScriptFrameCommands, BrushSizesAreHeldToTenToTwoHundred) {
    QImage atlas(64, 64, kPixelFormat);
    // The alpha differs between neighbouring pixels and wraps at 256, so the atlas is not uniform.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) atlas.setPixel(x, y, qRgba(255, 255, 255, (x * 4 + y) & 0xFF));
    context.BrushAtlas = MakeImage(atlas);
    src = dst = Plain(0xFF405060u, 120, 90);
    auto framed = [&](int brush) {
        // Restarting from the same seed in every call leaves the brush size as the only difference
        // between two runs. The scope object is declared after the generator it points to and is
        // therefore destroyed before it.
        LcgRandom generator{1234};  // the same draws for every run
        const ScopedThreadRandom scope(&generator);
        const SharedPicture result =
            Run({QStringLiteral("FRAME brushstrokes 30 #FF000000 brush=%1").arg(brush)});
        EXPECT_NE(result, nullptr) << error.toStdString();
        // A failed run gives a null image, so the comparisons below fail without dereferencing an
        // empty picture.
        return result ? *result : QImage();
    };
    const QImage ten = framed(10), twoHundred = framed(200);
    EXPECT_EQ(framed(5), ten);
    EXPECT_EQ(framed(-3), ten);
    EXPECT_EQ(framed(500), twoHundred);
    // One step inside each end must already differ, or the equalities above could hold merely
    // because the brush size is ignored.
    EXPECT_NE(framed(11), ten);
    EXPECT_NE(framed(199), twoHundred);
}

} // namespace
} // namespace tq
