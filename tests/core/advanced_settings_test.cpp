/*
 * Exercises loading, validating, storing and applying the advanced settings held in global
 * variables, then the text helpers for colours, file suffixes and decimal numbers. The fixture
 * points the settings at a temporary folder and resets the globals around its tests. Load and
 * store cases run from tables: each builds an expected snapshot by editing a known starting one,
 * then compares it with the live globals, so an unwanted change to another setting fails too. The
 * helper tests at the end run without the fixture and must restore any global they touch.
 */
#include "core/advanced_settings.h"

#include "core/settings.h"
#include "gfx/parallel.h"

#include <QDir>
#include <atomic>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

namespace tq {
namespace {

// Every advanced-settings global at once, so a case also shows what did not change.
struct Snap {
    int quality, dpi;
    QString suffix, batchFormat;
    bool aa;
    int svgSize;
    AlphaColor contour;
    float width;
    AlphaColor canvas;
    bool update;
    int cores, seed;
    bool seedOn;

    // The list is positional, so its order must follow the member declarations. The seed is read
    // through its functions rather than a variable, so the snapshot follows whichever accessors
    // are connected at the time.
    static Snap Now() {
        return {AdvJpegQuality, AdvDpi, AdvSuffix, AdvBatchFormat, AdvAntialiasing, AdvSvgOpenSize, AdvContourColor,
                AdvContourWidth, AdvCanvasColor, AdvUpdateCheck, AdvCores, SettingsSeed(), SettingsSeedOn()};
    }
    // Floats are compared exactly, so an expected width has to be the very float the parser
    // yields, such as 2.5f for "2,5".
    bool operator==(const Snap&) const = default;
};

// Lets a failed comparison print readable values. Hex is switched on only for the two colours;
// without the return to decimal, the cores and seed after them would come out in hex.
std::ostream& operator<<(std::ostream& os, const Snap& s) {
    return os << "{q=" << s.quality << " dpi=" << s.dpi << " suffix=" << s.suffix.toStdString()
              << " fmt=" << s.batchFormat.toStdString() << " aa=" << s.aa << " svg=" << s.svgSize << std::hex
              << " contour=" << s.contour << " canvas=" << s.canvas << std::dec << " width=" << s.width
              << " update=" << s.update << " cores=" << s.cores << " seed=" << s.seed << "/" << s.seedOn << "}";
}

// Values after a reset, in member order. Several of them are special: an empty batch format is
// stored as "source", an SVG size of -1 as "auto" and a contour colour of 0 as "shape". Real
// contour colours carry alpha FF, so black is 0xFF000000 and cannot be mistaken for 0.
const Snap kInitial{90, 300, "_TQ", "", true, -1, 0, 1.0f, 0xFFFFFFFF, true, 0, 0, false};

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// folder.
class AdvancedSettingsTest : public testing::Test {
protected:
    // The folder is redirected before anything is stored, which keeps the tests away from the
    // user's real settings. The CPU count is pinned to 8 so that results which depend on it, such
    // as 20 cores becoming 8, are the same on every machine.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        SetSettingsBaseFolderForTesting(temp_.path());
        ResetAdvancedSettingsForTesting();
        SetCpuCountForTesting(8);
    }
    // The hook goes first: a test may have installed one that captures its local variables by
    // reference, and those no longer exist here. The seed accessors are disconnected before the
    // reset, and the remaining calls undo the folder, CPU count and thread limit, which would
    // otherwise leak into later tests.
    void TearDown() override {
        SetSvgSettingsApplyHook({});
        SetFixedSeedAccessors(nullptr, nullptr, nullptr);
        ResetAdvancedSettingsForTesting();
        SetSettingsBaseFolderForTesting(QString());
        SetCpuCountForTesting(0);
        SetThreadLimit(0);
    }
    // Reads the bytes as they are on disk, so the byte order mark and line ends can be checked.
    // The "<missing>" text keeps an absent file distinct from an empty one.
    QByteArray ReadRaw() const {
        QFile f(QDir(temp_.path()).filePath("Tintoramique/settings.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir temp_;
};

// An absent key and a key with an empty value are different inputs, hence the optional: nullopt
// writes no line, while "" writes "key=".
struct LoadCase {
    const char* key;
    std::optional<const char*> stored;  // nullopt: the key is absent
    std::function<void(Snap&)> expect;  // changes from the initial values
};

// Numbers outside a range are clamped, while text that is no number leaves the initial value:
// quality "150" gives 100, but "abc" gives 90. A dpi of "99999999999" does not fit an int and
// counts as unreadable, so it gives 300 and not the upper limit 4800. For the SVG size, 0 is a
// value of its own and is kept, "10" rises to 64 and "-7" falls back to auto.
TEST_F(AdvancedSettingsTest, LoadNormalisesEveryKey) {
    const LoadCase cases[] = {
        {"jpegquality", std::nullopt, [](Snap&) {}},
        {"jpegquality", "0", [](Snap& s) { s.quality = 1; }},
        {"jpegquality", "abc", [](Snap&) {}},
        {"jpegquality", "150", [](Snap& s) { s.quality = 100; }},
        {"jpegquality", " 75", [](Snap& s) { s.quality = 75; }},
        {"dpi", "5000", [](Snap& s) { s.dpi = 4800; }},
        {"dpi", "5", [](Snap& s) { s.dpi = 10; }},
        {"dpi", "99999999999", [](Snap&) {}},
        {"suffix", "", [](Snap&) {}},
        {"suffix", "/:*?", [](Snap&) {}},
        {"suffix", "_a/b{effect} \t", [](Snap& s) { s.suffix = "_ab{effect}"; }},
        {"batchformat", ".PNG", [](Snap& s) { s.batchFormat = ".png"; }},
        {"batchformat", ".webp", [](Snap& s) { s.batchFormat = ".webp"; }},
        {"batchformat", "source", [](Snap&) {}},
        {"batchformat", ".gif", [](Snap&) {}},
        {"antialiasing", "0", [](Snap& s) { s.aa = false; }},
        {"antialiasing", "no", [](Snap&) {}},
        {"svgopensize", "auto", [](Snap&) {}},
        {"svgopensize", "10", [](Snap& s) { s.svgSize = 64; }},
        {"svgopensize", "-7", [](Snap&) {}},
        {"svgopensize", "0", [](Snap& s) { s.svgSize = 0; }},
        {"svgopensize", "9000", [](Snap& s) { s.svgSize = 8192; }},
        {"svgopensize", "2048", [](Snap& s) { s.svgSize = 2048; }},
        {"contourcolor", "shape", [](Snap&) {}},
        {"contourcolor", "", [](Snap&) {}},
        {"contourcolor", "#ff0000", [](Snap& s) { s.contour = 0xFFFF0000; }},
        {"contourcolor", " 00Ff00 ", [](Snap& s) { s.contour = 0xFF00FF00; }},
        {"contourcolor", "#f00", [](Snap&) {}},
        {"contourwidth", "2,5", [](Snap& s) { s.width = 2.5f; }},
        {"contourwidth", "0", [](Snap& s) { s.width = 0.1f; }},
        {"contourwidth", "75", [](Snap& s) { s.width = 50.0f; }},
        {"contourwidth", "thick", [](Snap&) {}},
        {"contourwidth", "nan", [](Snap&) {}},
        {"canvascolor", "#000000", [](Snap& s) { s.canvas = 0xFF000000; }},
        {"canvascolor", "#102030", [](Snap& s) { s.canvas = 0xFF102030; }},
        {"canvascolor", "", [](Snap&) {}},
        {"canvascolor", "grey", [](Snap&) {}},
        {"updatecheck", "0", [](Snap& s) { s.update = false; }},
        {"updatecheck", "false", [](Snap&) {}},
        {"cores", "-3", [](Snap&) {}},
        {"cores", "4", [](Snap& s) { s.cores = 4; }},
        {"cores", "all", [](Snap&) {}},
        {"seed", "auto", [](Snap&) {}},
        {"seed", "123", [](Snap& s) { s.seed = 123; s.seedOn = true; }},
        {"seed", "-5", [](Snap& s) { s.seed = -5; s.seedOn = true; }},
        {"seed", "12a", [](Snap&) {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? *c.stored : "<absent>"));
        SetSettingsBaseFolderForTesting(temp_.path());
        // Without a reset, the value loaded by the previous case would remain, and a case
        // expecting the initial values could fail or pass for the wrong reason.
        ResetAdvancedSettingsForTesting();
        // The key goes into a file of its own between unrelated lines, as a hand-edited file may have it.
        QDir().mkpath(QDir(temp_.path()).filePath("Tintoramique"));
        QFile f(QDir(temp_.path()).filePath("Tintoramique/settings.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("language=fr\n");
        // Written as raw bytes instead of through SetSetting, so leading blanks, as in " 75",
        // reach the loader just as a hand edit would leave them.
        if (c.stored) f.write(QByteArray(c.key) + "=" + *c.stored + "\n");
        f.write("theme=dark\n");
        f.close();

        LoadAdvancedSettings();
        Snap expected = kInitial;
        c.expect(expected);
        EXPECT_EQ(Snap::Now(), expected);
        // Loading must also pass the values on: these two are the variables the rest of the
        // program works with, not the Adv globals compared above.
        EXPECT_EQ(SvgOpenSize, expected.svgSize);
        EXPECT_EQ(ThreadLimit(), expected.cores);
    }
}

// The switch and the number are separate state. Text such as "auto" clears only the switch, so 77
// is still there if the seed is turned on again.
TEST_F(AdvancedSettingsTest, SeedThatIsNotANumberTurnsTheSwitchOffButKeepsTheNumber) {
    SetSettingsSeed(true, 77);
    SetSetting("seed", "auto");
    LoadAdvancedSettings();
    EXPECT_FALSE(SettingsSeedOn());
    EXPECT_EQ(SettingsSeed(), 77);
}

// Stands in for the effect engine's seed.
std::atomic<int> g_engineSeed{0};
std::atomic<bool> g_engineSeedOn{false};

// While accessors are connected, loading writes the seed to the engine and storing reads it from
// there.
TEST_F(AdvancedSettingsTest, SeedGoesThroughTheConnectedAccessors) {
    SetFixedSeedAccessors([] { return g_engineSeedOn.load(); }, [] { return g_engineSeed.load(); },
                          [](bool on, int seed) { g_engineSeedOn = on; g_engineSeed = seed; });
    SetSetting("seed", "1234");
    LoadAdvancedSettings();
    EXPECT_TRUE(g_engineSeedOn);
    EXPECT_EQ(g_engineSeed, 1234);
    // Changed without going through the settings, so storing must ask the accessor again; a copy
    // kept from loading would write 1234.
    g_engineSeed = 99;  // e.g. the parameter panel's seed prompt
    StoreSeedSetting();
    EXPECT_EQ(GetSetting("seed"), "99");
    SetFixedSeedAccessors(nullptr, nullptr, nullptr);
    // The engine's switch is still on at this point. False shows that the load above went to the
    // engine alone and left the built-in seed untouched.
    EXPECT_FALSE(SettingsSeedOn());  // the stand-in again
}

// The folder starts out empty, so the order of lines is the order in which the keys are written.
// The file begins with a UTF-8 byte order mark, and canvascolor, which loading does read, is not
// among the stored keys. Store returns false because nothing was changed.
TEST_F(AdvancedSettingsTest, StoreWritesEveryKeyInOrder) {
    EXPECT_FALSE(AdvParamsFields::FromGlobals().Store());
    EXPECT_EQ(ReadRaw(), QByteArray("\xEF\xBB\xBF"
                                    "jpegquality=90\n"
                                    "dpi=300\n"
                                    "suffix=_TQ\n"
                                    "batchformat=source\n"
                                    "antialiasing=1\n"
                                    "svgopensize=auto\n"
                                    "contourcolor=shape\n"
                                    "contourwidth=1\n"
                                    "updatecheck=1\n"
                                    "cores=0\n"
                                    "seed=auto\n"));
}

// Loading accepts loose spellings and storing writes one fixed form, so a hand-edited file is
// tidied on the next store: "2,5" becomes "2.5" and " 42" becomes "42".
TEST_F(AdvancedSettingsTest, LoadedValuesAreWrittenBackInCanonicalForm) {
    SetSetting("contourcolor", "#ff0000");
    SetSetting("contourwidth", "2,5");
    SetSetting("batchformat", ".PNG");
    SetSetting("svgopensize", "0");
    SetSetting("seed", " 42");
    LoadAdvancedSettings();
    EXPECT_FALSE(AdvParamsFields::FromGlobals().Store());
    EXPECT_EQ(GetSetting("contourcolor"), "#FF0000");
    EXPECT_EQ(GetSetting("contourwidth"), "2.5");
    EXPECT_EQ(GetSetting("batchformat"), ".png");
    EXPECT_EQ(GetSetting("svgopensize"), "0");
    EXPECT_EQ(GetSetting("seed"), "42");
}

// The preview flag is the value Store must return. With a null key, only the globals are checked
// and not the stored text.
struct StoreCase {
    const char* name;
    std::function<void()> before;              // globals before the dialog opens
    std::function<void(AdvParamsFields&)> edit;  // what the user changes
    std::function<void(Snap&)> expect;         // changes from the state before
    bool preview;
    const char* key = nullptr;                 // optionally, a key and the text stored
    const char* stored = nullptr;
};

// Store returns true only in the cases where the contour colour, contour width or seed really
// changes. The comparison is by value: "00ff00" over 0xFF00FF00 and "1.00" over 1 both return
// false. Unreadable text keeps the previous value, whereas emptying has a meaning of its own: no
// colour gives "shape", no seed clears the switch but keeps 42. An empty "other" size keeps 3000
// if that was set, and becomes 1024 after auto or own size, which offer no number to keep.
TEST_F(AdvancedSettingsTest, StoreValidatesTheFields) {
    auto none = [] {};
    const StoreCase cases[] = {
        {"quality only", none, [](auto& f) { f.QualityText = " 55 "; }, [](Snap& s) { s.quality = 55; }, false,
         "jpegquality", "55"},
        {"quality not a number keeps it", [] { AdvJpegQuality = 80; }, [](auto& f) { f.QualityText = "x"; },
         [](Snap&) {}, false},
        {"quality 0", none, [](auto& f) { f.QualityText = "0"; }, [](Snap& s) { s.quality = 1; }, false},
        {"dpi too high", none, [](auto& f) { f.DpiText = "99999"; }, [](Snap& s) { s.dpi = 4800; }, false},
        {"suffix forbidden only", [] { AdvSuffix = "_old"; }, [](auto& f) { f.SuffixText = "<>|"; },
         [](Snap& s) { s.suffix = "_TQ"; }, false},
        {"format png", none, [](auto& f) { f.FormatIndex = 2; }, [](Snap& s) { s.batchFormat = ".png"; }, false,
         "batchformat", ".png"},
        {"format out of range", none, [](auto& f) { f.FormatIndex = 9; }, [](Snap& s) { s.batchFormat = ".webp"; },
         false},
        {"antialiasing off", none, [](auto& f) { f.AntiAliasing = false; }, [](Snap& s) { s.aa = false; }, false,
         "antialiasing", "0"},
        {"size preset 4096", none, [](auto& f) { f.SizeIndex = 3; }, [](Snap& s) { s.svgSize = 4096; }, false},
        {"size own", none, [](auto& f) { f.SizeIndex = 4; }, [](Snap& s) { s.svgSize = 0; }, false, "svgopensize",
         "0"},
        {"other empty after auto", none, [](auto& f) { f.SizeIndex = 5; f.SizeText = ""; },
         [](Snap& s) { s.svgSize = 1024; }, false, "svgopensize", "1024"},
        {"other empty after own size", [] { AdvSvgOpenSize = 0; }, [](auto& f) { f.SizeIndex = 5; f.SizeText = ""; },
         [](Snap& s) { s.svgSize = 1024; }, false},
        {"other empty keeps size", [] { AdvSvgOpenSize = 3000; }, [](auto& f) { f.SizeText = ""; },
         [](Snap&) {}, false},
        {"other too small", none, [](auto& f) { f.SizeIndex = 5; f.SizeText = "10"; },
         [](Snap& s) { s.svgSize = 64; }, false},
        {"colour set", none, [](auto& f) { f.ColorText = "#00ff00"; }, [](Snap& s) { s.contour = 0xFF00FF00; },
         true, "contourcolor", "#00FF00"},
        {"colour same in lower case", [] { AdvContourColor = 0xFF00FF00; },
         [](auto& f) { f.ColorText = "00ff00"; }, [](Snap&) {}, false},
        {"colour invalid keeps it", [] { AdvContourColor = 0xFF123456; }, [](auto& f) { f.ColorText = "red"; },
         [](Snap&) {}, false},
        {"colour emptied", [] { AdvContourColor = 0xFF123456; }, [](auto& f) { f.ColorText = " "; },
         [](Snap& s) { s.contour = 0; }, true, "contourcolor", "shape"},
        {"width comma", none, [](auto& f) { f.WidthText = "2,5"; }, [](Snap& s) { s.width = 2.5f; }, true,
         "contourwidth", "2.5"},
        {"width same number", none, [](auto& f) { f.WidthText = "1.00"; }, [](Snap&) {}, false},
        {"width invalid keeps it", [] { AdvContourWidth = 3.0f; }, [](auto& f) { f.WidthText = "wide"; },
         [](Snap&) {}, false},
        {"update check off", none, [](auto& f) { f.UpdateCheck = false; }, [](Snap& s) { s.update = false; },
         false},
        {"cores none selected", [] { AdvCores = 3; }, [](auto& f) { f.CoresIndex = -1; },
         [](Snap& s) { s.cores = 0; }, false},
        {"cores above cpus select the last item", [] { AdvCores = 20; }, [](auto&) {},
         [](Snap& s) { s.cores = 8; }, false, "cores", "8"},
        {"seed fixed", none, [](auto& f) { f.SeedText = "42"; }, [](Snap& s) { s.seed = 42; s.seedOn = true; },
         true, "seed", "42"},
        {"seed emptied", [] { SetSettingsSeed(true, 42); }, [](auto& f) { f.SeedText = ""; },
         [](Snap& s) { s.seedOn = false; }, true, "seed", "auto"},
        {"seed with letter keeps it", [] { SetSettingsSeed(true, 42); },
         [](auto& f) { f.SeedText = "43a"; }, [](Snap&) {}, false, "seed", "42"},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAdvancedSettingsForTesting();
        c.before();
        // Taken after the case has prepared the globals and before the fields are stored, so the
        // expectation lists only what Store itself changes.
        Snap expected = Snap::Now();
        AdvParamsFields fields = AdvParamsFields::FromGlobals();
        c.edit(fields);
        EXPECT_EQ(fields.Store(), c.preview);
        c.expect(expected);
        EXPECT_EQ(Snap::Now(), expected);
        if (c.key) {
            EXPECT_EQ(GetSetting(c.key), c.stored);
        }
    }
}

// The reverse direction, from globals to dialog fields. A size of 3000 matches no preset, so it
// selects "other" and appears as text, while 2048 selects preset 2.
TEST_F(AdvancedSettingsTest, FieldsShowTheGlobals) {
    AdvBatchFormat = ".webp";
    AdvSvgOpenSize = 3000;
    AdvContourColor = 0xFF0A0B0C;
    AdvContourWidth = 0.25f;
    SetSettingsSeed(true, -9);
    AdvCores = 3;
    const AdvParamsFields f = AdvParamsFields::FromGlobals();
    EXPECT_EQ(f.FormatIndex, 3);
    EXPECT_EQ(f.SizeIndex, AdvParamsFields::kSizeOther);
    EXPECT_EQ(f.SizeText, "3000");
    EXPECT_EQ(f.ColorText, "#0A0B0C");
    EXPECT_EQ(f.WidthText, "0.25");
    EXPECT_EQ(f.SeedText, "-9");
    EXPECT_EQ(f.CoresIndex, 3);
    AdvSvgOpenSize = 2048;
    EXPECT_EQ(AdvParamsFields::FromGlobals().SizeIndex, 2);
}

TEST_F(AdvancedSettingsTest, ApplyPushesIntoTheirUsers) {
    // The starting values differ from those applied below, so a hook that is never called cannot
    // pass.
    bool aa = true;
    AlphaColor color = 0;
    float width = 0;
    SetSvgSettingsApplyHook([&](bool a, AlphaColor c, float w) { aa = a; color = c; width = w; });
    AdvCores = 3;
    AdvSvgOpenSize = 2048;
    AdvAntialiasing = false;
    AdvContourColor = 0xFF112233;
    AdvContourWidth = 4.5f;
    ApplyAdvancedSettings();
    EXPECT_EQ(ThreadLimit(), 3);
    // The limit of 3 takes effect because it lies below the 8 CPUs the fixture pretends to have.
    EXPECT_EQ(EffectThreadCount(), 3);
    EXPECT_EQ(SvgOpenSize, 2048);
    EXPECT_FALSE(aa);
    EXPECT_EQ(color, 0xFF112233u);
    EXPECT_EQ(width, 4.5f);
}

// Six hex digits with at most one leading "#" are accepted, in either case and with blanks around
// them, and alpha is set to FF. Empty text is valid and yields 0, the value for "no colour of its
// own". "#-12345" and "# 12345" have the right length but must fail, which a lenient number parser
// might let through.
TEST(AdvancedSettingsHelpers, ParseHexColorAndColorToHex) {
    struct Case { const char* text; bool ok; AlphaColor color; };
    const Case cases[] = {
        {"#FF8000", true, 0xFFFF8000}, {"ff8000", true, 0xFFFF8000}, {"  #aBcDeF ", true, 0xFFABCDEF},
        {"", true, 0}, {"   ", true, 0}, {"#000000", true, 0xFF000000}, {"#f80", false, 0}, {"shape", false, 0},
        {"##FF8000", false, 0}, {"#FF80000", false, 0}, {"#GG8000", false, 0}, {"$FF8000", false, 0},
        {"#-12345", false, 0}, {"# 12345", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An arbitrary non-zero start value shows that the output is overwritten even on failure,
        // where it must become 0.
        AlphaColor color = 0x12345678;
        EXPECT_EQ(ParseHexColor(c.text, color), c.ok);
        EXPECT_EQ(color, c.color);
    }
    // Only the exact value 0 gives empty text; opaque black gives "#000000". Alpha is dropped, so
    // 0x80ABCDEF does not survive a round trip and would come back as 0xFFABCDEF.
    EXPECT_EQ(ColorToHex(0), "");
    EXPECT_EQ(ColorToHex(0xFF0A0B0C), "#0A0B0C");
    EXPECT_EQ(ColorToHex(0x80ABCDEF), "#ABCDEF");
    EXPECT_EQ(ColorToHex(0xFF000000), "#000000");
}

// Forbidden and control characters are removed and blanks trimmed at the end only, so "  _a" keeps
// its leading blanks. If nothing remains, the default "_TQ" is used. The literal with \x01 is
// split because a hex escape would otherwise swallow the following "b".
TEST(AdvancedSettingsHelpers, SanitizeAndExpandFileSuffix) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"_TQ", "_TQ"}, {"", "_TQ"}, {"\\/:*?\"<>|", "_TQ"}, {"  _a \t\r\n", "  _a"},
        {"_a\x01" "b\x1F" "c", "_abc"}, {" ", "_TQ"}, {"_a-b (c) [d]", "_a-b (c) [d]"},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizeFileSuffix(QString::fromUtf8(c.in)), c.out) << c.in;
    EXPECT_EQ(SanitizeFileSuffix(QString::fromUtf8("_caf\xC3\xA9")), QString::fromUtf8("_caf\xC3\xA9"));

    // No fixture resets this global here, so it is put back by hand at the end. The EXPECT checks
    // do not stop the test, so a failure among them still reaches that line.
    const QString saved = AdvSuffix;
    AdvSuffix = "_/{effect}:";
    EXPECT_EQ(ExpandFileSuffix("Pencil", "1-2"), "_Pencil");
    // Placeholders match in any letter case and may occur more than once.
    AdvSuffix = "_{EFFECT}_{Parameters}_{effect}";
    EXPECT_EQ(ExpandFileSuffix("Pencil", "10-20"), "_Pencil_10-20_Pencil");
    AdvSuffix = "_{effect}";
    EXPECT_EQ(ExpandFileSuffix("Oil/Paint", ""), "_OilPaint");  // names are sanitised too
    AdvSuffix = "{effect}";
    // Both names are empty, so the expanded text is empty too and the default takes its place; the
    // fallback has to come after expansion.
    EXPECT_EQ(ExpandFileSuffix("", ""), "_TQ");
    AdvSuffix = saved;
}

TEST(AdvancedSettingsHelpers, DecimalTextsUseAFullStop) {
    struct ToText { float x; const char* text; };
    const ToText toText[] = {{1.0f, "1"}, {2.5f, "2.5"}, {0.1f, "0.1"}, {3.14159f, "3.14"}, {49.999f, "50"},
                             {0.25f, "0.25"}, {10.0f, "10"}, {-0.001f, "0"}};
    for (const ToText& c : toText) EXPECT_EQ(FloatToStrInv(c.x), c.text) << c.x;

    struct FromText { const char* text; float value; };
    const FromText fromText[] = {{"2.5", 2.5f}, {" 2,5 ", 2.5f}, {"1e1", 10.0f}, {"-3", -3.0f}, {"", 7.0f},
                                 {"1.2.3", 7.0f}, {"1,234.5", 7.0f}, {"inf", 7.0f}, {"nan", 7.0f},
                                 {"1e40", 7.0f}, {"abc", 7.0f}};
    // The fallback 7 is none of the valid results, so it marks rejected text. A comma is read as
    // the decimal point and never as a thousands separator, which is why "1,234.5" fails like
    // "1.2.3". "1e40" is a proper number but exceeds the range of float, so it is rejected, as are
    // "inf" and "nan".
    for (const FromText& c : fromText) EXPECT_EQ(StrToFloatInv(c.text, 7.0f), c.value) << c.text;
}

} // namespace
} // namespace tq
