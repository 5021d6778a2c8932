/*
 * Checks the functions that turn raw script text into tokens, numbers, positions, colours, options
 * and style words. The tests are mostly tables that send text through one function and compare the
 * result, without an engine or a window. They also fix how bad input is reported: numbers give the
 * caller's fallback, colours return false, and unknown blend or style words give a default. The
 * formatting test changes the process-wide locale and has to put it back for the tests after it.
 */
#include "scripting/script_values.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>

namespace tq {
namespace {

TEST(ScriptTokens, SplitOnlyAtBlanksAndHonourQuotes) {
    struct Case {
        const char* line;
        QStringList tokens;
    };
    // A quoted token ends only at the same kind of quote that opened it, so the double quote in
    // 'it"s' is kept as text.
    const Case cases[] = {
        {"EFFECT 300  50", {"EFFECT", "300", "50"}},
        {"SAVE\tbefore", {"SAVE\tbefore"}},  // a tab belongs to the token
        {"TEXT 10 10 \"Hello world\" size=20", {"TEXT", "10", "10", "Hello world", "size=20"}},
        {"TEXT 10 10 'it\"s' x", {"TEXT", "10", "10", "it\"s", "x"}},
        {"FONT \"\" 12", {"FONT", "", "12"}},  // an empty quoted token
        {"FONT \"Open Sans 12", {"FONT", "Open Sans 12"}},  // missing closing quote: to the end
        {"a b\"c d", {"a", "b\"c", "d"}},  // a quote inside a token is ordinary
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TokenizeScriptLine(QString::fromUtf8(c.line)), c.tokens) << c.line;
}

TEST(ScriptNumbers, WholeNumbersAreDecimalAndFit32Bits) {
    struct Case {
        const char* text;
        int expected;  // with fallback -7
    };
    // The fallback -7 is not the value of any valid case, so a rejected text cannot pass as a
    // parsed one. 2147483648 is one above the 32-bit maximum. The minimum is written as
    // -2147483647 - 1 because 2147483648 does not fit an int before the minus sign is applied.
    // Blanks are not trimmed, so " 4" is refused.
    const Case cases[] = {
        {"42", 42},          {"-5", -5},           {"+8", 8},           {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},          {"2147483648", -7},  {"99999999999999999999", -7},
        {"12.5", -7},        {"0x10", -7},         {"$10", -7},         {"", -7},
        {"-", -7},           {" 4", -7},           {"a", -7},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseScriptInt(QString::fromUtf8(c.text), -7), c.expected) << c.text;
}

TEST(ScriptNumbers, CommasAreDecimalPoints) {
    struct Case {
        const char* text;
        double expected;  // with fallback 50
    };
    // With commas read as points, "1,2,3" becomes "1.2.3", which is no number and gives 50.
    // Results must also be finite: "inf" and "nan" are refused although Qt's own conversion
    // accepts them, and "1e999" is too large for a double.
    const Case cases[] = {
        {"0,5", 0.5}, {"0.5", 0.5}, {"150", 150}, {"-20", -20}, {"1e2", 100},
        {"abc", 50},  {"", 50},     {"inf", 50},  {"nan", 50},  {"1e999", 50}, {"1,2,3", 50},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseScriptFloat(QString::fromUtf8(c.text), 50), c.expected) << c.text;
}

TEST(ScriptNumbers, FormatUsesAPointWhateverTheLocale) {
    // Holds the current default locale, which is restored at the end of the test.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Returns null when this locale is not installed; then the C locale is unchanged and there is
    // nothing to undo below. Both Qt's and the C library's locale are switched, since either could
    // bring in a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    };
    // Each # is a digit that is dropped when it is not needed, so 50 has no ".0". Halves round
    // away from zero: 2.5 gives 3 and -2.25 gives -2.3, where rounding to even would give 2 and
    // -2.2. A negative value that rounds to zero loses its sign.
    const Case cases[] = {
        {"0.##", 1.257, "1.26"}, {"0.##", 1.5, "1.5"}, {"0.#", 50, "50"}, 
        {"0.##", -0.001, "0"},   {"0", 2.5, "3"},      {"0.#", -2.25, "-2.3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScriptFloat(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.text)) << c.value;
    if (previous) std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
}

TEST(ScriptPositions, PercentSignSetsTheFlag) {
    struct Case {
        const char* text;
        float value;
        bool percent;
    };
    // The percent sign counts even when the number before it is unreadable: "x%" gives 0 with the
    // flag set.
    const Case cases[] = {
        {"50%", 50, true}, {"120", 120, false}, {" 95% ", 95, true}, {"x%", 0, true}, {"12,5", 12.5f, false},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a value the function failed to write would show.
        float value = -1;
        bool percent = false;
        ParseScriptPos(QString::fromUtf8(c.text), value, percent);
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
        EXPECT_EQ(percent, c.percent) << c.text;
    }
}

TEST(ScriptColours, AcceptHexInEveryForm) {
    struct Case {
        const char* text;
        bool valid;
        QRgb color;
    };
    // Six digits get the alpha FF, while eight digits start with their own alpha, which may be 00.
    // "#+3366990" has eight characters after the #, so a length check alone would let it through;
    // the plus sign must be refused as no hex digit.
    const Case cases[] = {
        {"#336699", true, 0xFF336699u},   {"#80336699", true, 0x80336699u}, {"$336699", true, 0xFF336699u},
        {"336699", true, 0xFF336699u},    {"#ff336699", true, 0xFF336699u}, {" #00FF0000 ", true, 0x00FF0000u},
        {"#33669", false, 0},             {"#3366990", false, 0},           {"#33669G", false, 0},
        {"##336699", false, 0},           {"", false, 0},                   {"#+3366990", false, 0},
    };
    for (const Case& c : cases) {
        QRgb color = 0x12345678u;
        EXPECT_EQ(ParseScriptColor(QString::fromUtf8(c.text), color), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

TEST(ScriptIndexTokens, HashFFInAnyCaseIsAColour) {
    struct Case {
        const char* token;
        bool index;
        int value;
    };
    // "#FF" in any case marks a colour and not an index. "#x" and "#F1" do count as index tokens,
    // but their value is -1 because they hold no decimal number.
    const Case cases[] = {
        {"#2", true, 2},          {"#12", true, 12},         {"#x", true, -1},         {"#", false, 0},
        {"2", false, 0},          {"#FF336699", false, 0},   {"#ff336699", false, 0},  {"#Ff336699", false, 0},
        {"#fF336699", false, 0},  {"#F1", true, -1},
    };
    for (const Case& c : cases) {
        const QString token = QString::fromUtf8(c.token);
        EXPECT_EQ(IsScriptIndexToken(token), c.index) << c.token;
        if (c.index) {
            EXPECT_EQ(ScriptIndexValue(token), c.value) << c.token;
        }
    }
}

TEST(ScriptOptions, KeyUpperCasedValueUnquoted) {
    struct Case {
        const char* token;
        const char* key;
        const char* value;
    };
    // The split is at the first equals sign, so "a=b=c" keeps "b=c" as its value. Quotes are
    // removed only as a matching pair; a lone or mismatched one stays in the value. Without an
    // equals sign both parts are empty.
    const Case cases[] = {
        {"size=20", "SIZE", "20"},
        {"font=\"Open Sans\"", "FONT", "Open Sans"},
        {"font='Serif'", "FONT", "Serif"},
        {"font=\"Serif'", "FONT", "\"Serif'"},
        {"font=\"", "FONT", "\""},
        {"a=b=c", "A", "b=c"},
        {"world", "", ""},
        {" size=1", " SIZE", "1"},  // the key is not trimmed
    };
    for (const Case& c : cases) {
        QString key;
        QString value;
        SplitScriptOption(QString::fromUtf8(c.token), key, value);
        EXPECT_EQ(key, QString::fromUtf8(c.key)) << c.token;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.token;
    }
}

TEST(ScriptWords, BlendModesAndFontStyles) {
    struct ModeCase {
        const char* word;
        QPainter::CompositionMode mode;
    };
    // Case and outer blanks are ignored. An unknown word is no error: "soft-light" with a hyphen
    // falls back to SourceOver, the same mode as "normal".
    const ModeCase modes[] = {
        {"multiply", QPainter::CompositionMode_Multiply},     {"SCREEN", QPainter::CompositionMode_Screen},
        {"Overlay", QPainter::CompositionMode_Overlay},       {"darken", QPainter::CompositionMode_Darken},
        {"lighten", QPainter::CompositionMode_Lighten},       {"softlight", QPainter::CompositionMode_SoftLight},
        {"hardlight", QPainter::CompositionMode_HardLight},   {" difference ", QPainter::CompositionMode_Difference},
        {"normal", QPainter::CompositionMode_SourceOver},     {"soft-light", QPainter::CompositionMode_SourceOver},
    };
    for (const ModeCase& c : modes) EXPECT_EQ(ScriptBlendMode(QString::fromUtf8(c.word)), c.mode) << c.word;
    EXPECT_EQ(ScriptFontStyle("bold"), (ScriptFontStyleValue{700, 5, false}));
    EXPECT_EQ(ScriptFontStyle("Italic"), (ScriptFontStyleValue{400, 5, true}));
    EXPECT_EQ(ScriptFontStyle("BOLDITALIC"), (ScriptFontStyleValue{700, 5, true}));
    // An unknown style gives weight 400 and no italics instead of failing.
    EXPECT_EQ(ScriptFontStyle("heavy"), (ScriptFontStyleValue{400, 5, false}));
}

} // namespace
} // namespace tq
