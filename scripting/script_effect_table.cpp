/*
 * Maps what a script writes for an effect, a number or a word, to an effect number, and maps
 * numbers back to names for display. Both directions scan one constant table, so a new row is
 * enough to make an effect known to both. Lookups return -1 for unknown input, while labels always
 * have a fallback text.
 */
#include "scripting/script_effect_table.h"

#include "scripting/script_values.h"

namespace tq {

namespace {

// Lookups stop at the first matching row, so numbers, names and keys should stay unique; a
// repeated one further down would never be reached.
constexpr ScriptEffectRow kRows[] = {
    {100, "Pencil Sketch 1", "PencilSketch1"},
    {101, "Pencil Sketch 2", "PencilSketch2"},
    {102, "Pencil Sketch 3", "PencilSketch3"},
    {103, "Crosshatch", "Crosshatch"},
    {104, "Crosshatch 2", "Crosshatch2"},
    {200, "Black & White", "BlackAndWhite"},
    {201, "Stippling", "Stippling"},
    {202, "Felt-tip pen", "FeltTipPen"},
    {203, "Comic print", "ComicPrint"},
    {204, "Ballpoint pen", "BallpointPen"},
    {300, "Watercolor", "Watercolor"},
    {301, "Watercolor 2", "Watercolor2"},
    {302, "Oil Pastel", "OilPastel"},
    {303, "Watercolor splashes", "WatercolorSplashes"},
    {304, "Impasto brushstrokes", "ImpastoBrushstrokes"},
    {305, "Brushstrokes 2", "Brushstrokes2"},
    {306, "Smooth painting", "SmoothPainting"},
    {307, "Stochastic Painting", "StochasticPainting"},
    {308, "Gouache Painting", "GouachePainting"},
    {309, "Palette knife", "PaletteKnife"},
    {310, "Impressionist", "Impressionist"},
    {311, "Watercolor 3", "Watercolor3"},
    {312, "Brushstrokes 3", "Brushstrokes3"},
    {400, "Orton filter", "OrtonFilter"},
    {401, "Adjustments", "Adjustments"},
    {402, "Vintage / Sepia", "VintageSepia"},
    {403, "Retro film", "RetroFilm"},
    {404, "LUTs", "LUTs"},
    {405, "Denoise", "Denoise"},
    {406, "Palette transfer", "PaletteTransfer"},
    {500, "Mosaic", "Mosaic"},
    {501, "Cartoon", "Cartoon"},
    {502, "Circles", "Circles"},
    {503, "Triangles", "Triangles"},
    {504, "Truchet tiles", "TruchetTiles"},
    {505, "Vectorize", "Vectorize"},
    {506, "Line halftone", "LineHalftone"},
    {507, "Abstract", "Abstract"},
    {508, "Modern art", "ModernArt"},
    {600, "Classic oil", "ClassicOil"},
    {601, "Swirlane", "Swirlane"},
    {602, "Lumisse", "Lumisse"},
    {603, "Planaro", "Planaro"},
    {604, "Pointelle", "Pointelle"},
    {605, "Umbrelle", "Umbrelle"},
    {606, "Brisquet", "Brisquet"},
    {607, "Brumaro", "Brumaro"},
    {608, "Cloisara", "Cloisara"},
    {609, "Floutine", "Floutine"},
    {610, "Quietane", "Quietane"},
    {611, "Vedutano", "Vedutano"},
};

} // namespace

std::span<const ScriptEffectRow> ScriptEffectTable() {
    // The table has static storage, so the returned span stays valid for the whole run of the
    // program.
    return kRows;
}

int ScriptEffectId(const QString& text) {
    // A text that parses as a number is settled here and is never compared with names: 105 has no
    // row and gives -1.
    if (const std::optional<int> number = ParseScriptInt(text)) {
        // These two numbers are accepted without a row, so they cannot be reached by name, and
        // ScriptEffectLabel shows them as "Effect 612" and "Effect 613".
        if (*number == 612 || *number == 613) return *number;
        for (const ScriptEffectRow& row : kRows)
            if (row.Id == *number) return row.Id;
        return -1;
    }
    const QString word = ScriptUpper(text.trimmed());
    for (const ScriptEffectRow& row : kRows) {
        // Key and display name are equally good: "PencilSketch1" and "Pencil Sketch 1" both give
        // 100. Both sides go through ScriptUpper, so they are compared in the same form.
        if (word == ScriptUpper(QString::fromUtf8(row.Key))) return row.Id;
        if (word == ScriptUpper(QString::fromUtf8(row.Name))) return row.Id;
    }
    return -1;
}

QString ScriptEffectLabel(int id) {
    for (const ScriptEffectRow& row : kRows)
        if (row.Id == id) return QString::fromUtf8(row.Name);
    // Any number without a row ends here, even -1 from a failed lookup, so a caller has to test
    // for -1 itself.
    return QStringLiteral("Effect %1").arg(id);
}

} // namespace tq
