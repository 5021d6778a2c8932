/*
 * Parses one script line per case and compares the label made from the resulting command with the
 * expected text. The label comes from the parsed command and not from the raw line, so it shows
 * normalised names, rounded sizes and file names without their folders. Commands with an optional
 * argument appear with and without it, which pins down their defaults.
 */
#include "scripting/script_step_label.h"

#include "scripting/script_parser.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(ScriptStepLabel, EveryCommandsLabel) {
    struct Case {
        const char* line;
        const char* label;
    };
    // Percent sizes keep one decimal, so 33.36% gives 33.4%, while pixel sizes become whole:
    // 1023.5 gives 1024 and 767.4 gives 767. An effect number without a known name, such as 613,
    // is shown as the number.
    const Case cases[] = {
        {"EFFECT 301 1 2 3 4 5", "Watercolor 2"},
        {"EFFECT 613 1 2 3 4 5", "Effect 613"},
        {"SAVE Before", "Save → before"},
        {"LOAD x", "Load ← x"},
        {"SWAP", "Swap source ↔ result"},
        {"RESET", "Reset to source"},
        {"BLEND Top 50", "Blend ← top"},
        {"TEXTURE", "Apply texture"},
        {"FRAME #1", "Apply frame"},
        {"FRAME brushstrokes", "Apply brushstrokes frame"},
        {"TEXT 1 1 a", "Draw text"},
        {"WATERMARK 1 1 a.png", "Add watermark"},
        {"FONT Serif 12", "Set font"},
        {"RESIZE 50% 33.36%", "Resize to 50%x33.4%"},
        {"RESIZE 1023.5 767.4", "Resize to 1024x767"},
        {"CLEAR", "Clear background"},
        {"NOCLEAR", "Keep background"},
        {"CONTOUR on", "Draw shape contours on"},
        {"CONTOUR", "Draw shape contours off"},
        {"LUT_FILE /a/b/warm.cube", "Set LUT file: warm.cube"},
        {"LUT_EMBEDDED Warm", "Set embedded LUT: Warm"},
        {"PALETTE_FILE /x/ref.png", "Set reference picture: ref.png"},
        {"PALETTE_EMBEDDED", "Set built-in reference picture"},
        {"ENHANCE", "Auto-enhance"},
        {"CANVAS", "Clear the canvas"},
        {"TRUCHET_SET /t/set.tqt", "Load tile set: set.tqt"},
        {"TRUCHET_TILE #4", "Select tile #4"},
        {"TRUCHET_TILE fans 1 2 3 4 5", "Select tile: Fans"},
        {"SVG paths", "SVG export: paths only"},
        {"SVG", "SVG export: filled shapes"},
        {"ANTIALIASING", "Antialiasing on"},
        {"ANTIALIASING off", "Antialiasing off"},
        {"SEED -4", "Random seed: -4"},
        {"SEED AUTO", "Random seed: automatic"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        ASSERT_TRUE(ParseScript({QString::fromUtf8(c.line)}, commands, errors)) << c.line;
        // Guards the access to commands[0] below.
        ASSERT_EQ(commands.size(), 1u);
        // The expected labels hold arrows outside ASCII, hence the explicit UTF-8 decoding.
        EXPECT_EQ(ScriptStepLabel(commands[0]), QString::fromUtf8(c.label)) << c.line;
    }
}

} // namespace
} // namespace tq
