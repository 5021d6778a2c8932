// Tile kinds, the built-in descriptions and the .tqt tile-set file.
#include "effects/stylize/truchet_file.h"
#include "effects/stylize/truchet_kinds.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tq;

namespace {

// Takes bytes straight to the parser, so the row rules can be tested without a file. Refusals that
// depend on the file itself, such as its size, go through LoadTruchetTileSet instead.
std::vector<TruchetTileSet> Parse(const QByteArray& body) { return ParseTruchetTileSet(body); }

// Replaces whatever the file held and writes the bytes unchanged, since text mode is not set. The
// QFile closes when the function returns, so a reader opened afterwards finds the data complete. A
// failed open or a short write gives false.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Ties each name to its number in both directions. The number matters beyond this test because
// tile-set rows store it as their second field: moving Arcs away from 2 would change what saved
// files mean.
TEST(TruchetKinds, NamesOfAllSeventeenKindsAndOutOfRange) {
    const char* expected[] = {"Triangles", "Diagonals", "Arcs",  "Multi-arcs", "Waves", "Petals",
                              "Steps",     "Sawtooth",  "Chevrons", "Hatching", "Weave", "Beads",
                              "Spirals",   "Rings",     "Pinwheel", "Scales",   "Fans"};
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(TruchetKindName(TruchetKind(k)), QLatin1String(expected[k])) << k;
        TruchetKind back = tkTriangle;
        EXPECT_TRUE(TruchetKindFromName(QLatin1String(expected[k]), back));
        EXPECT_EQ(int(back), k);
    }
    EXPECT_EQ(TruchetKindName(TruchetKind(17)), "Truchet");
    EXPECT_EQ(TruchetKindName(TruchetKind(200)), "Truchet");
}

// A failed lookup still writes its output, setting it to tkArc. That is why k is set to tkFan
// before the failing calls. Names and enumerators can differ: "rings" finds tkDiamond, while
// "Diamond" finds nothing.
TEST(TruchetKinds, NameLookupIgnoresAsciiCaseOnlyAndDoesNotTrim) {
    TruchetKind k = tkTriangle;
    EXPECT_TRUE(TruchetKindFromName("rings", k));
    EXPECT_EQ(k, tkDiamond);
    EXPECT_TRUE(TruchetKindFromName("MULTI-ARCS", k));
    EXPECT_EQ(k, tkMultiArc);
    k = tkFan;
    EXPECT_FALSE(TruchetKindFromName(" Arcs", k));
    EXPECT_EQ(k, tkArc);
    k = tkFan;
    EXPECT_FALSE(TruchetKindFromName("Diamond", k));
    EXPECT_EQ(k, tkArc);
    EXPECT_FALSE(TruchetKindFromName("", k));
}

// A built-in description may share its kind with another and differ only in numbers: Discs is
// tkArc with weight 0 and fill 1. Its name then differs from the kind's name.
TEST(TruchetKinds, FifteenBuiltInDescriptions) {
    struct Want {
        const char* name;
        TruchetKind kind;
        int bands;
        float weight, curvature, fill;
    };
    const Want want[] = {
        {"Triangles", tkTriangle, 1, 0, 0.5f, 1},     {"Diagonals", tkDiagonal, 1, 0.12f, 0, 0},
        {"Arcs", tkArc, 1, 0.18f, 0.46f, 0},          {"Multi-arcs", tkMultiArc, 3, 0.07f, 0.46f, 0},
        {"Waves", tkWave, 2, 0.09f, 0.8f, 0},         {"Petals", tkPetal, 1, 0.03f, 0.46f, 0.85f},
        {"Discs", tkArc, 1, 0, 0.46f, 1},             {"Ribbons", tkDiagonal, 3, 0.06f, 0, 0},
        {"Steps", tkStep, 1, 0.14f, 0, 0},            {"Circuits", tkStep, 3, 0.07f, 0, 0},
        {"Sawtooth", tkSaw, 3, 0.08f, 0.6f, 0},       {"Zigzag", tkSaw, 6, 0.06f, 0.85f, 0},
        {"Kites", tkChevron, 1, 0, 0.9f, 1},          {"Hatching", tkHatch, 4, 0.05f, 0, 0},
        {"Pebbles", tkBeads, 3, 0.2f, 0, 1},
    };
    const std::vector<TruchetTileSet> tiles = DefaultTruchetTiles();
    // Must stop the test on a wrong size, because the loop below indexes fifteen entries.
    ASSERT_EQ(tiles.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(tiles[i].Name, QLatin1String(want[i].name));
        EXPECT_EQ(tiles[i].Kind, want[i].kind);
        EXPECT_EQ(tiles[i].Bands, want[i].bands);
        EXPECT_EQ(tiles[i].Weight, want[i].weight);
        EXPECT_EQ(tiles[i].Curvature, want[i].curvature);
        EXPECT_EQ(tiles[i].Fill, want[i].fill);
        EXPECT_EQ(tiles[i].Jitter, 1.0f);
        EXPECT_EQ(tiles[i].Seed, 1);
        EXPECT_EQ(tiles[i].EdgeWeight, 0.0f);
    }
}

// Pins the field order: name, kind, bands, weight, curvature, fill, jitter, seed, edge weight. A
// bar in a name would read as a separator, so "a|b" is written as "a b". An empty name is replaced
// by the kind's name, here Weave for kind 10.
TEST(TruchetFile, WrittenTextHasBomHeaderAndFourDecimalRows) {
    const std::vector<TruchetTileSet> all = DefaultTruchetTiles();
    TruchetTileSet piped = MakeTruchetTile("a|b", tkFan, 2, 0.5f, 0.25f, 0.125f);
    piped.Seed = -7;
    TruchetTileSet unnamed = MakeTruchetTile("", tkWeave, 1, 0, 0, 0);
    const QByteArray text = TruchetTileSetText({all[2], piped, unnamed});
    EXPECT_EQ(text, QByteArray("\xEF\xBB\xBFTintoramique Truchet tile set 1\n"
                               "Arcs|2|1|0.1800|0.4600|0.0000|1.0000|1|0.0000\n"
                               "a b|16|2|0.5000|0.2500|0.1250|1.0000|-7|0.0000\n"
                               "Weave|10|1|0.0000|0.0000|0.0000|1.0000|1|0.0000\n"));
}

TEST(TruchetFile, SaveThenLoadGivesTheBuiltInListBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("set.tqt");
    const std::vector<TruchetTileSet> all = DefaultTruchetTiles();
    ASSERT_TRUE(SaveTruchetTileSet(path, all));
    std::vector<TruchetTileSet> back;
    ASSERT_TRUE(LoadTruchetTileSet(path, back));
    ASSERT_EQ(back.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].Name.toStdString());
        EXPECT_EQ(back[i].Name, all[i].Name);
        EXPECT_EQ(back[i].Kind, all[i].Kind);
        EXPECT_EQ(back[i].Bands, all[i].Bands);
        // Four decimals round a value by at most half of 0.0001, hence the tolerance of 5e-5.
        EXPECT_NEAR(back[i].Weight, all[i].Weight, 5e-5);
        EXPECT_NEAR(back[i].Curvature, all[i].Curvature, 5e-5);
        EXPECT_NEAR(back[i].Fill, all[i].Fill, 5e-5);
        EXPECT_EQ(back[i].Jitter, 1.0f);
        EXPECT_EQ(back[i].Seed, 1);
        EXPECT_EQ(back[i].EdgeWeight, 0.0f);
    }
}

TEST(TruchetFile, EmptyListIsNotSavedAndLeavesTheFileAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.tqt");
    ASSERT_TRUE(WriteFile(path, "old"));
    // The refusal has to come before the file is opened for writing, or the old contents would
    // already be lost.
    EXPECT_FALSE(SaveTruchetTileSet(path, {}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    // The folder "none" does not exist, so a list that is otherwise fine cannot be saved there.
    EXPECT_FALSE(SaveTruchetTileSet(dir.filePath("none/x.tqt"), DefaultTruchetTiles()));
}

// Eight fields are enough; without the ninth the edge weight is 0. An unreadable number takes its
// field's default, so "abc" gives weight 0.1, and the fields after it are still read.
TEST(TruchetFile, RowsWithBadNumbersTakeDefaultsAndClamp) {
    auto t = Parse("Arcs|2|1|abc|0.5|0|1|7");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Name, "Arcs");
    EXPECT_EQ(t[0].Weight, 0.1f);
    EXPECT_EQ(t[0].Curvature, 0.5f);
    EXPECT_EQ(t[0].Fill, 0.0f);
    EXPECT_EQ(t[0].Jitter, 1.0f);
    EXPECT_EQ(t[0].Seed, 7);
    EXPECT_EQ(t[0].EdgeWeight, 0.0f);

    // Readable numbers outside the range are clamped, not replaced by defaults: bands 12 becomes
    // 8, weight 2 becomes 1, curvature -1 becomes 0 and jitter 3 becomes 1. The empty name is
    // filled from kind 5.
    t = Parse("|5|12|2|-1|0.5|3|1|0.25");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Name, "Petals");
    EXPECT_EQ(t[0].Kind, tkPetal);
    EXPECT_EQ(t[0].Bands, 8);
    EXPECT_EQ(t[0].Weight, 1.0f);
    EXPECT_EQ(t[0].Curvature, 0.0f);
    EXPECT_EQ(t[0].Fill, 0.5f);
    EXPECT_EQ(t[0].Jitter, 1.0f);
    EXPECT_EQ(t[0].Seed, 1);
    EXPECT_EQ(t[0].EdgeWeight, 0.25f);

    // Every field unreadable but the kind: the defaults; blanks before the kind are fine.
    t = Parse("N| 3|x|x|x|x|x|x|x|extra");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Kind, tkMultiArc);
    EXPECT_EQ(t[0].Bands, 1);
    EXPECT_EQ(t[0].Weight, 0.1f);
    EXPECT_EQ(t[0].Curvature, 0.46f);
    EXPECT_EQ(t[0].Fill, 0.0f);
    EXPECT_EQ(t[0].Jitter, 1.0f);
    // An unreadable seed gives 0, unlike the built-in tiles, whose seed is 1.
    EXPECT_EQ(t[0].Seed, 0);
    EXPECT_EQ(t[0].EdgeWeight, 0.0f);

    // Numbers that are not finite or have a comma fall back too; a name keeps its blanks.
    t = Parse(" x |1|99999999999|nan|inf|0,5|1e0|-3|1");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Name, " x ");
    // 99999999999 does not fit a 32-bit int, so it counts as unreadable and gives 1; the readable
    // 12 above was clamped to 8.
    EXPECT_EQ(t[0].Bands, 1);
    EXPECT_EQ(t[0].Weight, 0.1f);
    EXPECT_EQ(t[0].Curvature, 0.46f);
    EXPECT_EQ(t[0].Fill, 0.0f);
    EXPECT_EQ(t[0].Jitter, 1.0f);
    EXPECT_EQ(t[0].Seed, -3);
    EXPECT_EQ(t[0].EdgeWeight, 1.0f);
}

// The kind has no default, so a bad one drops the whole row. The good row stands last to show that
// parsing goes on after each rejected line.
TEST(TruchetFile, MalformedRowsAreSkipped) {
    const auto t = Parse("Tintoramique Truchet tile set 1\n"
                         "X|17|1|0.1|0.1|0|1|0\n"      // kind out of range
                         "X|two|1|0.1|0.1|0|1|0\n"     // kind not a number
                         "X|-1|1|0.1|0.1|0|1|0\n"      // negative kind
                         "X|2 |1|0.1|0.1|0|1|0\n"      // blank after the kind
                         "X|2|1|0.1|0.1|0|1\n"         // seven fields
                         "tintoramique truchet TILE set 1\n"
                         "   \t \n"
                         "Good|4|2|0.1|0.2|0.3|0.4|5\n");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Name, "Good");
    EXPECT_EQ(t[0].Kind, tkWave);
}

TEST(TruchetFile, LineEndsByteOrderMarkAndQuotedNames) {
    // The literal is split after the byte order mark because A is a hex digit and would otherwise
    // extend the \xBF escape. Rows end in CR LF, a lone CR or LF. Inside quotes a bar belongs to
    // the name and a doubled quote stands for one.
    const auto t = Parse("\xEF\xBB\xBF" "A|1|1|0|0|0|0|0\r\nB|1|1|0|0|0|0|0\rC|1|1|0|0|0|0|0|\n"
                         "\"q|\"\"x\"\"\"|1|1|0|0|0|0|0\n");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].Name, "A");
    EXPECT_EQ(t[1].Name, "B");
    EXPECT_EQ(t[2].Name, "C");
    EXPECT_EQ(t[2].EdgeWeight, 0.0f);  // the empty ninth field
    EXPECT_EQ(t[3].Name, "q|\"x\"");
}

// A refused load also empties the caller's list, which is why the list is refilled before the
// first two refusals.
TEST(TruchetFile, FilesWithoutRowsTooLargeOrMissingAreRefused) {
    QTemporaryDir dir;
    std::vector<TruchetTileSet> tiles = DefaultTruchetTiles();
    const QString headerOnly = dir.filePath("h.tqt");
    ASSERT_TRUE(WriteFile(headerOnly, "\xEF\xBB\xBFTintoramique Truchet tile set 1\n\n  \n"));
    EXPECT_FALSE(LoadTruchetTileSet(headerOnly, tiles));
    EXPECT_TRUE(tiles.empty());

    tiles = DefaultTruchetTiles();
    EXPECT_FALSE(LoadTruchetTileSet(dir.filePath("missing.tqt"), tiles));
    EXPECT_TRUE(tiles.empty());

    // A valid row followed by padding beyond 1 MB: nothing is loaded.
    QByteArray big = "A|1|1|0|0|0|0|0\n";
    // The row takes 16 bytes, so the file is 16 bytes over 1 MB. Blank padding alone would be
    // skipped as an empty line, which leaves the size as the reason for refusal.
    big += QByteArray(1024 * 1024, ' ');
    const QString large = dir.filePath("large.tqt");
    ASSERT_TRUE(WriteFile(large, big));
    EXPECT_FALSE(LoadTruchetTileSet(large, tiles));
    EXPECT_TRUE(tiles.empty());

    // Without the header line the rows are read all the same.
    const QString noHeader = dir.filePath("n.tqt");
    // The last row also counts without a line end.
    ASSERT_TRUE(WriteFile(noHeader, "A|1|1|0|0|0|0|0"));
    EXPECT_TRUE(LoadTruchetTileSet(noHeader, tiles));
    EXPECT_EQ(tiles.size(), 1u);
}
