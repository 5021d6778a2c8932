#include "workflow/legacy_parameter_file.h"

#include "workflow/parameter_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace tq {
namespace {

using Five = std::array<int, 5>;

// A 3.x file: blocks 0..n-1 with the values given for some of them (zeros for the
// rest), then the selected menu number when there is one.
QStringList LegacyLines(int blockCount, const std::map<int, Five>& values, const char* selected = nullptr) {
    QStringList lines;
    for (int k = 0; k < blockCount; ++k) {
        lines << QStringLiteral("[%1]").arg(k);
        const auto it = values.find(k);
        for (int v : it == values.end() ? Five{} : it->second) lines << QString::number(v);
    }
    if (selected) lines << QString::fromLatin1(selected);
    return lines;
}

QString Converted(int n) {
    return QStringLiteral("Tintoramique 3.x parameter file converted: %1 effect(s) mapped to their Tintoramique "
                          "Maquetta equivalents.")
        .arg(n);
}

class LegacyParameterFileTest : public ::testing::Test {
protected:
    void SetUp() override { table.InitializeParameters(); }
    Five V(int effect) const { return table.Find(effect)->Values(); }
    ParameterTable table;
};

TEST_F(LegacyParameterFileTest, RecognisedByItsFirstBlockHeader) {
    EXPECT_TRUE(IsLegacyParameterFile({"[0]", "1"}));
    EXPECT_TRUE(IsLegacyParameterFile({"", "# old", "  [0]\r", "1"}));
    EXPECT_FALSE(IsLegacyParameterFile({"[1]", "1"}));
    EXPECT_FALSE(IsLegacyParameterFile({"[00]"}));
    EXPECT_FALSE(IsLegacyParameterFile({"FormatVersion=2", "[0]"}));
    EXPECT_FALSE(IsLegacyParameterFile({"# Tintoramique Parameters File", "[Effect_1_0]"}));
    EXPECT_FALSE(IsLegacyParameterFile({"", "#"}));
}

TEST_F(LegacyParameterFileTest, LoadingConvertsTheFileAndSelectsItsEffect) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("old.tqk");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[0]\n128\n100\n40\n255\n64\n1\n");
    f.close();
    const ParameterLoadResult r = LoadParameterFile(path, table);
    EXPECT_EQ(r.kind, ParameterLoadResult::Converted);
    EXPECT_EQ(r.selectEffect, 100);
    EXPECT_EQ(r.message, Converted(1));
    // a1 128 held to 100; 100 / 2; 255 / 2.55; 64 / 1.28; a3.
    EXPECT_EQ(V(100), (Five{100, 50, 100, 50, 40}));
}

TEST_F(LegacyParameterFileTest, BetterMatchWinsOverLaterBlock) {
    // Blocks 8 (level 3) and 9 (level 1) both become 301.
    const LegacyConversion c =
        LoadLegacyParameters(LegacyLines(10, {{8, {28, 30, 40, 51, 0}}, {9, {56, 60, 70, 102, 0}}}), table);
    EXPECT_EQ(V(301), (Five{10, 30, 20, 50, 40}));
    // Blocks 0, 4, 5, 7, 8 and 9 have counterparts; nothing was selected.
    EXPECT_EQ(c.converted, 6);
    EXPECT_EQ(c.selectEffect, -1);
    EXPECT_EQ(c.message, Converted(6));
    // Within one level the later block wins: 22 and 25 both become 503.
    LoadLegacyParameters(LegacyLines(26, {{22, {0, 255, 0, 255, 255}}, {25, {51, 51, 0, 51, 51}}}), table);
    EXPECT_EQ(V(503), (Five{20, 20, 20, 20, 25}));
}

TEST_F(LegacyParameterFileTest, SelectedBlockIsWrittenLast) {
    // Menu number 16 is block 9: selected, its level 1 beats block 8's level 3.
    const LegacyConversion c =
        LoadLegacyParameters(LegacyLines(10, {{8, {28, 30, 40, 51, 0}}, {9, {56, 60, 70, 102, 0}}}, "16"), table);
    EXPECT_EQ(V(301), (Five{20, 60, 40, 50, 70}));
    EXPECT_EQ(c.selectEffect, 301);
    EXPECT_EQ(c.converted, 6);
}

TEST_F(LegacyParameterFileTest, NoFilterSelectionBecomesThePhotoAdjustment) {
    // Menu number 7 has no block of its own: it stands for block 14, "No filter".
    const LegacyConversion c = LoadLegacyParameters(LegacyLines(15, {{14, {128, 127, 50, 127, 0}}}, "7"), table);
    EXPECT_EQ(c.selectEffect, 401);
    EXPECT_EQ(V(401), (Five{50, 50, 50, 0, 50}));
    // Blocks 0, 4, 5, 7, 8, 9, 10, 11 and 12, then 14, which replaces 12's values for 401.
    EXPECT_EQ(c.message, Converted(10));
}

TEST_F(LegacyParameterFileTest, SelectionWithoutCounterpartIsNamed) {
    const Five before = V(200);
    // Menu number 8 is block 3, "Pen & Ink sketch 1".
    const LegacyConversion c = LoadLegacyParameters(LegacyLines(4, {}, "8"), table);
    EXPECT_EQ(c.selectEffect, -1);
    EXPECT_EQ(c.message, Converted(1) + "\nThe selected effect \"Pen & Ink sketch 1\" has no equivalent in this version.");
    EXPECT_EQ(V(200), before);
    // A selected block beyond the blocks read is named the same way.
    const LegacyConversion beyond = LoadLegacyParameters(LegacyLines(2, {}, "33"), table);
    EXPECT_EQ(beyond.selectEffect, -1);
    EXPECT_EQ(beyond.message, Converted(1) + "\nThe selected effect \"Old photo\" has no equivalent in this version.");
    // A selected line that is not a number selects nothing and names nothing.
    EXPECT_EQ(LoadLegacyParameters(LegacyLines(1, {}, "x"), table).message, Converted(1));
}

TEST_F(LegacyParameterFileTest, BlocksStopAtTheFirstHeaderThatDoesNotMatch) {
    QStringList lines = LegacyLines(4, {{0, {10, 20, 30, 40, 50}}});
    lines << "[04]" << "200" << "200" << "50" << "200" << "200" << "11";
    const Five before = V(311);
    const LegacyConversion c = LoadLegacyParameters(lines, table);
    EXPECT_EQ(c.converted, 1);  // only block 0 of blocks 0..3 has a counterpart
    EXPECT_EQ(c.selectEffect, -1);
    EXPECT_EQ(c.message, Converted(1));
    EXPECT_EQ(V(311), before);
    // A block missing a line ends the blocks too; a broken number counts as 0.
    const LegacyConversion cut = LoadLegacyParameters({"[0]", "x", "8", "9", "0", "0", "[1]", "1", "2"}, table);
    EXPECT_EQ(cut.converted, 1);
    EXPECT_EQ(V(100), (Five{0, 4, 0, 0, 9}));
}

TEST_F(LegacyParameterFileTest, OnlyThirtyTwoBlocksAreRead) {
    QStringList lines = LegacyLines(32, {});
    lines << "[32]" << "1" << "1" << "1" << "1" << "1";
    // The line after block 31 is "[32]": not a number, so nothing is selected.
    EXPECT_EQ(LoadLegacyParameters(lines, table).selectEffect, -1);
    lines = LegacyLines(32, {{31, {9, 8, 7, 0, 0}}}, "37");
    const LegacyConversion c = LoadLegacyParameters(lines, table);
    EXPECT_EQ(c.selectEffect, 101);
    EXPECT_EQ(V(101), (Five{9, 8, 7, 0, 0}));
    EXPECT_EQ(c.converted, 24);  // 32 blocks, 8 without a counterpart
}

TEST(LegacyEffectMap, Conversions) {
    struct Row {
        int k;
        Five a;
        int level, effect;
        Five expected;
    };
    const Row rows[] = {
        // Inputs are held first (a3 to 0..100, the others to 0..255), results last.
        {0, {-20, 255, 150, 0, 255}, 3, 100, {0, 100, 0, 100, 100}},
        {4, {0, 255, 30, 140, 50}, 3, 311, {0, 100, 30, 55, 20}},
        {5, {10, 21, 30, 64, 50}, 3, 305, {10, 10, 30, 25, 22}},
        {7, {20, 80, 50, 255, 30}, 3, 309, {8, 31, 50, 0, 12}},
        // 7 / 2.8 is exactly one half: to the even neighbour.
        {8, {7, 0, 0, 0, 0}, 3, 301, {2, 0, 0, 50, 0}},
        {9, {21, 0, 0, 0, 0}, 1, 301, {8, 0, 0, 50, 0}},  // 7.5
        {10, {120, 51, 0, 4, 193}, 1, 500, {20, 23, 100, 100, 25}},
        {11, {0, 0, 0, 255, 0}, 1, 502, {0, 100, 0, 0, 25}},
        {12, {0, 0, 30, 127, 51}, 1, 401, {50, 50, 30, 20, 50}},
        {12, {0, 0, 0, 255, 0}, 1, 401, {100, 50, 0, 0, 50}},
        {12, {0, 0, 0, 0, 0}, 1, 401, {0, 50, 0, 0, 50}},
        {14, {100, 200, 40, 200, 50}, 2, 401, {23, 50, 60, 57, 62}},
        {14, {0, 0, 100, 0, 255}, 2, 401, {0, 0, 100, 0, 41}},
        {14, {128, 127, 50, 107, 0}, 2, 401, {50, 50, 50, 0, 47}},
        {15, {10, 200, 5, 30, 190}, 3, 312, {4, 78, 5, 12, 75}},
        {17, {0, 51, 0, 102, 127}, 1, 501, {20, 40, 100, 1, 0}},
        {17, {0, 0, 0, 0, 255}, 1, 501, {0, 0, 100, 100, 0}},
        {18, {51, 102, 0, 0, 0}, 1, 501, {20, 40, 100, 40, 0}},
        {19, {255, 255, 30, 255, 0}, 2, 402, {1, 100, 60, 60, 100}},
        {19, {0, 51, 10, 255, 0}, 2, 402, {100, 0, 60, 20, 20}},
        {19, {128, 0, 0, 128, 0}, 2, 402, {33, 25, 60, 0, 0}},
        {20, {0, 0, 0, 0, 0}, 2, 306, {30, 0, 0, 0, 0}},
        {20, {255, 9, 9, 9, 9}, 2, 306, {100, 0, 0, 0, 0}},
        {21, {51, 102, 255, 0, 0}, 3, 200, {40, 20, 39, 50, 0}},
        {24, {51, 34, 51, 255, 0}, 3, 102, {20, 10, 20, 100, 0}},
        {26, {36, 90, 70, 0, 0}, 1, 506, {51, 50, 0, 0, 70}},
        {26, {0, 200, 0, 0, 0}, 1, 506, {3, 89, 0, 0, 0}},
        {26, {0, 0, 0, 0, 0}, 1, 506, {3, 0, 0, 0, 0}},
        {27, {7, 51, 0, 255, 0}, 2, 300, {30, 40, 20, 100, 100}},
        {28, {50, 0, 80, 130, 255}, 3, 310, {20, 0, 80, 51, 100}},
        {30, {9, 10, 0, 255, 0}, 3, 302, {5, 5, 1, 0, 0}},
        {30, {255, 0, 41, 0, 255}, 3, 302, {100, 0, 62, 100, 100}},
        {31, {50, 60, 70, 51, 25}, 3, 101, {50, 60, 70, 20, 10}},
    };
    for (const Row& r : rows) {
        const LegacyMapping m = LegacyEffectMap(r.k, r.a);
        EXPECT_EQ(m.level, r.level) << r.k;
        EXPECT_EQ(m.effect, r.effect) << r.k;
        EXPECT_EQ(m.values, r.expected) << "block " << r.k << " a1 " << r.a[0];
    }
    for (int k : {1, 2, 3, 6, 13, 16, 23, 29, 32, -1}) {
        const LegacyMapping m = LegacyEffectMap(k, {50, 50, 50, 50, 50});
        EXPECT_EQ(m.level, 0) << k;
        EXPECT_EQ(m.effect, -1) << k;
    }
}

TEST(LegacyEffectMap, CurvesAndScales) {
    struct Row {
        int v, expected;
    };
    for (const Row& r : {Row{0, 0}, {255, 100}, {51, 20}, {127, 50}, {128, 50}, {1, 0}, {3, 1}})
        EXPECT_EQ(Scale255To100(r.v), r.expected) << r.v;
    // Mid 10 at knee 4: sliders 0..4 give 0, 3, 5, 8, 10 (2.5 and 7.5 round up).
    EXPECT_EQ(LegacyValueByCurve(1, 10, 4), 0);
    EXPECT_EQ(LegacyValueByCurve(2, 10, 4), 1);
    EXPECT_EQ(LegacyValueByCurve(3, 10, 4), 1);
    EXPECT_EQ(LegacyValueByCurve(4, 10, 4), 1);  // 3 and 5 are equally near: the first stays
    EXPECT_EQ(LegacyValueByCurve(9, 10, 4), 3);  // 8 and 10 likewise
    EXPECT_EQ(LegacyValueByCurve(128, 90, 35), 50);
    EXPECT_EQ(LegacyValueByCurve(255, 90, 35), 100);
    EXPECT_EQ(LegacyValueByCurve(0, 90, 35), 0);
}

TEST(LegacyEffectMap, MenuNumbersAndNames) {
    const std::pair<int, int> rows[] = {{1, 0},  {4, 16},  {7, 14},  {8, 3},   {11, 4}, {17, 15}, {21, 30},
                                        {22, 14}, {23, 10}, {30, 29}, {32, 12}, {34, 13}, {35, 14}, {37, 31},
                                        {0, 14},  {38, 14}, {-3, 14}};
    for (auto [menu, block] : rows) EXPECT_EQ(LegacyMenuBlock(menu), block) << menu;
    EXPECT_EQ(LegacyEffectName(3), "Pen & Ink sketch 1");
    EXPECT_EQ(LegacyEffectName(31), "Pencil sketch 6");
    EXPECT_EQ(LegacyEffectName(32), "");
}

} // namespace
} // namespace tq
