/*
 * Runs short scripts through the parser and the engine against a fake window and checks the
 * returned pixels, sizes and error texts. The fixture holds the inputs (source, working picture,
 * context) and the outputs (error, resulting source); a test sets the inputs, calls Run and then
 * reads the outputs. The later vector tests also use two pieces of state outside the fixture, the
 * test procedure for effect 505 and the pending vector result. They have to put both back, or the
 * next test would start with them.
 */
#include "scripting/script_engine.h"

#include "fake_script_window.h"
#include "scripting/script_blend.h"
#include "scripting/script_parser.h"
#include "engine/effect_dispatch.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/mman.h>

namespace tq {
namespace {

SharedPicture Plain(QRgb color, int w, int h) {
    QImage image(w, h, kPixelFormat);
    image.fill(QColor::fromRgba(color));
    return MakeImage(image);
}

// A picture with some detail, so that stretching and textures show.
SharedPicture Pattern(int w, int h) {
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 53) & 0xFF, ((x + y) * 11) & 0xFF));
    return MakeImage(image);
}

class ScriptPictureCommands : public ::testing::Test {
protected:
    // A new engine is built on each call, and the result is not assigned back to dst, so two calls
    // in one test do not chain. A parse error is recorded as a failure but the commands are still
    // run. The resulting source is fetched before returning because the engine ends with the call.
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
    SharedPicture src = Pattern(8, 6);
    SharedPicture dst = Pattern(8, 6);
    ScriptContext context;
    QString error;
    SharedPicture resultSource;
};

TEST_F(ScriptPictureCommands, BlendStretchesTheSlotToTheWorkingSize) {
    src = Plain(0xFF000000u, 4, 3);
    dst = Plain(0xFFFFFFFFu, 8, 6);
    const SharedPicture result = Run({"BLEND src 50"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    EXPECT_EQ(result->size(), QSize(8, 6));
    // Half of black over white is 127.5, so the tolerance of 1 accepts rounding either way.
    // Checking all 48 pixels also proves that the 4x3 slot was stretched over the whole 8x6
    // picture and not just placed in a corner.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_NEAR(qRed(result->pixel(x, y)), 128, 1) << x << "," << y;
}

TEST_F(ScriptPictureCommands, BlendModesAndOpacity) {
    struct Case {
        QRgb base, over;
        const char* line;
        int red;  // by hand
    };
    // In the last six rows the base is 200 (0xC8) and the slot 50 (0x32). Difference at opacity 50
    // goes halfway from 200 to 150, which is 175; plain opacity 25 gives 162.5, listed as 163 and
    // covered by the tolerance.
    const Case cases[] = {
        {0xFF808080u, 0xFF808080u, "BLEND src 100 multiply", 64},   // 128 * 128 / 255
        {0xFF808080u, 0xFF808080u, "BLEND src 100 screen", 192},    // 255 - 127 * 127 / 255
        {0xFFC8C8C8u, 0xFF323232u, "BLEND src 100 difference", 150},
        {0xFFC8C8C8u, 0xFF323232u, "BLEND src 50 difference", 175},  // half of 150 over 200
        {0xFFC8C8C8u, 0xFF323232u, "BLEND src 100 darken", 50},
        {0xFFC8C8C8u, 0xFF323232u, "BLEND src 100 lighten", 200},
        {0xFFC8C8C8u, 0xFF323232u, "BLEND src 0", 200},
        {0xFFC8C8C8u, 0xFF323232u, "BLEND src 25", 163},  // 200 + (50 - 200) / 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        src = Plain(c.over, 4, 4);
        dst = Plain(c.base, 4, 4);
        const SharedPicture result = Run({QString::fromUtf8(c.line)});
        ASSERT_NE(result, nullptr) << error.toStdString();
        EXPECT_NEAR(qRed(result->pixel(1, 1)), c.red, 1);
        EXPECT_EQ(qAlpha(result->pixel(1, 1)), 255);
    }
}

TEST_F(ScriptPictureCommands, BlendDifferenceOfTheSamePictureIsBlack) {
    // SAVE keeps the working picture, so the blend subtracts each channel from itself: 0 in red,
    // green and blue, while alpha stays at 255.
    const SharedPicture result = Run({"SAVE same", "BLEND same 100 difference"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    for (int y = 0; y < result->height(); ++y)
        for (int x = 0; x < result->width(); ++x) EXPECT_EQ(result->pixel(x, y), 0xFF000000u);
    EXPECT_EQ(Run({"BLEND missing 50"}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Line 1: Slot \"missing\" not found for BLEND"));
}

TEST_F(ScriptPictureCommands, TextureStrengthAndScaleAndTheirDefaults) {
    dst = Plain(0xFF808080u, 16, 16);
    QImage texture(8, 8, QImage::Format_RGB32);
    // Black and white texels alternate, so the texture pulls the flat grey of 128 both up and
    // down. Distances are summed as absolute values, since signed ones would largely cancel out.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texture.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    context.CurrentTextureBitmap = texture;
    context.TextureStrength = 50;
    context.TextureScale = 1.0f;

    // An explicit strength 0 is strength 0: nothing changes.
    const SharedPicture zero = Run({"TEXTURE 0 1"});
    ASSERT_NE(zero, nullptr) << error.toStdString();
    EXPECT_EQ(*zero, *dst);

    // -5 takes the window's strength (50), with the given scale. The texture lands at
    // a random offset, so the pictures are compared by how far they stray from grey.
    auto stray = [&](const QStringList& script) {
        const SharedPicture p = Run(script);
        EXPECT_NE(p, nullptr) << error.toStdString();
        long sum = 0;
        // The check above does not stop on a null picture, because the fatal kind needs a function
        // returning void. The test of p in the loop condition keeps a null from being dereferenced
        // and leaves the sum at 0.
        for (int y = 0; p && y < p->height(); ++y)
            for (int x = 0; x < p->width(); ++x) sum += std::abs(qRed(p->pixel(x, y)) - 128);
        return double(sum);
    };
    const double defaulted = stray({"TEXTURE -5 2"});
    EXPECT_GT(defaulted, 0);
    // The two runs may differ in their random offset, so a tenth of the sum is allowed between
    // them.
    EXPECT_NEAR(defaulted, stray({"TEXTURE 50 2"}), defaulted * 0.1);
    // Full strength should stray clearly further than half strength; 1.5 leaves room for clipping
    // and for the offset.
    EXPECT_GT(stray({"TEXTURE 100 2"}), defaulted * 1.5);
}

TEST_F(ScriptPictureCommands, TextureAndResizeMessages) {
    struct Case {
        QStringList script;
        bool textures;
        const char* error;
    };
    // The last index in the texture message is the count minus one, which is why an empty list
    // reads #0..#-1. For RESIZE, 0.4 rounds to a width of 0, 3000000000 is held at the largest
    // int, 2147483647, and 100000x100000 is a valid size but needs 40 GB at four bytes a pixel.
    const Case cases[] = {
        {{"TEXTURE"}, false, "Line 1: No texture loaded (select a texture first or use TEXTURE #N)"},
        {{"TEXTURE #0"}, false, "Line 1: Texture #0 not found (indexes are #0..#-1)"},
        {{"TEXTURE #2"}, true, "Line 1: Texture #2 not found (indexes are #0..#1)"},
        {{"RESIZE 0.4 10"}, false, "Line 1: Could not create 0x10 surface"},
        {{"RESIZE 3000000000 3000000000"}, false, "Line 1: Could not create 2147483647x2147483647 surface"},
        {{"RESIZE 100000 100000"}, false, "Line 1: Could not create 100000x100000 surface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.join(" | ").toStdString());
        // A fresh context keeps the two textures of one case from reaching the next.
        context = ScriptContext();
        if (c.textures) context.TextureBitmaps = {QImage(4, 4, QImage::Format_RGB32), QImage(4, 4, QImage::Format_RGB32)};
        EXPECT_EQ(Run(c.script), nullptr);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST_F(ScriptPictureCommands, ResizeRoundsHalvesToEvenAndTakesTheSourceAlong) {
    src = Pattern(101, 75);
    dst = Pattern(101, 75);
    const SharedPicture result = Run({"RESIZE 50% 50%"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    // Half of 101 is 50.5 and goes down to 50; half of 75 is 37.5 and goes up to 38. Rounding
    // halves upwards would give 51 for the width.
    EXPECT_EQ(result->size(), QSize(50, 38));
    ASSERT_NE(resultSource, nullptr);
    EXPECT_EQ(resultSource->size(), QSize(50, 38));
    ASSERT_FALSE(window.shown.isEmpty());
    EXPECT_EQ(window.shown.back(), result);

    // The comma counts as a decimal sign here: 7,5 is read as 7.5 and rounds to 8, while 20.5
    // rounds to 20.
    const SharedPicture pixels = Run({"RESIZE 20.5 7,5"});
    ASSERT_NE(pixels, nullptr) << error.toStdString();
    EXPECT_EQ(pixels->size(), QSize(20, 8));
    // RESET after RESIZE goes back to a source of the new size.
    const SharedPicture reset = Run({"RESIZE 10 9", "RESET"});
    ASSERT_NE(reset, nullptr) << error.toStdString();
    EXPECT_EQ(reset->size(), QSize(10, 9));
}

TEST_F(ScriptPictureCommands, ResizeOfAPlainPictureStaysPlain) {
    dst = Plain(0xFF336699u, 30, 20);
    // Stretching one way and shrinking the other must return the exact colour up to the edges, so
    // nothing from outside the picture may be mixed into the border pixels.
    const SharedPicture result = Run({"RESIZE 200% 50%"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    EXPECT_EQ(result->size(), QSize(60, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(result->pixel(x, y), 0xFF336699u) << x << "," << y;
}

// A picture no surface of its size fits in (about 19.6 GB) over address space that is
// never read: a command that drew it before having its surface would crash.
class UnreadablePicture {
public:
    static constexpr int kSide = 70000;
    UnreadablePicture() {
        // PROT_NONE makes any access fault, and MAP_NORESERVE asks for no swap to back the range,
        // so the mapping costs address space but no memory.
        memory_ = mmap(nullptr, Bytes(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure with MAP_FAILED, not null; turning it into null lets the destructor
        // and Picture test for one value.
        if (memory_ == MAP_FAILED) memory_ = nullptr;
    }
    ~UnreadablePicture() {
        if (memory_) munmap(memory_, Bytes());
    }
    SharedPicture Picture() const {
        return memory_ ? WrapPixels(static_cast<const uint32_t*>(memory_), kSide, kSide, kSide * 4) : nullptr;
    }

private:
    // The cast comes first because 70000 * 70000 is 4.9 billion, too much for a 32-bit int.
    static size_t Bytes() { return size_t(kSide) * kSide * 4; }
    void* memory_ = nullptr;
};

TEST_F(ScriptPictureCommands, SurfacesTooLargeForMemoryNameTheirSize) {
    const UnreadablePicture huge;
    ASSERT_NE(huge.Picture(), nullptr);
    // The huge picture is the working one; SWAP makes it the source, which CANVAS copies.
    struct Case {
        QStringList script;
        const char* error;
    };
    const Case cases[] = {
        {{"EFFECT Adjustments 1 2 3 4 5"}, "Line 1: Could not create 70000x70000 surface"},
        {{"SWAP", "CANVAS #FFFFFFFF"}, "Line 2: Could not create 70000x70000 surface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.join(" | ").toStdString());
        src = Pattern(8, 6);
        dst = huge.Picture();
        EXPECT_EQ(Run(c.script), nullptr);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST_F(ScriptPictureCommands, EnhanceGivesANewPicture) {
    dst = Pattern(32, 24);
    const SharedPicture result = Run({"ENHANCE"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    EXPECT_EQ(result->size(), dst->size());
}

} // namespace
} // namespace tq

namespace tq {
namespace {

// A stand-in Vectorize: leaves a red quarter as the pending vector result, as
// outlines with P1 = 1, as filled shapes otherwise.
void QuarterVectorize(const SharedPicture& source, QImage& dest, int p1, int, int, int, int, bool) {
    const int w = source->width(), h = source->height();
    VectorLoop loop;
    loop.Start = {0, 0};
    std::vector<VectorSegment> s(3);
    // For a 64x48 source the corners are (0,0), (32,0), (32,24) and (0,24). The start point is
    // held apart from the segments, and the edge back to it is not listed.
    s[0].P = {w / 2.0f, 0};
    s[1].P = {w / 2.0f, h / 2.0f};
    s[2].P = {0, h / 2.0f};
    loop.Segments = SharedArray<VectorSegment>(std::move(s));
    VectorRegion r;
    r.Color = 0xFFFF0000u;
    r.Loops = SharedArray<VectorLoop>({loop});
    VectorDrawMode mode;
    mode.PathsOnly = p1 == 1;
    const SharedPicture drawn =
        TheVectorResult().StoreVectorResult(RegionList({r}), {}, w, h, 0xFFFFFFFFu, 0, mode, true);
    // copy() gives dest pixels of its own; if nothing was drawn, dest is left as it came.
    if (drawn) dest = drawn->copy();
}

// A picture the pending vector result belongs to is resized by drawing the result
// at the new size; the result follows the picture.
TEST_F(ScriptPictureCommands, ResizeRescalesTheVectorResultThePictureOwns) {
    SetTestEffectProc(505, QuarterVectorize);
    src = dst = Pattern(64, 48);
    const SharedPicture result = Run({"EFFECT Vectorize 50 50 50 50 50", "RESIZE 50% 50%"});
    SetTestEffectProc(505, nullptr);
    ASSERT_NE(result, nullptr) << error.toStdString();
    EXPECT_EQ(result->size(), QSize(32, 24));
    PendingVectorResult& vector = TheVectorResult();
    ASSERT_TRUE(vector.HasContent());
    EXPECT_EQ(vector.Owner(), result);
    EXPECT_EQ(vector.State().VectWidth, 32);
    EXPECT_EQ(vector.State().VectHeight, 24);
    // Drawn from the result, not resampled: the quarter is pure red, the rest white.
    EXPECT_EQ(result->pixel(4, 4), 0xFFFF0000u);
    // At 32x24 the quarter covers 16x12, so (4, 4) lies well inside it and (28, 20) well outside.
    // Exact colours are expected because both points are far from the edges.
    EXPECT_EQ(result->pixel(28, 20), 0xFFFFFFFFu);
    vector.Reset();
}

// BLEND of a slot saved from a vector result over a new vector result of the same
// geometry adds the saved outlines as the overlay of the pending result.
TEST_F(ScriptPictureCommands, BlendOfASavedVectorResultAddsItsOutlines) {
    SetTestEffectProc(505, QuarterVectorize);
    src = dst = Pattern(40, 30);
    TheVectorResult().Reset();
    // The first Vectorize has P1 = 1 and yields outlines, which SAVE keeps. RESET returns to the
    // source, and the second, with P1 = 0, yields the filled shapes that the blend is laid over.
    const SharedPicture result =
        Run({"EFFECT Vectorize 1 1 1 1 1", "SAVE traced", "RESET", "EFFECT Vectorize 0 1 1 1 1", "BLEND traced 60 multiply"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    EXPECT_EQ(TheVectorResult().Owner(), result);
    EXPECT_NE(TheVectorResult().State().VectOverlayStamp, 0);

    // Another mode draws the raster only.
    TheVectorResult().Reset();
    const SharedPicture screened =
        Run({"EFFECT Vectorize 1 1 1 1 1", "SAVE traced", "RESET", "EFFECT Vectorize 0 1 1 1 1", "BLEND traced 60 screen"});
    ASSERT_NE(screened, nullptr) << error.toStdString();
    EXPECT_EQ(TheVectorResult().State().VectOverlayStamp, 0);
    // With screen the blended picture is a plain raster, so the pending result must not claim it
    // as its own.
    EXPECT_NE(TheVectorResult().Owner(), screened);
    SetTestEffectProc(505, nullptr);
    TheVectorResult().Reset();
}

} // namespace
} // namespace tq
