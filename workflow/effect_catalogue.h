#pragma once
// The effect catalogue: every effect number, where it sits in the six category lists,
// the text of its list item and the name used in result file names; the file-name
// suffix of a result; and the panel facts that depend only on the effect number.
// No widgets: the window builds its lists and switches from these.
#include "workflow/parameter_table.h"

#include <QString>
#include <QStringList>

#include <span>

namespace tq {

// Effect number = category * 100 + index; categories 1..6 are the six lists.
inline constexpr int kEffectCategoryCount = 6;

struct EffectCatalogueEntry {
    int number;
    int category;          // 1..6, or 0 for an effect without a list item
    int index;             // position in its list, -1 without a list item
    const char* listItem;  // English list item text, nullptr without a list item
    const char* fileName;  // English name in result file names
    bool translated;       // whether the file name passes through the interface translation
};

// Every catalogued effect, lists 1..6 in order, then the effects run by number only
// (612-614) and the frame operations (900, 901).
std::span<const EffectCatalogueEntry> EffectCatalogue();
// The entry of `effect`, or nullptr.
const EffectCatalogueEntry* FindEffectEntry(int effect);

// The stored caption of category 1..6: six leading blanks (room for the pictogram) and
// "&&" that shows as one ampersand; "" for any other category.
QString EffectCategoryCaption(int category);
// The English item texts of list 1..6 in order (empty for any other category).
QStringList EffectListItems(int category);
int EffectListItemCount(int category);

// Where selecting `effect` by number lands: true with its category (1..6) and index
// when the category's list has that item; false (nothing is selected) otherwise, so
// 612-614 and numbers of other categories are refused.
bool EffectListPosition(int effect, int& category, int& index);

// The name of `effect` in result file names, translated except for 501, 612 and 613;
// 104 is the translated "Crosshatch" followed by " 2"; any number outside the
// catalogue gives the translated "Unknown Effect".
QString GetEffectName(int effect);

// The file-name suffix of a result of `effect` with `values` (the first five are
// used): `suffixSetting` (the "suffix" setting, made safe as the program loads it)
// with "{effect}" replaced by GetEffectName and "{parameters}" by the values of the
// slots that have a slider in `params`, joined by ", "; the whole made safe for file
// names. An effect number outside the parameter table gives an empty name and empty
// parameters.
QString EffectSuffix(int effect, std::span<const int> values, const QString& suffixSetting,
                     const ParameterTable& params = FactoryParameterTable());
// The same with the "suffix" setting read from the settings store.
QString EffectSuffix(int effect, std::span<const int> values);

// The "suffix" setting as stored ("_TQ" when there is none).
QString SuffixSetting();

// Panel facts of the selected effect.
struct EffectPanelLayout {
    bool contourSwitch = false;        // "Draw shape contours": 500, 502, 503
    bool pathsOnlySwitch = false;      // "Contours only (SVG)": 505
    bool vectorStrokesSwitch = false;  // "SVG format": 309, 506, 507
    int panelHeight = 435;             // 469 when one of the three switches shows
    int applyButtonY = 364;            // 398 when one of the three switches shows
};
EffectPanelLayout PanelLayoutFor(int effect);
// Tool boxes under the parameter panel.
bool EffectShowsCustomBrushes(int effect);     // 302, 303, 304, 309, 312
bool EffectShowsLUTChoice(int effect);         // 404
bool EffectShowsTileSetChoice(int effect);     // 504
bool EffectShowsPaletteReference(int effect);  // 406
// Whether the "Erase background" switch is enabled.
bool EffectAllowsEraseBackground(int effect);

} // namespace tq
