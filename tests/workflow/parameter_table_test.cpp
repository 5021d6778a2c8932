/*
 * Checks a table that keeps, for each effect number, five slider slots with a name and an integer
 * value. A literal copy of the factory records is the reference, and ExpectRecord compares it
 * field by field with an initialised table and with the free factory functions. The reset tests
 * start from Initialized(), edit records through the pointers Find returns, then check which
 * fields an initialise or reset call puts back and which it leaves. The remaining tests cover the
 * slot accessors, the mapping from effect number to place, and the rounding of slider positions.
 */
#include "workflow/parameter_table.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace tq {
namespace {

struct SlotRow {
    const char* name;  // "" = no slider
    int value;
};
struct FactoryRow {
    int effect;
    // Position decides the slot: cells[0] is compared with Name1 and Value1, cells[4] with Name5
    // and Value5. Reordering the cells of a row therefore changes what is expected.
    SlotRow cells[5];
};

// The factory defaults, one literal row per effect (the classic painters written out).
const FactoryRow kFactoryDefaults[] = {
    {100, {{"edge threshold", 20}, {"edge darkness", 50}, {"brightness", 65}, {"contrast", 5}, {"color intensity", 80}}},
    {101, {{"min stroke size", 10}, {"max stroke size", 40}, {"number of strokes", 30}, {"color intensity", 0}, {"quality", 30}}},
    {102, {{"iterations", 20}, {"stroke length", 80}, {"blending", 30}, {"contrast", 25}, {"color intensity", 0}}},
    {103, {{"density", 75}, {"contours", 50}, {"contrast", 35}, {"stroke length", 25}, {"line weight", 20}}},
    {104, {{"color intensity", 60}, {"line strength", 50}, {"shading", 60}, {"hatch spacing", 40}, {"roughness", 45}}},
    {200, {{"level of details", 50}, {"lighten/darken", 50}, {"simplification", 0}, {"", 0}, {"", 0}}},
    {201, {{"darkening", 50}, {"dot size", 0}, {"color", 0}, {"", 0}, {"", 0}}},
    {202, {{"stroke density", 65}, {"stroke opacity", 70}, {"stroke length", 30}, {"stroke width", 5}, {"edge intensity", 40}}},
    {203, {{"dot spacing", 10}, {"min dot size", 0}, {"max dot size", 100}, {"color intensity", 50}, {"contours", 60}}},
    {204, {{"line thickness", 40}, {"edge intensity", 80}, {"darkening", 60}, {"density", 50}, {"precision", 60}}},
    {300, {{"iterations", 30}, {"brush complexity", 40}, {"brush size", 40}, {"opacity", 100}, {"edge intensity", 20}}},
    {301, {{"density", 90}, {"region threshold", 20}, {"brightness", 60}, {"edge intensity", 20}, {"saturation", 55}}},
    {302, {{"min brush size", 10}, {"max brush size", 70}, {"iterations", 30}, {"quality", 30}, {"opacity", 100}}},
    {303, {{"min brush size", 10}, {"max brush size", 70}, {"iterations", 50}, {"quality", 50}, {"opacity", 80}}},
    {304, {{"min brush size", 10}, {"max brush size", 50}, {"iterations", 50}, {"quality", 50}, {"opacity", 100}}},
    {305, {{"brush size", 50}, {"iterations", 30}, {"abstraction", 25}, {"saturation", 60}, {"opacity", 70}}},
    {306, {{"max brush size", 35}, {"iterations", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {307, {{"min brush size", 10}, {"max brush size", 50}, {"iterations", 20}, {"precision", 50}, {"opacity", 90}}},
    {308, {{"iterations", 70}, {"brush size", 25}, {"precision", 25}, {"strength", 50}, {"contours", 30}}},
    {309, {{"min brush size", 8}, {"max brush size", 31}, {"iterations", 25}, {"opacity", 100}, {"precision", 12}}},
    {310, {{"min brush size", 20}, {"iterations", 20}, {"abstraction", 50}, {"strength", 51}, {"saturation", 51}}},
    {311, {{"blending", 35}, {"edge intensity", 43}, {"iterations", 25}, {"brightness", 55}, {"paper texture", 20}}},
    {312, {{"min brush size", 4}, {"max brush size", 78}, {"iterations", 50}, {"edge intensity", 12}, {"precision", 75}}},
    {400, {{"glow radius", 40}, {"exposure", 25}, {"strength of effect", 50}, {"vibrance", 50}, {"darken/lighten", 40}}},
    {401, {{"luminosity", 52}, {"contrast", 52}, {"vibrance", 55}, {"structure", 15}, {"blur/sharpen", 52}}},
    {402, {{"color intensity", 0}, {"strength of effect", 70}, {"vignette", 50}, {"grain", 50}, {"blur", 25}}},
    {403, {{"saturation", 30}, {"warmth", 35}, {"contrast", 60}, {"grain", 20}, {"vignette", 25}}},
    {404, {{"intensity", 100}, {"luminosity", 50}, {"contrast", 50}, {"blur/sharpen", 50}, {"saturation", 50}}},
    {405, {{"despeckle", 20}, {"noise reduction", 40}, {"detail preservation", 60}, {"color noise", 50}, {"unblur", 25}}},
    {406, {{"intensity", 100}, {"number of colors", 50}, {"color distribution", 50}, {"light and shadow", 50}, {"saturation", 50}}},
    {500, {{"iterations", 20}, {"min dot size", 20}, {"max dot size", 80}, {"color tolerance", 35}, {"quality", 25}}},
    {501, {{"smoothing", 30}, {"edge detail", 55}, {"edge darkness", 85}, {"color intensity", 40}, {"edge thickness", 20}}},
    {502, {{"iterations", 20}, {"min disc size", 30}, {"max disc size", 80}, {"color tolerance", 35}, {"quality", 25}}},
    {503, {{"iterations", 10}, {"min triangle size", 30}, {"max triangle size", 50}, {"color tolerance", 35}, {"quality", 25}}},
    {504, {{"tile size", 10}, {"line thickness", 50}, {"color from image", 70}, {"contrast", 50}, {"strength of effect", 100}}},
    {505, {{"number of colors", 30}, {"smoothing", 15}, {"minimum detail size", 50}, {"contour simplification", 35}, {"curvature", 35}}},
    {506, {{"line spacing", 19}, {"angle", 75}, {"flow", 30}, {"waves", 0}, {"color", 100}}},
    {507, {{"abstraction", 50}, {"minimum detail size", 50}, {"contour simplification", 50}, {"diversity", 50}, {"number of cuts", 50}}},
    {508, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {600, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {601, {{"brush size", 40}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {602, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {603, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {604, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {605, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {606, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {607, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {608, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {609, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {610, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {611, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    {612, {{"brush size", 50}, {"simplification", 50}, {"stroke length", 50}, {"edge intensity", 50}, {"saturation", 50}}},
    {613, {{"brush size", 50}, {"simplification", 50}, {"line thickness", 50}, {"line strength", 50}, {"saturation", 50}}},
    {614, {{"simplification", 50}, {"level of details", 50}, {"darkening", 50}, {"color", 0}, {"canvas texture", 50}}},
};

// Reads the ten named fields directly instead of going through Name(k) and Value(k), so the
// factory check does not depend on the slot mapping that SlotsMapToTheirFields tests.
void ExpectRecord(const Parameters& r, const FactoryRow& row) {
    // The messages below give only the slot, so the trace adds the effect number to each failure.
    SCOPED_TRACE(row.effect);
    const QString names[5] = {r.Name1, r.Name2, r.Name3, r.Name4, r.Name5};
    const int values[5] = {r.Value1, r.Value2, r.Value3, r.Value4, r.Value5};
    for (int k = 0; k < 5; ++k) {
        // EXPECT rather than ASSERT lets one run report all five slots of a wrong record.
        EXPECT_EQ(names[k], QString::fromLatin1(row.cells[k].name)) << "slot " << k + 1;
        EXPECT_EQ(values[k], row.cells[k].value) << "slot " << k + 1;
    }
}

// Returns the table by value, so each caller owns its copy and its edits cannot reach another
// test.
ParameterTable Initialized() {
    ParameterTable t;
    t.InitializeParameters();
    return t;
}

TEST(ParameterTable, InitializeParametersWritesEveryFactoryRecord) {
    const ParameterTable t = Initialized();
    // Collects the effects checked in the first loop; the second loop uses it to find the places
    // that must have stayed empty.
    std::set<int> listed;
    for (const FactoryRow& row : kFactoryDefaults) {
        listed.insert(row.effect);
        const Parameters* r = t.Find(row.effect);
        // Must be an ASSERT: the next line dereferences r, and a null pointer has to end the test
        // first.
        ASSERT_NE(r, nullptr) << row.effect;
        ExpectRecord(*r, row);
        // The same row must also come from the free function and from the shared factory table, so
        // the three sources cannot drift apart unnoticed.
        ExpectRecord(FactoryParameters(row.effect), row);
        ExpectRecord(*FactoryParameterTable().Find(row.effect), row);
    }
    // Every other place (categories 0, 7-9, unused indices, the frame operations 900
    // and 901) keeps empty names and zero values.
    for (int c = 0; c < 10; ++c)
        for (int i = 0; i < 20; ++i) {
            // An effect number is category * 100 + index: c = 6, i = 11 is 611, already compared
            // and skipped, while c = 6, i = 15 is 615, which has no row and must equal a default
            // record.
            if (listed.count(c * 100 + i)) continue;
            EXPECT_EQ(t.Params[c][i], Parameters{}) << c * 100 + i;
        }
}

TEST(ParameterTable, SlidersFollowTheNames) {
    const ParameterTable t = Initialized();
    struct Case {
        int effect;
        bool sliders[5];
    };
    // A slider depends on the name and not on the value: effect 201 has the value 0 in slots 2 and
    // 3 and still has both sliders, while its unnamed slots 4 and 5 have none.
    const Case cases[] = {
        {306, {true, true, false, false, false}}, {200, {true, true, true, false, false}},
        {201, {true, true, true, false, false}},  {100, {true, true, true, true, true}},
        {900, {false, false, false, false, false}}, {901, {false, false, false, false, false}},
    };
    // Slots count from 1 but the expected array from 0, hence k - 1.
    for (const Case& c : cases)
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(t.Find(c.effect)->HasSlider(k), c.sliders[k - 1]) << c.effect << "/" << k;
}

TEST(ParameterTable, SlotsMapToTheirFields) {
    // Five different values, so that two swapped slots cannot cancel out in the checks below.
    Parameters r;
    r.SetValue(1, 11);
    r.SetValue(2, 22);
    r.SetValue(3, 33);
    r.SetValue(4, 44);
    r.SetValue(5, 55);
    r.SetValue(0, 99);  // no slot 0 or 6: nothing is written
    r.SetValue(6, 99);
    EXPECT_EQ(r.Value1, 11);
    EXPECT_EQ(r.Value2, 22);
    EXPECT_EQ(r.Value3, 33);
    EXPECT_EQ(r.Value4, 44);
    EXPECT_EQ(r.Value5, 55);
    EXPECT_EQ(r.Values(), (std::array<int, 5>{11, 22, 33, 44, 55}));
    r.Name1 = "a";
    r.Name2 = "b";
    r.Name3 = "c";
    r.Name4 = "d";
    r.Name5 = "e";
    // Indexed by slot number, with an extra entry at each end: slots 0 and 6 do not exist and must
    // read as an empty name.
    const char* names[] = {"", "a", "b", "c", "d", "e", ""};
    for (int k = 0; k <= 6; ++k) {
        EXPECT_EQ(r.Name(k), QString::fromLatin1(names[k])) << k;
        // Slots 0 and 6 must answer false here, so callers may ask about a slot that does not
        // exist.
        EXPECT_EQ(r.HasSlider(k), k >= 1 && k <= 5) << k;
    }
    // Same layout as the names: reading a slot outside 1..5 gives 0, and the 99 written to slots 0
    // and 6 must not show up.
    const int values[] = {0, 11, 22, 33, 44, 55, 0};
    for (int k = 0; k <= 6; ++k) EXPECT_EQ(r.Value(k), values[k]) << k;
}

TEST(ParameterTable, PlacesFollowCategoryAndIndex) {
    ParameterTable t;
    struct Case {
        int effect;
        int c, i;  // -1: no place
    };
    // The last two digits must be below 20 and the category within 0..9. 919 is the last place,
    // [9][19]; 20 and 999 fail on the index (20 and 99), 1000 on the category (10). -100 would
    // divide evenly into category -1, index 0, so negative numbers need refusing as well.
    const Case cases[] = {{0, 0, 0},     {19, 0, 19},  {20, -1, -1}, {103, 1, 3},   {611, 6, 11},
                          {999, -1, -1}, {919, 9, 19}, {-1, -1, -1}, {1000, -1, -1}, {-100, -1, -1}};
    for (const Case& c : cases) {
        // HoldsEffect has to agree with Find: it is true exactly for the cases where Find returns
        // a record.
        EXPECT_EQ(ParameterTable::HoldsEffect(c.effect), c.c >= 0) << c.effect;
        Parameters* r = t.Find(c.effect);
        if (c.c < 0) {
            EXPECT_EQ(r, nullptr) << c.effect;
            // std::as_const repeats the lookup on a const table, which must refuse the same
            // numbers.
            EXPECT_EQ(std::as_const(t).Find(c.effect), nullptr) << c.effect;
        } else {
            // Compares addresses, not contents: Find hands out the record inside the table, so a
            // write through the pointer changes the table itself. The reset tests rely on this.
            EXPECT_EQ(r, &t.Params[c.c][c.i]) << c.effect;
            EXPECT_EQ(std::as_const(t).Find(c.effect), &t.Params[c.c][c.i]) << c.effect;
        }
    }
}

TEST(ParameterTable, InitializingAgainRestoresOnlyTheListedEffects) {
    ParameterTable t = Initialized();
    // 601 is a telling choice: its factory brush size is 40 where the neighbouring 600 and 602
    // have 30, so a record restored from the wrong row would show.
    t.Find(601)->Value1 = 7;
    t.Find(601)->Name2 = "changed";
    t.Find(900)->Value3 = 12;          // a frame operation: not a factory record
    t.Find(715)->Name1 = "kept";       // a place without an effect
    t.InitializeParameters();
    EXPECT_EQ(t.Find(601)->Value1, 40);
    EXPECT_EQ(t.Find(601)->Name2, "level of details");
    EXPECT_EQ(t.Find(900)->Value3, 12);
    EXPECT_EQ(t.Find(715)->Name1, "kept");
}

TEST(ParameterTable, ResetEffectRestoresOneRecord) {
    ParameterTable t = Initialized();
    // Both neighbours are spoilt in the same way; only 601 is reset later, so 600 must still hold
    // five ones.
    for (int effect : {600, 601}) {
        Parameters& r = *t.Find(effect);
        r.Value1 = r.Value2 = r.Value3 = r.Value4 = r.Value5 = 1;
    }
    // Clearing a name takes the slider away as well, so the reset has to bring back names and not
    // just values.
    t.Find(601)->Name4 = "";
    t.Find(900)->Value1 = 5;
    // The result tells whether the number has a place, not whether anything changed: 900 below
    // also gives true although its record is kept.
    ASSERT_TRUE(t.ResetEffect(601));
    EXPECT_EQ(t.Find(601)->Values(), (std::array<int, 5>{40, 60, 50, 50, 50}));
    EXPECT_EQ(t.Find(601)->Name4, "relief");  // names come back too
    EXPECT_EQ(t.Find(600)->Values(), (std::array<int, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(t.Find(900)->Value1, 5);

    // An effect without factory sliders keeps its record; numbers without a place
    // change nothing.
    ASSERT_TRUE(t.ResetEffect(900));
    EXPECT_EQ(t.Find(900)->Value1, 5);
    // A full copy, so the comparison after the refused calls covers every record and not just the
    // ones named in them.
    const ParameterTable before = t;
    // Each number misses a place for its own reason: -1 is negative, 120 has index 20, and 1000
    // has category 10.
    for (int effect : {-1, 120, 1000}) EXPECT_FALSE(t.ResetEffect(effect)) << effect;
    EXPECT_EQ(t, before);
}

TEST(ParameterTable, ResetSliderRestoresOneValue) {
    ParameterTable t = Initialized();
    Parameters& r = *t.Find(200);
    // 99 differs from all the factory values of effect 200 (50, 50, 0, 0, 0), so a restored slot
    // stands out from an untouched one.
    r.Value1 = r.Value2 = r.Value3 = r.Value4 = r.Value5 = 99;
    r.Name3 = "";  // only the value is reset
    // The factory value of slot 3 is 0, so a correct reset turns 99 into 0 and leaves the other
    // four at 99.
    ASSERT_TRUE(t.ResetSlider(200, 3));
    EXPECT_EQ(r.Values(), (std::array<int, 5>{99, 99, 0, 99, 99}));
    EXPECT_EQ(r.Name3, "");
    // A second reset adds to the first: slot 1 returns to 50 while slot 3 keeps its 0.
    ASSERT_TRUE(t.ResetSlider(200, 1));
    EXPECT_EQ(r.Values(), (std::array<int, 5>{50, 99, 0, 99, 99}));

    const ParameterTable before = t;
    // The first two calls name a valid effect with a slot outside 1..5, the next two a valid slot
    // with an effect that has no place. Either error alone must give false and change nothing.
    EXPECT_FALSE(t.ResetSlider(200, 0));
    EXPECT_FALSE(t.ResetSlider(200, 6));
    EXPECT_FALSE(t.ResetSlider(-5, 1));
    EXPECT_FALSE(t.ResetSlider(1000, 1));
    EXPECT_EQ(t, before);
}

TEST(ParameterTable, FactoryRecordOfAnEffectWithoutSlidersIsEmpty) {
    // Covers numbers without a place (-1, 1000) and places without factory sliders (0, 105, 750,
    // 900, 901); both kinds give a default record, so the result alone does not tell them apart.
    for (int effect : {-1, 0, 105, 750, 900, 901, 1000}) EXPECT_EQ(FactoryParameters(effect), Parameters{}) << effect;
}

TEST(ParameterTable, SliderPositionsRoundHalfToEven) {
    struct Case {
        double position;
        int value;
    };
    // Exact halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and 49.5 and 50.5 both
    // give 50. These halves are exact in a double, so they are true ties; 2.4999 and 2.5001 show
    // that anything off the half goes to the nearest integer.
    const Case cases[] = {{0, 0},    {0.5, 0},   {1.5, 2},     {2.5, 2},  {3.5, 4},    {49.5, 50},
                          {50.5, 50}, {99.5, 100}, {2.4999, 2}, {2.5001, 3}, {0.49, 0}, {100, 100},
                          {73.2, 73}, {73.8, 74}};
    for (const Case& c : cases) EXPECT_EQ(SliderToParamValue(c.position), c.value) << c.position;
}

} // namespace
} // namespace tq
