/*
 * Holds the fixed table of effects and answers the questions the window and the save name ask by
 * effect number. Names, list items and list positions come from the table or from the numbering it
 * follows, in which the hundreds are the category and the rest is the place in its list.
 * EffectSuffix joins an effect's name and slider values with the user's suffix setting. The
 * functions at the end state which extra controls an effect gets; they compare numbers directly
 * and do not consult the table, so a new effect has to be entered in both places.
 */
#include "workflow/effect_catalogue.h"

#include "core/advanced_settings.h"
#include "core/settings.h"
#include "core/translation.h"

#include <algorithm>

namespace tq {
namespace {

// Each row holds the number, category, place in the category's list, list text, name used for
// files, and whether that name is translated. In categories 1 to 6 the number must equal category
// * 100 + place, with no gaps and in rising order: EffectListItems lists the rows as they stand,
// and EffectListPosition computes the place from the number alone. Category 0 with a null list
// text keeps an effect out of the lists, though it can still be found by number.
constexpr EffectCatalogueEntry kCatalogue[] = {
    // Sketch & Drawing
    {100, 1, 0, "Pencil Sketch 1", "Pencil Sketch 1", true},
    {101, 1, 1, "Pencil Sketch 2", "Pencil Sketch 2", true},
    {102, 1, 2, "Pencil Sketch 3", "Pencil Sketch 3", true},
    {103, 1, 3, "Crosshatch", "Crosshatch", true},
    {104, 1, 4, "Crosshatch 2", "Crosshatch 2", true},  // named from "Crosshatch" (GetEffectName)
    // Pen & Ink
    {200, 2, 0, "Black & white", "Black & White", true},
    {201, 2, 1, "Stippling", "Stippling", true},
    {202, 2, 2, "Felt-tip pen", "Felt-tip pen", true},
    {203, 2, 3, "Comic Print", "Comic print", true},
    {204, 2, 4, "Ballpoint pen", "Ballpoint pen", true},
    // Painting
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
    // Photo lab
    {400, 4, 0, "Orton filter", "Orton filter", true},
    {401, 4, 1, "Adjustments", "Adjustments", true},
    {402, 4, 2, "Vintage / Sepia", "Vintage / Sepia", true},
    {403, 4, 3, "Retro film", "Retro film", true},
    {404, 4, 4, "LUTs", "LUTs", true},
    {405, 4, 5, "Denoise", "Denoise", true},
    {406, 4, 6, "Palette transfer", "Palette transfer", true},
    // Stylize
    {500, 5, 0, "Mosaic", "Mosaic", true},
    {501, 5, 1, "Cartoon", "Cartoon", false},
    {502, 5, 2, "Circles", "Circles", true},
    {503, 5, 3, "Triangles", "Triangles", true},
    {504, 5, 4, "Truchet tiles", "Truchet tiles", true},
    {505, 5, 5, "Vectorize", "Vectorize", true},
    {506, 5, 6, "Line halftone", "Line halftone", true},
    {507, 5, 7, "Abstract", "Abstract", true},
    {508, 5, 8, "Modern art", "Modern art", true},
    // Classic Painters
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
    // Run by number only (scripts, batch)
    {612, 0, -1, nullptr, "Sony Watercolor", false},
    {613, 0, -1, nullptr, "Sony Illustration", false},
    {614, 0, -1, nullptr, "Serigraf", true},
    // Frame operations
    {900, 0, -1, nullptr, "Brushstrokes Frame", true},
    {901, 0, -1, nullptr, "Add a frame", true},
};

// In the order of the categories, starting with category 1. The doubled ampersand is how Qt
// captions show a single one.
constexpr const char* kCategoryCaptions[kEffectCategoryCount] = {
    "      Sketch && Drawing", "      Pen && Ink", "      Painting",
    "      Photo lab",         "      Stylize",    "      Classic Painters"};

constexpr const char* kDefaultSuffix = "_TQ";

} // namespace

std::span<const EffectCatalogueEntry> EffectCatalogue() { return kCatalogue; }

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// the number is unknown.
const EffectCatalogueEntry* FindEffectEntry(int effect) {
    const auto it = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                                 [effect](const EffectCatalogueEntry& e) { return e.number == effect; });
    return it != std::end(kCatalogue) ? &*it : nullptr;
}

QString EffectCategoryCaption(int category) {
    // Categories count from 1 and the captions from 0, so 0, the category of the unlisted effects,
    // must not reach the array.
    if (category < 1 || category > kEffectCategoryCount) return QString();
    return QString::fromLatin1(kCategoryCaptions[category - 1]);
}

QStringList EffectListItems(int category) {
    QStringList items;
    for (const EffectCatalogueEntry& e : kCatalogue)
        if (e.category == category && e.listItem != nullptr) items << QString::fromLatin1(e.listItem);
    return items;
}

int EffectListItemCount(int category) { return static_cast<int>(EffectListItems(category).size()); }

// On failure the outputs are 0 and -1, never left unset. 312 gives category 3, index 12, as that
// list has 13 items. 612 fails although it is in the table: category 6 has 12 items, so index 12
// lies past its end.
bool EffectListPosition(int effect, int& category, int& index) {
    category = 0;
    index = -1;
    const int c = effect / 100;
    const int i = effect % 100;
    if (c < 1 || c > kEffectCategoryCount || i < 0 || i >= EffectListItemCount(c)) return false;
    category = c;
    index = i;
    return true;
}

QString GetEffectName(int effect) {
    // Only "Crosshatch" is looked up for translation and the number is appended, so 104 needs no
    // translated text of its own.
    if (effect == 104) return Translate(QStringLiteral("Crosshatch")) + QStringLiteral(" 2");
    const EffectCatalogueEntry* e = FindEffectEntry(effect);
    if (e == nullptr) return Translate(QStringLiteral("Unknown Effect"));
    const QString name = QString::fromLatin1(e->fileName);
    // Names not marked as translated are returned in English in every language.
    return e->translated ? Translate(name) : name;
}

// Fills the placeholders {effect} and {parameters} of the setting. With the values 50, 20, 7 and
// sliders in slots 1 and 3 only, the parameters become "50, 7". An effect without a parameter
// record leaves both texts empty, so the placeholders simply disappear.
QString EffectSuffix(int effect, std::span<const int> values, const QString& suffixSetting,
                     const ParameterTable& params) {
    QString effectName;
    QString paramsText;
    if (const Parameters* record = params.Find(effect)) {
        effectName = GetEffectName(effect);
        // Slots count from 1 and values from 0. The smaller of the two counts keeps k inside both
        // when the caller passes fewer or more values than there are slots.
        const int count = std::min<int>(static_cast<int>(values.size()), kParamSlotCount);
        for (int k = 1; k <= count; ++k) {
            if (!record->HasSlider(k)) continue;
            if (!paramsText.isEmpty()) paramsText += QStringLiteral(", ");
            paramsText += QString::number(values[k - 1]);
        }
    }
    // The setting is taken as the program loads it: made safe first.
    QString r = SanitizeFileSuffix(suffixSetting);
    r.replace(QStringLiteral("{effect}"), effectName, Qt::CaseInsensitive);
    r.replace(QStringLiteral("{parameters}"), paramsText, Qt::CaseInsensitive);
    // Cleaned a second time because the inserted texts have not been through the first pass. A
    // name such as "Vintage / Sepia" brings in a slash, which in a file name would read as a
    // folder separator.
    return SanitizeFileSuffix(r);
}

QString EffectSuffix(int effect, std::span<const int> values) {
    return EffectSuffix(effect, values, SuffixSetting());
}

QString SuffixSetting() {
    return GetSetting(QStringLiteral("suffix"), QString::fromLatin1(kDefaultSuffix));
}

EffectPanelLayout PanelLayoutFor(int effect) {
    EffectPanelLayout l;
    // The three switches exclude one another, since no number occurs in two of the conditions. Any
    // one of them changes the panel's height and the button's place; without one the defaults of
    // EffectPanelLayout hold.
    l.contourSwitch = effect == 500 || effect == 502 || effect == 503;
    l.pathsOnlySwitch = effect == 505;
    l.vectorStrokesSwitch = effect == 309 || effect == 506 || effect == 507;
    if (l.contourSwitch || l.pathsOnlySwitch || l.vectorStrokesSwitch) {
        l.panelHeight = 469;
        l.applyButtonY = 398;
    }
    return l;
}

// The same five numbers that CustomBrushes::InUse and ResetFor handle. An effect added here needs
// a case there as well, or its imported brushes would never count as in use.
bool EffectShowsCustomBrushes(int effect) {
    return effect == 302 || effect == 303 || effect == 304 || effect == 309 || effect == 312;
}
bool EffectShowsLUTChoice(int effect) { return effect == 404; }
bool EffectShowsTileSetChoice(int effect) { return effect == 504; }
bool EffectShowsPaletteReference(int effect) { return effect == 406; }

bool EffectAllowsEraseBackground(int effect) {
    // The ranges end at fixed numbers, so an effect added to a category is not included by itself.
    // Within the listed hundreds 306, 309 to 312 and 504 to 508 are left out.
    return (effect >= 100 && effect <= 104) || (effect >= 200 && effect <= 204) || (effect >= 300 && effect <= 305) ||
           effect == 307 || effect == 308 || (effect >= 500 && effect <= 503);
}

} // namespace tq
