/*
 * Checks the effect catalogue against a literal copy, and with it the functions that build on
 * effect numbers: list contents, names, save-name suffixes and panel layout. A number leads to an
 * entry with a list position and an English name; GetEffectName translates that name unless the
 * entry forbids it, and EffectSuffix puts the name and the named slider values into a template.
 * Dictionary, language and settings folder outlive a single test, so the fixture resets the first
 * two around each one, and the test that moves the settings folder resets it itself.
 */
#include "workflow/effect_catalogue.h"

#include "core/settings.h"
#include "core/translation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tq {
namespace {

// An effect without a list item has category 0, index -1 and a null listItem together. The two
// names are separate because they can differ in capitals: 200 is "Black & white" in the list but
// "Black & White" in file names.
struct CatalogueRow {
    int number;
    int category;          // list 1..6, 0 = no list item
    int index;             // -1 = no list item
    const char* listItem;  // nullptr = no list item
    const char* fileName;  // English name in result files
    // False for 501, 612 and 613, whose names stay English even when the dictionary has an entry
    // for them.
    bool translated;
};

// The catalogue, one literal row per effect.
const CatalogueRow kCatalogueRows[] = {
    {100, 1, 0, "Pencil Sketch 1", "Pencil Sketch 1", true},
    {101, 1, 1, "Pencil Sketch 2", "Pencil Sketch 2", true},
    {102, 1, 2, "Pencil Sketch 3", "Pencil Sketch 3", true},
    {103, 1, 3, "Crosshatch", "Crosshatch", true},
    {104, 1, 4, "Crosshatch 2", "Crosshatch 2", true},
    {200, 2, 0, "Black & white", "Black & White", true},
    {201, 2, 1, "Stippling", "Stippling", true},
    {202, 2, 2, "Felt-tip pen", "Felt-tip pen", true},
    {203, 2, 3, "Comic Print", "Comic print", true},
    {204, 2, 4, "Ballpoint pen", "Ballpoint pen", true},
    {300, 3, 0, "Watercolor", "Watercolor", true},
    {301, 3, 1, "Watercolor 2", "Watercolor 2", true},
    {302, 3, 2, "Oil pastel", "Oil Pastel", true},
    {303, 3, 3, "Watercolor splashes", "Watercolor splashes", true},
    {304, 3, 4, "Impasto brushstrokes", "Impasto brushstrokes", true},
    {305, 3, 5, "Brushstrokes 2", "Brushstrokes 2", true},
    {306, 3, 6, "Smooth painting", "Smooth painting", true},
    {307, 3, 7, "Stochastic painting", "Stochastic Painting", true},
    {308, 3, 8, "Gouache Painting", "Gouache Painting", true},
    {309, 3, 9, "Palette knife", "Palette knife", true},
    {310, 3, 10, "Impressionist", "Impressionist", true},
    {311, 3, 11, "Watercolor 3", "Watercolor 3", true},
    {312, 3, 12, "Brushstrokes 3", "Brushstrokes 3", true},
    {400, 4, 0, "Orton filter", "Orton filter", true},
    {401, 4, 1, "Adjustments", "Adjustments", true},
    {402, 4, 2, "Vintage / Sepia", "Vintage / Sepia", true},
    {403, 4, 3, "Retro film", "Retro film", true},
    {404, 4, 4, "LUTs", "LUTs", true},
    {405, 4, 5, "Denoise", "Denoise", true},
    {406, 4, 6, "Palette transfer", "Palette transfer", true},
    {500, 5, 0, "Mosaic", "Mosaic", true},
    {501, 5, 1, "Cartoon", "Cartoon", false},
    {502, 5, 2, "Circles", "Circles", true},
    {503, 5, 3, "Triangles", "Triangles", true},
    {504, 5, 4, "Truchet tiles", "Truchet tiles", true},
    {505, 5, 5, "Vectorize", "Vectorize", true},
    {506, 5, 6, "Line halftone", "Line halftone", true},
    {507, 5, 7, "Abstract", "Abstract", true},
    {508, 5, 8, "Modern art", "Modern art", true},
    {600, 6, 0, "Classic oil", "Classic oil", true},
    {601, 6, 1, "Swirlane", "Swirlane", true},
    {602, 6, 2, "Lumisse", "Lumisse", true},
    {603, 6, 3, "Planaro", "Planaro", true},
    {604, 6, 4, "Pointelle", "Pointelle", true},
    {605, 6, 5, "Umbrelle", "Umbrelle", true},
    {606, 6, 6, "Brisquet", "Brisquet", true},
    {607, 6, 7, "Brumaro", "Brumaro", true},
    {608, 6, 8, "Cloisara", "Cloisara", true},
    {609, 6, 9, "Floutine", "Floutine", true},
    {610, 6, 10, "Quietane", "Quietane", true},
    {611, 6, 11, "Vedutano", "Vedutano", true},
    {612, 0, -1, nullptr, "Sony Watercolor", false},
    {613, 0, -1, nullptr, "Sony Illustration", false},
    {614, 0, -1, nullptr, "Serigraf", true},
    {900, 0, -1, nullptr, "Brushstrokes Frame", true},
    {901, 0, -1, nullptr, "Add a frame", true},
};

// Keeps each case in English with no dictionary, whatever a case switched on.
class EffectCatalogueTest : public testing::Test {
protected:
    void SetUp() override {
        ClearTranslations();
        SetCurrentLanguage("en");
    }
    // Resetting here as well keeps a dictionary built by one of these tests from reaching other
    // fixtures in the same process.
    void TearDown() override {
        ClearTranslations();
        SetCurrentLanguage("en");
    }
    // A language whose dictionary holds `pairs` (English, translation).
    static void UseDictionary(const std::vector<std::pair<const char*, const char*>>& pairs) {
        // The lists are parallel: position n in target translates position n in english, so both
        // must grow in the same step.
        QStringList english, target;
        for (const auto& [e, t] : pairs) {
            english << QString::fromUtf8(e);
            target << QString::fromUtf8(t);
        }
        SetCurrentLanguage("xx");
        BuildTranslations(english, target);
    }
};

TEST_F(EffectCatalogueTest, EveryEffectHasItsPlaceAndNames) {
    const auto catalogue = EffectCatalogue();
    // Equal sizes, together with a successful lookup of each row's distinct number below, catch an
    // effect added to the catalogue without a row here.
    ASSERT_EQ(catalogue.size(), std::size(kCatalogueRows));
    for (size_t n = 0; n < std::size(kCatalogueRows); ++n) {
        const CatalogueRow& row = kCatalogueRows[n];
        SCOPED_TRACE(row.number);
        const EffectCatalogueEntry* e = FindEffectEntry(row.number);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->category, row.category);
        EXPECT_EQ(e->index, row.index);
        EXPECT_EQ(QString::fromLatin1(e->listItem), QString::fromLatin1(row.listItem));
        // fromLatin1 turns a null pointer into a null QString, which compares equal to an empty
        // one. This check tells a missing list item from an empty one.
        EXPECT_EQ(e->listItem == nullptr, row.listItem == nullptr);
        EXPECT_EQ(e->translated, row.translated);
        // GetEffectName gives the file name form, not the list item: for 302 "Oil Pastel", not
        // "Oil pastel".
        EXPECT_EQ(GetEffectName(row.number), QString::fromLatin1(row.fileName));
    }
}

TEST_F(EffectCatalogueTest, NumbersOutsideTheCatalogueAreUnknown) {
    // Covers edges of the used ranges as well as numbers deep in the gaps: 99 and 105 enclose
    // 100..104, 615 (written 612 + 3) follows 614, and 899 and 902 enclose 900 and 901.
    for (int effect : {-1, 0, 99, 105, 209, 313, 407, 509, 612 + 3, 750, 899, 902, 1000, 1103}) {
        EXPECT_EQ(FindEffectEntry(effect), nullptr) << effect;
        EXPECT_EQ(GetEffectName(effect), "Unknown Effect") << effect;
    }
}

TEST_F(EffectCatalogueTest, ListsHoldTheirItemsInOrder) {
    // The order here is the order of the entries' indexes, so "Comic Print" at position 3 matches
    // index 3 of effect 203. Adding or moving a list item means changing both this table and
    // kCatalogueRows.
    const QStringList lists[6] = {
        {"Pencil Sketch 1", "Pencil Sketch 2", "Pencil Sketch 3", "Crosshatch", "Crosshatch 2"},
        {"Black & white", "Stippling", "Felt-tip pen", "Comic Print", "Ballpoint pen"},
        {"Watercolor", "Watercolor 2", "Oil pastel", "Watercolor splashes", "Impasto brushstrokes",
         "Brushstrokes 2", "Smooth painting", "Stochastic painting", "Gouache Painting", "Palette knife",
         "Impressionist", "Watercolor 3", "Brushstrokes 3"},
        {"Orton filter", "Adjustments", "Vintage / Sepia", "Retro film", "LUTs", "Denoise", "Palette transfer"},
        {"Mosaic", "Cartoon", "Circles", "Triangles", "Truchet tiles", "Vectorize", "Line halftone", "Abstract",
         "Modern art"},
        {"Classic oil", "Swirlane", "Lumisse", "Planaro", "Pointelle", "Umbrelle", "Brisquet", "Brumaro",
         "Cloisara", "Floutine", "Quietane", "Vedutano"},
    };
    // The leading spaces and the doubled ampersand are part of the expected text. In Qt button and
    // label text "&&" shows as one ampersand, while a single one would mark a shortcut key.
    const char* captions[6] = {"      Sketch && Drawing", "      Pen && Ink", "      Painting",
                               "      Photo lab",         "      Stylize",    "      Classic Painters"};
    // Categories count from 1 and the arrays from 0, hence c - 1. The count has its own function,
    // so it is compared with the list size to keep the two in step.
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(EffectListItems(c), lists[c - 1]) << c;
        EXPECT_EQ(EffectListItemCount(c), lists[c - 1].size()) << c;
        EXPECT_EQ(EffectCategoryCaption(c), captions[c - 1]) << c;
    }
    // Both sides of 1..6 are tried. 0 matters in particular, as it is the category stored for
    // effects without a list item.
    for (int c : {-1, 0, 7, 9}) {
        EXPECT_TRUE(EffectListItems(c).isEmpty()) << c;
        EXPECT_EQ(EffectListItemCount(c), 0) << c;
        EXPECT_EQ(EffectCategoryCaption(c), "") << c;
    }
}

TEST_F(EffectCatalogueTest, SelectingByNumberNeedsAListItem) {
    struct Case {
        int effect;
        bool ok;
        int category, index;
    };
    // Being in the catalogue is not enough: 612, 614 and 900 have entries but no list item, and
    // fail just like the unknown 105 and 750.
    const Case cases[] = {
        {100, true, 1, 0},  {104, true, 1, 4},   {105, false, 0, -1}, {312, true, 3, 12}, {313, false, 0, -1},
        {406, true, 4, 6},  {508, true, 5, 8},   {611, true, 6, 11},  {612, false, 0, -1}, {614, false, 0, -1},
        {750, false, 0, -1}, {900, false, 0, -1}, {0, false, 0, -1},  {-1, false, 0, -1}, {-100, false, 0, -1},
    };
    for (const Case& c : cases) {
        // No row expects 42, so a failed lookup passes only if it writes 0 and -1 itself instead
        // of leaving the arguments alone.
        int category = 42, index = 42;
        EXPECT_EQ(EffectListPosition(c.effect, category, index), c.ok) << c.effect;
        EXPECT_EQ(category, c.category) << c.effect;
        EXPECT_EQ(index, c.index) << c.effect;
    }
}

TEST_F(EffectCatalogueTest, NamesAreTranslatedExceptTheFixedOnes) {
    // The names of 501, 612 and 613 have entries here although they must come out in English.
    // Without the entries the test could not tell a fixed name from one the dictionary lacks.
    UseDictionary({{"Pencil Sketch 1", "Crayon 1"},
                   {"Crosshatch", "Hachures"},
                   {"Crosshatch 2", "Hachures deux"},
                   {"Cartoon", "Dessin anime"},
                   {"Sony Watercolor", "Aquarelle Sony"},
                   {"Sony Illustration", "Illustration Sony"},
                   {"Serigraf", "Serigraphie"},
                   {"Vintage / Sepia", "Ancien / Sepia"},
                   {"Add a frame", "Ajouter un cadre"},
                   {"Unknown Effect", "Effet inconnu"}});
    struct Case {
        int effect;
        const char* name;
    };
    // For 104 the translation of "Crosshatch" is followed by the 2, giving "Hachures 2", and the
    // entry "Hachures deux" is passed over. The text for unknown numbers goes through the
    // dictionary too.
    const Case cases[] = {
        {100, "Crayon 1"},        {103, "Hachures"},          {104, "Hachures 2"},
        {501, "Cartoon"},         {612, "Sony Watercolor"},   {613, "Sony Illustration"},
        {614, "Serigraphie"},     {402, "Ancien / Sepia"},    {901, "Ajouter un cadre"},
        {201, "Stippling"},  // not in the dictionary
        {750, "Effet inconnu"},   {-1, "Effet inconnu"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetEffectName(c.effect), QString::fromLatin1(c.name)) << c.effect;
}

TEST_F(EffectCatalogueTest, SuffixExpandsTheSettingWithNameAndNamedValues) {
    struct Case {
        const char* setting;
        int effect;
        std::vector<int> values;
        const char* suffix;
    };
    // Cleaning the setting first turns "{eff/ect}" into a working placeholder. Values are picked
    // by named slot: 306 has two, so five values give "35, 7". An empty end result is replaced:
    // "{effect}{parameters}" with -1 expands to nothing and gives "_TQ", while a literal "_x" in
    // front is enough to keep "_x".
    const Case cases[] = {
        {"_TQ", 103, {50, 50, 50, 50, 50}, "_TQ"},
        {"_{effect}", 103, {50, 50, 50, 50, 50}, "_Crosshatch"},
        {"_{parameters}", 103, {1, 2, 3, 4, 5}, "_1, 2, 3, 4, 5"},
        // Slots 4 and 5 of 200 have no slider.
        {"{parameters}", 200, {50, 50, 0, 9, 9}, "50, 50, 0"},
        {"_{effect}_{parameters}", 306, {35, 7, 8, 9, 10}, "_Smooth painting_35, 7"},
        // Only the values given, at most five.
        {"_{parameters}", 103, {75, 50}, "_75, 50"},
        {"_{parameters}", 103, {}, "_"},
        {"_{parameters}", 103, {1, 2, 3, 4, 5, 6, 7}, "_1, 2, 3, 4, 5"},
        {"_{parameters}", 103, {-3, 100, 0, 1, 2}, "_-3, 100, 0, 1, 2"},
        // Placeholders in any case, every occurrence.
        {"_{EFFECT}-{Parameters}-{effect}", 201, {1, 2, 3, 4, 5}, "_Stippling-1, 2, 3-Stippling"},
        // The name is made safe with the rest: the slash goes.
        {"_{effect}", 402, {0, 70, 50, 50, 25}, "_Vintage  Sepia"},
        {"_{effect}", 200, {50, 50, 0, 0, 0}, "_Black & White"},
        // Effects with a place in the table but no sliders: name, no values.
        {"_{effect}_{parameters}", 900, {1, 2, 3, 4, 5}, "_Brushstrokes Frame_"},
        {"_{effect}_{parameters}", 715, {1, 2, 3, 4, 5}, "_Unknown Effect_"},
        {"_x{effect}{parameters}", 750, {1, 2, 3, 4, 5}, "_x"},
        // No place in the table: empty name and values.
        {"_x{effect}{parameters}", -1, {1, 2, 3, 4, 5}, "_x"},
        {"_x{effect}{parameters}", 1000, {1, 2, 3, 4, 5}, "_x"},
        {"_x{effect}{parameters}", 120, {1, 2, 3, 4, 5}, "_x"},
        {"{effect}{parameters}", -1, {1, 2, 3, 4, 5}, "_TQ"},
        // The setting is taken as the program loads it: made safe before expansion.
        {"", 103, {}, "_TQ"},
        {"{eff/ect}", 103, {}, "Crosshatch"},
        {"_a:b", 103, {}, "_ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.effect);
        EXPECT_EQ(EffectSuffix(c.effect, c.values, QString::fromLatin1(c.setting)), QString::fromLatin1(c.suffix));
    }
}

TEST_F(EffectCatalogueTest, SuffixUsesTheTranslatedName) {
    // "Crosshatch 2" has no entry here, so "_Hachures 2" can only come from the entry for the name
    // without its number.
    UseDictionary({{"Crosshatch", "Hachures"}, {"Cartoon", "Dessin anime"}});
    const std::array<int, 5> p{50, 50, 50, 50, 50};
    EXPECT_EQ(EffectSuffix(103, p, "_{effect}"), "_Hachures");
    EXPECT_EQ(EffectSuffix(104, p, "_{effect}"), "_Hachures 2");
    EXPECT_EQ(EffectSuffix(501, p, "_{effect}"), "_Cartoon");
}

TEST_F(EffectCatalogueTest, SuffixFollowsTheGivenTableNames) {
    ParameterTable t = FactoryParameterTable();
    // A blank name takes the slot out of {parameters}: the 2 is dropped along with its separator,
    // leaving "1, 3, 4, 5".
    t.Find(103)->Name2 = "";
    // With the factory names 715 prints no values. Naming its fifth slot alone brings out the
    // fifth value, with nothing standing in for the four before it.
    t.Find(715)->Name5 = "extra";
    const std::array<int, 5> p{1, 2, 3, 4, 5};
    EXPECT_EQ(EffectSuffix(103, p, "{parameters}", t), "1, 3, 4, 5");
    EXPECT_EQ(EffectSuffix(715, p, "{parameters}", t), "5");
}

TEST_F(EffectCatalogueTest, SuffixReadsTheStoredSetting) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    SetSettingsBaseFolderForTesting(temp.path());
    const std::array<int, 5> p{75, 50, 35, 25, 20};
    EXPECT_EQ(SuffixSetting(), "_TQ");
    EXPECT_EQ(EffectSuffix(103, p), "_TQ");
    SetSetting("suffix", "_{effect}_{parameters}");
    EXPECT_EQ(SuffixSetting(), "_{effect}_{parameters}");
    EXPECT_EQ(EffectSuffix(103, p), "_Crosshatch_75, 50, 35, 25, 20");
    // Has to come before temp goes out of scope and deletes the folder. The checks after the
    // redirect are EXPECTs, which do not leave the test, so this line is reached even when one of
    // them fails.
    SetSettingsBaseFolderForTesting(QString());
}

TEST_F(EffectCatalogueTest, PanelFactsFollowTheEffect) {
    struct Case {
        int effect;
        // No row sets more than one of these, and whichever is set makes the panel 34 taller and
        // moves the button by the same amount: 435 + 34 = 469 and 364 + 34 = 398.
        bool contour, pathsOnly, vectorStrokes;
        int height, buttonY;
        // These do not affect the height: 302 offers brushes in a panel of 435. Each is answered
        // by its own function, not by EffectPanelLayout.
        bool brushes, lut, tiles, palette, erase;
    };
    // The unknown numbers 105 and -1 get the plain layout with everything off, the same as 600, so
    // PanelLayoutFor has to accept a number that has no catalogue entry.
    const Case cases[] = {
        {100, false, false, false, 435, 364, false, false, false, false, true},
        {104, false, false, false, 435, 364, false, false, false, false, true},
        {200, false, false, false, 435, 364, false, false, false, false, true},
        {204, false, false, false, 435, 364, false, false, false, false, true},
        {300, false, false, false, 435, 364, false, false, false, false, true},
        {302, false, false, false, 435, 364, true, false, false, false, true},
        {303, false, false, false, 435, 364, true, false, false, false, true},
        {304, false, false, false, 435, 364, true, false, false, false, true},
        {305, false, false, false, 435, 364, false, false, false, false, true},
        {306, false, false, false, 435, 364, false, false, false, false, false},
        {307, false, false, false, 435, 364, false, false, false, false, true},
        {308, false, false, false, 435, 364, false, false, false, false, true},
        {309, false, false, true, 469, 398, true, false, false, false, false},
        {310, false, false, false, 435, 364, false, false, false, false, false},
        {312, false, false, false, 435, 364, true, false, false, false, false},
        {404, false, false, false, 435, 364, false, true, false, false, false},
        {406, false, false, false, 435, 364, false, false, false, true, false},
        {500, true, false, false, 469, 398, false, false, false, false, true},
        {501, false, false, false, 435, 364, false, false, false, false, true},
        {502, true, false, false, 469, 398, false, false, false, false, true},
        {503, true, false, false, 469, 398, false, false, false, false, true},
        {504, false, false, false, 435, 364, false, false, true, false, false},
        {505, false, true, false, 469, 398, false, false, false, false, false},
        {506, false, false, true, 469, 398, false, false, false, false, false},
        {507, false, false, true, 469, 398, false, false, false, false, false},
        {508, false, false, false, 435, 364, false, false, false, false, false},
        {600, false, false, false, 435, 364, false, false, false, false, false},
        {105, false, false, false, 435, 364, false, false, false, false, false},
        {-1, false, false, false, 435, 364, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        const EffectPanelLayout l = PanelLayoutFor(c.effect);
        EXPECT_EQ(l.contourSwitch, c.contour);
        EXPECT_EQ(l.pathsOnlySwitch, c.pathsOnly);
        EXPECT_EQ(l.vectorStrokesSwitch, c.vectorStrokes);
        EXPECT_EQ(l.panelHeight, c.height);
        EXPECT_EQ(l.applyButtonY, c.buttonY);
        EXPECT_EQ(EffectShowsCustomBrushes(c.effect), c.brushes);
        EXPECT_EQ(EffectShowsLUTChoice(c.effect), c.lut);
        EXPECT_EQ(EffectShowsTileSetChoice(c.effect), c.tiles);
        EXPECT_EQ(EffectShowsPaletteReference(c.effect), c.palette);
        EXPECT_EQ(EffectAllowsEraseBackground(c.effect), c.erase);
    }
}

} // namespace
} // namespace tq
