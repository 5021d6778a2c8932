/*
 * Holds the factory sliders of the effects as constant rows and builds table records from them.
 * InitializeParameters writes these records into a table, and the two reset functions run it on a
 * copy to get the fresh values for one effect or one slider. A shared factory table, built on
 * first use, serves lookups that have no table of their own. Effects are addressed by a number
 * that splits into category and index, sliders by slots counted from 1.
 */
#include "workflow/parameter_table.h"

#include <cmath>

namespace tq {
namespace {

// One factory record: effect number, then slider name and default per slot. A null
// name leaves the slot without a slider (value 0).
struct FactoryRow {
    // The number is category times 100 plus index, so 312 lands in Params[3][12].
    int effect;
    struct Slot {
        const char* name;
        int value;
    } cells[kParamSlotCount];
};

constexpr FactoryRow::Slot kNone{nullptr, 0};

// Each number here must pass HoldsEffect, because InitializeParameters uses the result of Find
// unchecked. The order of the cells matters to saved files: version 2 files store values by slot,
// so swapping two sliders would hand old values to the wrong one. Renaming a slider makes version
// 1 files lose its value, since those are matched by name.
constexpr FactoryRow kFactoryRows[] = {
    // Sketch & Drawing
    {100, {{"edge threshold", 20}, {"edge darkness", 50}, {"brightness", 65}, {"contrast", 5}, {"color intensity", 80}}},
    {101, {{"min stroke size", 10}, {"max stroke size", 40}, {"number of strokes", 30}, {"color intensity", 0},
           {"quality", 30}}},
    {102, {{"iterations", 20}, {"stroke length", 80}, {"blending", 30}, {"contrast", 25}, {"color intensity", 0}}},
    {103, {{"density", 75}, {"contours", 50}, {"contrast", 35}, {"stroke length", 25}, {"line weight", 20}}},
    {104, {{"color intensity", 60}, {"line strength", 50}, {"shading", 60}, {"hatch spacing", 40}, {"roughness", 45}}},
    // Pen & Ink
    {200, {{"level of details", 50}, {"lighten/darken", 50}, {"simplification", 0}, kNone, kNone}},
    {201, {{"darkening", 50}, {"dot size", 0}, {"color", 0}, kNone, kNone}},
    {202, {{"stroke density", 65}, {"stroke opacity", 70}, {"stroke length", 30}, {"stroke width", 5},
           {"edge intensity", 40}}},
    {203, {{"dot spacing", 10}, {"min dot size", 0}, {"max dot size", 100}, {"color intensity", 50}, {"contours", 60}}},
    {204, {{"line thickness", 40}, {"edge intensity", 80}, {"darkening", 60}, {"density", 50}, {"precision", 60}}},
    // Painting
    {300, {{"iterations", 30}, {"brush complexity", 40}, {"brush size", 40}, {"opacity", 100}, {"edge intensity", 20}}},
    {301, {{"density", 90}, {"region threshold", 20}, {"brightness", 60}, {"edge intensity", 20}, {"saturation", 55}}},
    {302, {{"min brush size", 10}, {"max brush size", 70}, {"iterations", 30}, {"quality", 30}, {"opacity", 100}}},
    {303, {{"min brush size", 10}, {"max brush size", 70}, {"iterations", 50}, {"quality", 50}, {"opacity", 80}}},
    {304, {{"min brush size", 10}, {"max brush size", 50}, {"iterations", 50}, {"quality", 50}, {"opacity", 100}}},
    {305, {{"brush size", 50}, {"iterations", 30}, {"abstraction", 25}, {"saturation", 60}, {"opacity", 70}}},
    {306, {{"max brush size", 35}, {"iterations", 0}, kNone, kNone, kNone}},
    {307, {{"min brush size", 10}, {"max brush size", 50}, {"iterations", 20}, {"precision", 50}, {"opacity", 90}}},
    {308, {{"iterations", 70}, {"brush size", 25}, {"precision", 25}, {"strength", 50}, {"contours", 30}}},
    {309, {{"min brush size", 8}, {"max brush size", 31}, {"iterations", 25}, {"opacity", 100}, {"precision", 12}}},
    {310, {{"min brush size", 20}, {"iterations", 20}, {"abstraction", 50}, {"strength", 51}, {"saturation", 51}}},
    {311, {{"blending", 35}, {"edge intensity", 43}, {"iterations", 25}, {"brightness", 55}, {"paper texture", 20}}},
    {312, {{"min brush size", 4}, {"max brush size", 78}, {"iterations", 50}, {"edge intensity", 12},
           {"precision", 75}}},
    // Photo lab
    {400, {{"glow radius", 40}, {"exposure", 25}, {"strength of effect", 50}, {"vibrance", 50},
           {"darken/lighten", 40}}},
    {401, {{"luminosity", 52}, {"contrast", 52}, {"vibrance", 55}, {"structure", 15}, {"blur/sharpen", 52}}},
    {402, {{"color intensity", 0}, {"strength of effect", 70}, {"vignette", 50}, {"grain", 50}, {"blur", 25}}},
    {403, {{"saturation", 30}, {"warmth", 35}, {"contrast", 60}, {"grain", 20}, {"vignette", 25}}},
    {404, {{"intensity", 100}, {"luminosity", 50}, {"contrast", 50}, {"blur/sharpen", 50}, {"saturation", 50}}},
    {405, {{"despeckle", 20}, {"noise reduction", 40}, {"detail preservation", 60}, {"color noise", 50},
           {"unblur", 25}}},
    {406, {{"intensity", 100}, {"number of colors", 50}, {"color distribution", 50}, {"light and shadow", 50},
           {"saturation", 50}}},
    // Stylize
    {500, {{"iterations", 20}, {"min dot size", 20}, {"max dot size", 80}, {"color tolerance", 35}, {"quality", 25}}},
    {501, {{"smoothing", 30}, {"edge detail", 55}, {"edge darkness", 85}, {"color intensity", 40},
           {"edge thickness", 20}}},
    {502, {{"iterations", 20}, {"min disc size", 30}, {"max disc size", 80}, {"color tolerance", 35},
           {"quality", 25}}},
    {503, {{"iterations", 10}, {"min triangle size", 30}, {"max triangle size", 50}, {"color tolerance", 35},
           {"quality", 25}}},
    {504, {{"tile size", 10}, {"line thickness", 50}, {"color from image", 70}, {"contrast", 50},
           {"strength of effect", 100}}},
    {505, {{"number of colors", 30}, {"smoothing", 15}, {"minimum detail size", 50}, {"contour simplification", 35},
           {"curvature", 35}}},
    {506, {{"line spacing", 19}, {"angle", 75}, {"flow", 30}, {"waves", 0}, {"color", 100}}},
    {507, {{"abstraction", 50}, {"minimum detail size", 50}, {"contour simplification", 50}, {"diversity", 50},
           {"number of cuts", 50}}},
    {508, {{"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}}},
    // Effects run by number only
    {612, {{"brush size", 50}, {"simplification", 50}, {"stroke length", 50}, {"edge intensity", 50},
           {"saturation", 50}}},
    {613, {{"brush size", 50}, {"simplification", 50}, {"line thickness", 50}, {"line strength", 50},
           {"saturation", 50}}},
    {614, {{"simplification", 50}, {"level of details", 50}, {"darkening", 50}, {"color", 0},
           {"canvas texture", 50}}},
};

// The classic painters 600-611 share one set; 601 starts with a larger brush.
constexpr int kClassicPaintersFirst = 600;
// The last number is included in the loop; 612 to 614 have rows of their own above.
constexpr int kClassicPaintersLast = 611;
// Effect 508 repeats these five sliders and values in its own row, so a change here does not reach
// it.
constexpr FactoryRow::Slot kClassicPainterSlots[kParamSlotCount] = {
    {"brush size", 30}, {"level of details", 60}, {"color", 50}, {"relief", 50}, {"canvas texture", 50}};

// Taking the array by reference keeps its length in the type, so a set with another number of
// cells does not compile.
Parameters MakeRecord(const FactoryRow::Slot (&cells)[kParamSlotCount]) {
    Parameters r;
    for (int k = 0; k < kParamSlotCount; ++k) {
        // A skipped slot keeps the name and value of a default-constructed record.
        if (cells[k].name == nullptr) continue;
        // Cells count from 0 and slots from 1, so cell 0 fills slot 1.
        r.SetValue(k + 1, cells[k].value);
        switch (k) {
        case 0: r.Name1 = QString::fromLatin1(cells[k].name); break;
        case 1: r.Name2 = QString::fromLatin1(cells[k].name); break;
        case 2: r.Name3 = QString::fromLatin1(cells[k].name); break;
        case 3: r.Name4 = QString::fromLatin1(cells[k].name); break;
        case 4: r.Name5 = QString::fromLatin1(cells[k].name); break;
        }
    }
    return r;
}

} // namespace

// A slot outside 1..5 gives 0, which looks the same as a slider standing at 0.
int Parameters::Value(int slot) const {
    switch (slot) {
    case 1: return Value1;
    case 2: return Value2;
    case 3: return Value3;
    case 4: return Value4;
    case 5: return Value5;
    default: return 0;
    }
}

// Stores the value as given, without a range check; ApplyParameterFile clamps before it calls
// this. A slot outside 1..5 is ignored without notice.
void Parameters::SetValue(int slot, int value) {
    switch (slot) {
    case 1: Value1 = value; break;
    case 2: Value2 = value; break;
    case 3: Value3 = value; break;
    case 4: Value4 = value; break;
    case 5: Value5 = value; break;
    default: break;
    }
}

QString Parameters::Name(int slot) const {
    switch (slot) {
    case 1: return Name1;
    case 2: return Name2;
    case 3: return Name3;
    case 4: return Name4;
    case 5: return Name5;
    default: return QString();
    }
}

bool ParameterTable::HoldsEffect(int effect) {
    // The sign has to be tested by itself: division truncates towards zero, so -5 would give
    // category 0 and index -5 and pass both other tests.
    return effect >= 0 && effect / 100 < kParamCategoryCount && effect % 100 < kParamIndexCount;
}

// The pointer leads into this table's own storage: writes through it change the table, and it must
// not be used after the table is gone.
Parameters* ParameterTable::Find(int effect) {
    if (!HoldsEffect(effect)) return nullptr;
    return &Params[effect / 100][effect % 100];
}

const Parameters* ParameterTable::Find(int effect) const {
    if (!HoldsEffect(effect)) return nullptr;
    return &Params[effect / 100][effect % 100];
}

void ParameterTable::InitializeParameters() {
    // Whole records are replaced, names included. Effects without a row here or in the classic
    // range are not touched.
    for (const FactoryRow& row : kFactoryRows) *Find(row.effect) = MakeRecord(row.cells);
    for (int effect = kClassicPaintersFirst; effect <= kClassicPaintersLast; ++effect)
        *Find(effect) = MakeRecord(kClassicPainterSlots);
    // Has to come after the loop, which would set the value back to 30.
    Find(601)->Value1 = 40;
}

bool ParameterTable::ResetEffect(int effect) {
    Parameters* record = Find(effect);
    if (record == nullptr) return false;
    // The fresh record is what InitializeParameters makes of this table: an effect
    // without factory sliders keeps its own record.
    ParameterTable fresh = *this;
    fresh.InitializeParameters();
    *record = *fresh.Find(effect);
    // Also true when nothing changed, as for an effect without factory sliders, whose record is
    // copied back onto itself.
    return true;
}

// Restores the value of one slot and leaves its name and the other slots alone. Slots count from
// 1, so 0 is refused.
bool ParameterTable::ResetSlider(int effect, int slot) {
    Parameters* record = Find(effect);
    if (record == nullptr || slot < 1 || slot > kParamSlotCount) return false;
    ParameterTable fresh = *this;
    fresh.InitializeParameters();
    // Find cannot give nullptr here, because the same effect number was already found in this
    // table, and both tables have the same bounds.
    record->SetValue(slot, fresh.Find(effect)->Value(slot));
    return true;
}

const ParameterTable& FactoryParameterTable() {
    // A local static is built once, on the first call, even if several threads arrive together. It
    // starts from an empty table, so effects without factory sliders have default records here,
    // unlike in ResetEffect, which starts from the current ones.
    static const ParameterTable table = [] {
        ParameterTable t;
        t.InitializeParameters();
        return t;
    }();
    return table;
}

Parameters FactoryParameters(int effect) {
    const Parameters* r = FactoryParameterTable().Find(effect);
    // Returns a copy, so callers can change it without altering the shared table. A number outside
    // the table gives a default record.
    return r != nullptr ? *r : Parameters{};
}

int SliderToParamValue(double position) {
    // Written out rather than left to the floating-point rounding mode.
    const double below = std::floor(position);
    // Because floor goes down for negative numbers too, the fraction is never negative: -1.5
    // splits into -2 and 0.5, and then rounds to -2.
    const double fraction = position - below;
    double rounded = below;
    if (fraction > 0.5) rounded = below + 1;
    else if (fraction == 0.5) rounded = std::fmod(below, 2.0) == 0 ? below : below + 1;
    return static_cast<int>(rounded);
}

} // namespace tq
