#pragma once
// The effects that scripts can name: number, display name and script word.
#include <QString>

#include <span>

namespace tq {

struct ScriptEffectRow {
    int Id;
    const char* Name;  // display name
    const char* Key;   // script word
};

// The 51 named effects in list order. 612 and 613 are accepted by number only; 614
// and the frame operations cannot be named.
std::span<const ScriptEffectRow> ScriptEffectTable();

// The effect a token names: a whole number that is a row's Id (or 612, 613), else
// the first row whose Key, then Name, equals the trimmed token without regard to
// ASCII case; -1 when none.
int ScriptEffectId(const QString& text);

// The step label of an effect: the row's Name, "Effect <n>" for numbers without a row.
QString ScriptEffectLabel(int id);

} // namespace tq
