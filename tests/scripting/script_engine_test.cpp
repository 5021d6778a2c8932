/*
 * Runs parsed scripts through ScriptEngine with small functions in place of real effects, and
 * checks pictures, messages, labels and restored settings. The fixture's Run parses the lines,
 * ties progress and cancel to its own fields and runs the commands on src and dst. The effects
 * leave what they saw in g_calls, and the fake window records what was shown. Many checks compare
 * the shared pointers themselves, so equal there means the same picture, not just the same pixels.
 * Effect functions, seed and g_calls are global, so each test starts by resetting them.
 */
#include "scripting/script_engine.h"

#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "fake_script_window.h"
#include "gfx/exceptions.h"
#include "gfx/random.h"
#include "scripting/script_parser.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tq {
namespace {

using testing::FakeScriptWindow;

// What the stand-in effects saw.
struct EffectCall {
    SharedPicture source;
    SharedPicture displayed;  // the window's picture while the effect ran
    EffectParams params;
};
// The effects are plain functions without access to the fixture, so they leave their records here.
// A test that counts calls over two runs has to clear the list in between.
QList<EffectCall> g_calls;

// Paints every pixel with red = P1, green = P2, blue = a draw of the shared generator.
void PaintingEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool) {
    // The picture on show is taken at this moment, as the window's current picture can change once
    // the effect returns.
    g_calls << EffectCall{source, HostGet<SharedPicture>(nullptr, [](IEffectHost& h) { return h.CurrentImage(); }),
                          {p1, p2, p3, p4, p5}};
    // Putting the draw into a colour channel lets a test see from one pixel whether the generator
    // was seeded.
    const uint32_t blue = uint32_t(Random(256));
    dest.fill(QColor(p1 & 0xFF, p2 & 0xFF, int(blue)));
}

// Cancelled while it runs, as an effect that sees the cancel flag.
void CancelledEffect(const SharedPicture&, QImage&, int, int, int, int, int, bool) {
    // The engine reports this exception as "Cancelled by user", without a line number, unlike
    // other exceptions.
    throw EAbort();
}

// Fails; P1 picks the message.
void FailingEffect(const SharedPicture&, QImage&, int p1, int, int, int, int, bool) {
    // One message already begins with a line and the other does not, to show that the engine adds
    // its "Line n: " only to the second.
    throw std::runtime_error(p1 == 1 ? "line 9: own line" : "broken brush");
}

// Turns "Erase background" over before failing, as a script's settings command does.
void SwitchingEffect(const SharedPicture&, QImage&, int, int, int, int, int, bool) {
    // The cast holds because the fixture's window is the host here. The field is set directly, so
    // eraseWrites does not count this change.
    HostDo([](IEffectHost& h) { static_cast<FakeScriptWindow&>(h).eraseBackground = !h.EraseBackground(); });
    // Overrides the seed that the script set, so the engine has to bring back the state from
    // before the run, not just undo its own SEED.
    SetFixedSeed(true, 99);
    throw std::runtime_error("stop");
}

// The scripts call these numbers, and SetUp puts the test functions behind them. 401 also goes by
// the name Adjustments, which is what its progress label shows.
constexpr int kPainting = 401;
constexpr int kCancelled = 402;
constexpr int kFailing = 403;
constexpr int kSwitching = 405;
constexpr int kVectorize = 505;

SharedPicture Plain(QRgb color, int w = 8, int h = 6) {
    QImage image(w, h, kPixelFormat);
    image.fill(QColor::fromRgba(color));
    return MakeImage(image);
}

QRgb PixelOf(const SharedPicture& p) {
    return p->pixel(0, 0);
}

class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        SetTestEffectProc(kPainting, PaintingEffect);
        SetTestEffectProc(kCancelled, CancelledEffect);
        SetTestEffectProc(kFailing, FailingEffect);
        SetTestEffectProc(kSwitching, SwitchingEffect);
        SetTestEffectProc(kVectorize, PaintingEffect);
        SetFixedSeed(false, 0);
    }
    void TearDown() override {
        // The functions would outlive the test and replace the effects for later tests in the same
        // process.
        for (int n : {kPainting, kCancelled, kFailing, kSwitching, kVectorize}) SetTestEffectProc(n, nullptr);
        SetFixedSeed(false, 0);
    }

    // Parses `script` (it must parse) and runs it on the fixture's pictures.
    SharedPicture Run(const QStringList& script) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        // ASSERT_TRUE cannot be used in a function that returns a value, so after a parse error
        // the run still goes ahead with what was parsed.
        EXPECT_TRUE(ParseScript(script, commands, errors)) << errors.join('\n').toStdString();
        ScriptEngine engine(&window);
        engine.SetOnProgress([this](int step, int total, const QString& label) {
            steps << QStringLiteral("%1/%2 %3").arg(step).arg(total).arg(label);
        });
        // Says yes when exactly cancelAtStep steps were reported. With 2, the second command has
        // been announced but not run; -1 equals no list size, so nothing is cancelled.
        engine.SetOnCancel([this] { return int(steps.size()) == cancelAtStep; });
        // A successful run leaves error empty even if the run before it failed, so tests can read
        // it after each call.
        const SharedPicture result = engine.Run(commands, src, dst, ScriptContext(), error);
        resultSource = engine.ResultSourceImage();
        return result;
    }

    FakeScriptWindow window;
    SharedPicture src = Plain(0xFF102030u);
    SharedPicture dst = Plain(0xFF405060u);
    QStringList steps;
    int cancelAtStep = -1;
    QString error;
    SharedPicture resultSource;
};

TEST_F(ScriptEngineTest, RefusesAnEmptyScriptOrMissingPicturesWithoutTouchingAnything) {
    window.eraseBackground = true;
    ScriptEngine engine(&window);
    QString message;
    EXPECT_EQ(engine.Run({}, src, dst, ScriptContext(), message), nullptr);
    EXPECT_EQ(message, QStringLiteral("Script is empty"));

    std::vector<ScriptCommand> commands;
    QStringList errors;
    ASSERT_TRUE(ParseScript({"SWAP"}, commands, errors));
    EXPECT_EQ(engine.Run(commands, nullptr, dst, ScriptContext(), message), nullptr);
    EXPECT_EQ(message, QStringLiteral("No image loaded"));
    EXPECT_EQ(engine.Run(commands, src, nullptr, ScriptContext(), message), nullptr);
    EXPECT_EQ(message, QStringLiteral("No image loaded"));
    // The count also catches a write of the same value, which looking at the flag would miss.
    EXPECT_EQ(window.eraseWrites, 0);
    EXPECT_TRUE(window.shown.isEmpty());
}

TEST_F(ScriptEngineTest, SlotCases) {
    struct Case {
        QStringList script;
        const char* error;
        const char* result;        // "src", "dst" or "" for nil
        const char* resultSource;  // the same, after a successful run
    };
    const Case cases[] = {
        {{"SAVE a", "LOAD a"}, "", "dst", "src"},
        {{"SWAP"}, "", "dst", "dst"},
        {{"LOAD src"}, "", "src", "src"},
        {{"LOAD Src", "SAVE dst", "LOAD DST"}, "", "src", "src"},
        {{"LOAD nothing"}, "Line 1: Slot \"nothing\" not found", "", ""},
        {{"", "# a", "SAVE a", "LOAD b"}, "Line 4: Slot \"b\" not found", "", ""},
        {{"RESET"}, "", "src", "src"},
        {{"SWAP", "RESET"}, "", "dst", "dst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.join(" | ").toStdString());
        const SharedPicture result = Run(c.script);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        // Any name but src and dst gives null, so an empty name in the table expects a run without
        // a result.
        auto named = [&](const char* name) -> SharedPicture {
            const QString n = QString::fromUtf8(name);
            return n == "src" ? src : n == "dst" ? dst : nullptr;
        };
        EXPECT_EQ(result, named(c.result));
        if (result) {
            EXPECT_EQ(resultSource, named(c.resultSource));
        }
    }
}

TEST_F(ScriptEngineTest, SavingSrcReplacesTheSourceForResetAndTheResult) {
    // The effect paints red 10 and SAVE src makes that picture the source. LOAD dst moves the
    // working picture away, so the red 10 at the end can only have come back through RESET.
    const SharedPicture result = Run({"EFFECT 401 10 20 30 40 50", "SAVE src", "LOAD dst", "RESET"});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, src);
    EXPECT_EQ(qRed(PixelOf(result)), 10);
    EXPECT_EQ(resultSource, result);
}

TEST_F(ScriptEngineTest, EffectPaintsOverTheWorkingPictureWithTheValuesClamped) {
    const SharedPicture result = Run({"EFFECT Adjustments -5 500 3 4 5"});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(g_calls.size(), 1);
    EXPECT_EQ(g_calls[0].source, dst);
    EXPECT_EQ(g_calls[0].displayed, dst);  // the working picture is shown first
    // Values are limited to 0..100 before the effect gets them: -5 becomes 0 and 500 becomes 100.
    EXPECT_EQ(g_calls[0].params, (EffectParams{0, 100, 3, 4, 5}));
    EXPECT_EQ(LastEffectNumber(), 401);
    EXPECT_EQ(LastEffectParams(), (EffectParams{0, 100, 3, 4, 5}));
    ASSERT_NE(result, nullptr);
    // The mask leaves out blue, which is a random draw. Red 0 and green 100 (0x64) give FF006400.
    EXPECT_EQ(PixelOf(result) & 0xFFFFFF00u, 0xFF006400u);
    EXPECT_EQ(resultSource, src);
    EXPECT_EQ(steps, QStringList{"1/1 Adjustments"});
}

TEST_F(ScriptEngineTest, CanvasThenEffectPaintsTheSourceOverThePlainCanvas) {
    const SharedPicture result = Run({"CANVAS #FFF5EEDC", "EFFECT 401 1 2 3 4 5"});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(g_calls.size(), 1);
    EXPECT_EQ(g_calls[0].source, src);  // RESET ran first
    ASSERT_NE(g_calls[0].displayed, nullptr);
    EXPECT_EQ(PixelOf(g_calls[0].displayed), 0xFFF5EEDCu);  // the effect paints over the canvas
    EXPECT_EQ(g_calls[0].displayed->size(), src->size());
    EXPECT_EQ(steps, (QStringList{"1/2 Clear the canvas", "2/2 Adjustments"}));
    ASSERT_NE(result, nullptr);

    // A command that replaces the working picture in between: the canvas is left.
    g_calls.clear();
    // LOAD makes dst the working picture, so the effect reads that and no longer the source
    // picture as it did after CANVAS.
    Run({"CANVAS", "LOAD dst", "EFFECT 401 1 2 3 4 5"});
    ASSERT_EQ(g_calls.size(), 1);
    EXPECT_EQ(g_calls[0].source, dst);
}

TEST_F(ScriptEngineTest, CanvasKeepsTheCanvasUntilTheNextEffectEvenAfterSave) {
    // SAVE leaves the working picture as it is, unlike LOAD, so the first effect still reads src.
    Run({"CANVAS #FF000000", "SAVE paper", "EFFECT 401 1 2 3 4 5", "LOAD paper", "EFFECT 401 1 2 3 4 5"});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(g_calls.size(), 2);
    EXPECT_EQ(g_calls[0].source, src);
    // The second effect finds the saved canvas, but CANVAS was used up by the first.
    EXPECT_EQ(PixelOf(g_calls[1].source), 0xFF000000u);
}

TEST_F(ScriptEngineTest, ResetFirstShowsTheResultAndTheEffectDoesNotShowTheSource) {
    Run({"RESET", "EFFECT 401 1 2 3 4 5"});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // RESET puts up the starting result, and nothing else is shown, not even what the effect
    // painted.
    EXPECT_EQ(window.shown, QList<SharedPicture>{dst});
    ASSERT_EQ(g_calls.size(), 1);
    EXPECT_EQ(g_calls[0].source, src);
    EXPECT_EQ(g_calls[0].displayed, dst);
}

TEST_F(ScriptEngineTest, LabelsOfEverySlotCommand) {
    // Only the labels matter here, as each is reported before its command runs. The slot name
    // appears in lower case whatever the script wrote.
    Run({"SAVE Before", "LOAD before", "SWAP", "RESET", "SEED 7", "SEED auto", "CANVAS", "EFFECT 612 1 2 3 4 5"});
    EXPECT_EQ(steps, (QStringList{"1/8 Save → before", "2/8 Load ← before", "3/8 Swap source ↔ result",
                                  "4/8 Reset to source", "5/8 Random seed: 7", "6/8 Random seed: automatic",
                                  "7/8 Clear the canvas", "8/8 Effect 612"}));
}

TEST_F(ScriptEngineTest, CancelBeforeACommandOrInsideAnEffect) {
    cancelAtStep = 2;
    EXPECT_EQ(Run({"EFFECT 401 1 2 3 4 5", "EFFECT 401 1 2 3 4 5", "EFFECT 401 1 2 3 4 5"}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Cancelled by user"));
    EXPECT_EQ(g_calls.size(), 1);  // the cancel is seen before the second command
    EXPECT_EQ(steps.size(), 2);

    cancelAtStep = -1;
    steps.clear();
    g_calls.clear();
    EXPECT_EQ(Run({"EFFECT 402 1 2 3 4 5", "EFFECT 401 1 2 3 4 5"}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Cancelled by user"));
    // The cancel in the first effect ends the whole script, so the painting effect behind it never
    // ran.
    EXPECT_TRUE(g_calls.isEmpty());
}

TEST_F(ScriptEngineTest, ErrorsNameTheirLine) {
    EXPECT_EQ(Run({"SAVE a", "", "EFFECT 403 0 0 0 0 0"}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Line 3: broken brush"));
    EXPECT_EQ(Run({"EFFECT 403 1 0 0 0 0"}), nullptr);
    EXPECT_EQ(error, QStringLiteral("line 9: own line"));  // a message with its own line passes as it is
}

TEST_F(ScriptEngineTest, EraseBackgroundAndTheSeedComeBackAfterErrorCancelAndSuccess) {
    struct Case {
        QStringList script;
        int cancelAt;
        const char* error;
    };
    const Case cases[] = {
        {{"SEED 7", "EFFECT 405 0 0 0 0 0"}, -1, "Line 2: stop"},
        {{"SEED 7", "EFFECT 401 0 0 0 0 0"}, 2, "Cancelled by user"},
        {{"SEED 7", "EFFECT 402 0 0 0 0 0"}, -1, "Cancelled by user"},
        {{"SEED 7", "EFFECT 401 0 0 0 0 0"}, -1, ""},
    };
    // The user's fixed seed may be on or off before a run. Both states have to return together
    // with the number 1234, although the script sets 7 and effect 405 sets 99.
    for (const bool userSeed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script.join(" | ").toStdString());
            SetFixedSeed(userSeed, 1234);
            window.eraseBackground = true;
            cancelAtStep = c.cancelAt;
            // The cancel check looks at the number of steps so far. With the two steps of the case
            // before still listed, the next would count 3 and 4 and never be cancelled at 2.
            steps.clear();
            Run(c.script);
            EXPECT_EQ(error, QString::fromUtf8(c.error));
            EXPECT_TRUE(window.eraseBackground);
            EXPECT_EQ(FixedSeedOn(), userSeed);
            EXPECT_EQ(FixedSeed(), 1234);
        }
    }
}

TEST_F(ScriptEngineTest, SeedFixesTheSharedGenerator) {
    auto blueAfter = [&](const QStringList& script) {
        const SharedPicture result = Run(script);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // No blue value is -1, so a run without a result cannot pass for a draw.
        return result ? qBlue(PixelOf(result)) : -1;
    };
    const QStringList seven = {"SEED 7", "EFFECT 401 1 2 3 4 5"};
    const int first = blueAfter(seven);
    EXPECT_EQ(blueAfter(seven), first);
    // With the seed automatic the generator runs on: some of a few runs differ.
    bool differs = false;
    // A single draw can equal the first by chance, so up to eight are tried and the loop ends at
    // the first that differs.
    for (int i = 0; i < 8 && !differs; ++i) differs = blueAfter({"SEED auto", "EFFECT 401 1 2 3 4 5"}) != first;
    EXPECT_TRUE(differs);
}

TEST_F(ScriptEngineTest, SeedSevenTwiceGivesEqualPicturesWithARealEffect) {
    SetTestEffectProc(kPainting, nullptr);
    QImage photo(64, 48, kPixelFormat);
    // The largest values are 63 * 4 = 252 and 47 * 5 = 235, so red and green stay within a byte
    // without wrapping.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xFF));
    src = dst = MakeImage(photo);
    const QStringList script = {"SEED 7", "EFFECT PencilSketch1 50 50 50 50 50"};
    const SharedPicture first = Run(script);
    ASSERT_NE(first, nullptr) << error.toStdString();
    const SharedPicture second = Run(script);
    ASSERT_NE(second, nullptr) << error.toStdString();
    // Compares the pixels through the pointers, as the two runs give separate pictures.
    EXPECT_EQ(*first, *second);
    const SharedPicture other = Run({"SEED 8", "EFFECT PencilSketch1 50 50 50 50 50"});
    ASSERT_NE(other, nullptr) << error.toStdString();
    EXPECT_NE(*first, *other);  // the effect does draw on the generator
    EXPECT_FALSE(FixedSeedOn());
}

TEST_F(ScriptEngineTest, VectorizeMarksThePendingResultAsTheNewWorkingPicture) {
    const SharedPicture result = Run({"EFFECT Vectorize 1 2 3 4 5"});
    ASSERT_NE(result, nullptr) << error.toStdString();
    // The pending vector result is tied to a picture by pointer, so it has to name the very
    // picture that the run returned.
    EXPECT_EQ(TheVectorResult().Owner(), result);
    // The pending result is global and would otherwise still be there for the next test.
    TheVectorResult().Reset();
}

} // namespace
} // namespace tq
