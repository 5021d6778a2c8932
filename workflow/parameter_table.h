#pragma once
// The parameter table: for every effect number the five slider values and the names
// of its sliders, with the factory defaults. One record per effect, indexed by
// effect div 100 and effect mod 100; the window's sliders, the parameter files, the
// result-file suffix and the parameter history all read the same record.
#include <QString>

#include <array>

namespace tq {

inline constexpr int kParamCategoryCount = 10;  // effect div 100: 0..9
inline constexpr int kParamIndexCount = 20;     // effect mod 100: 0..19
inline constexpr int kParamSlotCount = 5;       // sliders 1..5

// One effect's record. An empty NameK means the effect has no slider K; ValueK then
// still holds a number without meaning. Names are English: they are translated only
// where they are shown.
struct Parameters {
    int Value1 = 0, Value2 = 0, Value3 = 0, Value4 = 0, Value5 = 0;
    QString Name1, Name2, Name3, Name4, Name5;

    // Slot 1..5; any other slot reads 0 / "" and writes nothing.
    int Value(int slot) const;
    void SetValue(int slot, int value);
    QString Name(int slot) const;
    // True when slot 1..5 has a slider (a name).
    bool HasSlider(int slot) const { return !Name(slot).isEmpty(); }
    // The five values in slot order (the engine's EffectParams).
    std::array<int, kParamSlotCount> Values() const { return {Value1, Value2, Value3, Value4, Value5}; }

    bool operator==(const Parameters&) const = default;
};

// The whole table. A new table is empty (empty names, zero values) until
// InitializeParameters fills it, as at start-up.
class ParameterTable {
public:
    std::array<std::array<Parameters, kParamIndexCount>, kParamCategoryCount> Params{};

    // True for 0 <= effect, effect div 100 <= 9 and effect mod 100 <= 19.
    static bool HoldsEffect(int effect);
    // The record of `effect`, or nullptr when the table has no place for it.
    Parameters* Find(int effect);
    const Parameters* Find(int effect) const;

    // Writes the factory names and defaults of every effect that has sliders. Only
    // those records are written: every other record keeps what it holds.
    void InitializeParameters();

    // Puts the record of `effect` back to its factory state (names included); no other
    // record changes. False (nothing changes) when the table has no place for it.
    bool ResetEffect(int effect);
    // Puts only ValueK of `effect` back to its factory default; false (nothing changes)
    // for an effect without a place or a slot outside 1..5.
    bool ResetSlider(int effect, int slot);

    bool operator==(const ParameterTable&) const = default;
};

// A table as InitializeParameters leaves an empty one (built once, shared).
const ParameterTable& FactoryParameterTable();
// The factory record of `effect`: empty names and zero values for an effect without
// sliders or outside the table.
Parameters FactoryParameters(int effect);

// A slider position (0..100, fractional while dragging) as a parameter value: the
// nearest integer, ties to the even neighbour.
int SliderToParamValue(double position);

} // namespace tq
