/*
 * Checks the table behind the effect names of a script. The rows are held against the effect
 * catalogue, and then both lookups are tried: ScriptEffectId turns a name or number into an effect
 * number, or -1, and ScriptEffectLabel turns a number into the text shown for it.
 */
#include "scripting/script_effect_table.h"

#include "workflow/effect_catalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace tq {
namespace {

// The script's names are the catalogue's file names; every listed effect except the
// ones run by number has its row, in list order.
TEST(ScriptEffectTable, NamesMatchTheCatalogue) {
    const auto table = ScriptEffectTable();
    ASSERT_EQ(table.size(), 51u);
    size_t row = 0;
    for (const EffectCatalogueEntry& e : EffectCatalogue()) {
        if (e.listItem == nullptr || e.number >= 612) continue;
        // Stops the test before table[row] would read past the end.
        ASSERT_LT(row, table.size()) << e.number;
        EXPECT_EQ(table[row].Id, e.number);
        EXPECT_STREQ(table[row].Name, e.fileName) << e.number;
        ++row;
    }
    EXPECT_EQ(row, table.size());
    std::set<QString> keys;
    for (const ScriptEffectRow& r : table) {
        const QString key = QString::fromUtf8(r.Key);
        EXPECT_FALSE(key.contains(QLatin1Char(' '))) << r.Key;
        // Uniqueness is tested in capitals because tokens match in any case; two keys differing
        // only in case would be ambiguous.
        EXPECT_TRUE(keys.insert(key.toUpper()).second) << r.Key;
    }
}

TEST(ScriptEffectTable, TokensNameEffects) {
    struct Case {
        const char* token;
        int id;
    };
    // Outer spaces are ignored, and digits are read as a number, so 0301 finds 301. A number that
    // scripts may not run, such as 614 or 900, gives -1 like an unknown name.
    const Case cases[] = {
        {"301", 301},           {"Watercolor2", 301},      {"watercolor2", 301}, {"Watercolor 2", 301},
        {"WATERCOLOR 2", 301},  {"612", 612},              {"613", 613},         {"614", -1},
        {"999", -1},            {"900", -1},               {"901", -1},          {"-1", -1},
        {"Black & White", 200}, {"blackandwhite", 200},    {" Mosaic ", 500},    {"Vintage / Sepia", 402},
        {"Crosshatch", 103},    {"Crosshatch 2", 104},     {"Nothing", -1},      {"0301", 301},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptEffectId(QString::fromUtf8(c.token)), c.id) << c.token;
}

TEST(ScriptEffectTable, LabelsNameTheRowOrTheNumber) {
    EXPECT_EQ(ScriptEffectLabel(100), QStringLiteral("Pencil Sketch 1"));
    EXPECT_EQ(ScriptEffectLabel(612), QStringLiteral("Effect 612"));
    EXPECT_EQ(ScriptEffectLabel(613), QStringLiteral("Effect 613"));
}

} // namespace
} // namespace tq
