#pragma once
// Parameter files of the program's 3.x generation: up to 32 blocks "[k]" of five raw
// numbers, one per old effect, then the menu number of the old effect that was
// selected. Each old effect with a counterpart becomes one of today's effects with five
// 0..100 values.
#include "workflow/parameter_table.h"

#include <QString>
#include <QStringList>

#include <array>

namespace tq {

inline constexpr int kLegacyEffectCount = 32;

// True when the first line that is neither empty nor a "#" comment (after trimming) is
// exactly "[0]".
bool IsLegacyParameterFile(const QStringList& lines);

// The old name of block `k` (0..31), "" for any other.
QString LegacyEffectName(int k);

// The block that an old menu number (1..37) stands for; 14 ("No filter") for a number
// without one.
int LegacyMenuBlock(int menuNumber);

// round(v * 100 / 255), ties to even.
int Scale255To100(int v);

// The slider value 0..100 whose SliderToByte(s, mid, knee) is nearest to `target`; the
// lowest such value on a tie.
int LegacyValueByCurve(int target, int mid, int knee);

// One old effect's counterpart.
struct LegacyMapping {
    int level = 0;    // 0: no counterpart; 1..3: how closely it matches (3 best)
    int effect = -1;  // today's effect number, -1 without a counterpart
    std::array<int, kParamSlotCount> values{};  // each 0..100
};
LegacyMapping LegacyEffectMap(int k, const std::array<int, kParamSlotCount>& a);

// What a converted file did.
struct LegacyConversion {
    int converted = 0;     // blocks written into the table
    int selectEffect = -1; // the effect of the selected old effect, -1 when none
    QString message;       // the report for the user, translated
};

// Converts the lines of a 3.x file into `table` (values only, names untouched): level 1
// mappings first, then 2, then 3, the selected old effect last, so a better match and,
// within a level, a later block wins.
LegacyConversion LoadLegacyParameters(const QStringList& lines, ParameterTable& table);

} // namespace tq
