/*
 * Converts the lines of a 3.x parameter file into today's parameter table. The loader collects the
 * numbered blocks, turns the menu number after them into a block index, and passes each block
 * through one mapping that yields an effect, five rescaled values and a match level. Several old
 * effects share one of today's effects, so the order of writing decides whose values remain:
 * rising level, then the selected block. The scaling helpers work in exact integers where they
 * can, and the mapping clamps its results at the end, so single formulas may leave 0..100.
 */
#include "workflow/legacy_parameter_file.h"

#include "core/translation.h"
#include "effects/oldpaint/slider_to_byte.h"
#include "workflow/parameter_file_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tq {

namespace {

const char* const kLegacyNames[kLegacyEffectCount] = {
    "Pencil sketch 1",
    "Pencil sketch 2 (b&w)",
    "Pencil sketch 3 (color)",
    "Pen & Ink sketch 1",
    "Painting 1 (watercolor)",
    "Painting 2 (brushstrokes)",
    "Painting 3 (median + bilateral filter)",
    "Painting 4 (brushstrokes)",
    "Painting 5 (watercolor)",
    "Painting 6 (oil painting)",
    "Pixelation",
    "Colored dots",
    "Vivify photo",
    "Merge",
    "No filter",
    "Painting 7 (brushstrokes)",
    "Oil pastel sketch (color)",
    "Cartoon 1",
    "Cartoon 2",
    "Old photo",
    "Painting 8 (expressive brushstrokes)",
    "Pen & Ink sketch 2",
    "Emergence",
    "Pencil sketch 4",
    "Pencil sketch 5",
    "Emergence 2",
    "Linear halftoning",
    "Painting 9",
    "Painting 10",
    "Abstract",
    "Painting 11",
    "Pencil sketch 6",
};

// num / den (den > 0) rounded to the nearest integer, ties to even, exactly: the
// conversions divide by decimal factors such as 2.8 and 2.55, and 7 / 2.8 is a half.
int R(int64_t num, int64_t den) {
    // C++ division truncates toward zero, so a negative remainder is moved up to make `q` the
    // floor. The tie test then works for both signs: 70 / 28 is 2.5 and gives 2, and -5 / 2 goes
    // from floor -3 to -2.
    int64_t q = num / den, r = num % den;
    if (r < 0) { r += den; --q; }
    if (2 * r > den || (2 * r == den && (q & 1))) ++q;
    return int(q);
}

int C(int target, int mid, int knee) { return LegacyValueByCurve(target, mid, knee); }
int S(int v) { return Scale255To100(v); }

// The "No filter" block as a photo adjustment.
std::array<int, kParamSlotCount> NoFilterValues(int a1, int a2, int a3, int a4, int a5) {
    std::array<int, kParamSlotCount> p{};
    // 127 and 128 both give 50. Higher values run past the range (255 gives 178) and are cut by
    // the clamp in LegacyEffectMap.
    p[0] = a1 == 128 ? 50 : a1 - 77;
    // The division truncates, so a4 from 108 to 146 gives step 0 and the value 50. Upward the
    // steps grow by powers: 255 is step 6 and gives 93. Downward they flatten by a square root: 0
    // is step -6, with u = 3 and w = 3, and gives 41.
    const int n = (a4 - 127) / 20;
    if (n >= 0) {
        p[4] = int(std::nearbyint((std::pow(1.375, n) - 1.0) * 7.5)) + 50;
    } else {
        const int u = std::min(-n, 3), w = std::max(0, -n - 3);
        p[4] = 50 - int(std::nearbyint(5.0 * std::sqrt(u / 3.0 + 2.0 * w / 3.0)));
    }
    // a5 scales a3 from its full value at 0 to double at 100; anything above 100 is clamped by the
    // caller.
    p[2] = R(int64_t(a5 + 100) * a3, 100);
    // One old value feeds two slots. From 129 up, slot 2 stays at 50 and slot 4 rises from 2 to
    // 100 at 255; below that, slot 4 is 0 and slot 2 falls from 50, reaching -13 at 0 before the
    // clamp.
    if (a2 >= 129) {
        p[1] = 50;
        p[3] = R(int64_t(a2) * 100 - 12700, 128);
    } else {
        p[1] = (a2 - 127) / 2 + 50;
        p[3] = 0;
    }
    return p;
}

} // namespace

bool IsLegacyParameterFile(const QStringList& lines) {
    for (const QString& line : lines) {
        // Only the first significant line decides; nothing after it is looked at.
        const QStringView t = TrimParamLine(line);
        if (t.isEmpty() || t.startsWith(u'#')) continue;
        return t == u"[0]";
    }
    return false;
}

QString LegacyEffectName(int k) {
    return k >= 0 && k < kLegacyEffectCount ? QString::fromLatin1(kLegacyNames[k]) : QString();
}

int LegacyMenuBlock(int menuNumber) {
    // Indexed by menu number, so 4 gives block 16. The range test below lets only 1..37 through,
    // so entry 0 just keeps the index aligned.
    static const int kBlocks[38] = {
        14,                                  // 0
        0,  1,  2,  16, 23, 24, 14, 3,  21,  // 1..9
        14, 4,  5,  6,  7,  8,  9,  15, 20,  // 10..18
        27, 28, 30, 14, 10, 11, 17, 18, 22,  // 19..27
        25, 26, 29, 14, 12, 19, 13, 14, 14,  // 28..36
        31,                                  // 37
    };
    return menuNumber >= 1 && menuNumber <= 37 ? kBlocks[menuNumber] : 14;
}

int Scale255To100(int v) { return R(int64_t(v) * 100, 255); }

int LegacyValueByCurve(int target, int mid, int knee) {
    int best = 0;
    int bestDistance = std::abs(SliderToByte(0, mid, knee) - target);
    // Trying all 101 slider values needs no inverse of the curve. The strict comparison below
    // keeps the lowest value on a tie.
    for (int s = 1; s <= 100; ++s) {
        const int d = std::abs(SliderToByte(s, mid, knee) - target);
        if (d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

LegacyMapping LegacyEffectMap(int k, const std::array<int, kParamSlotCount>& a) {
    // The numbers come from a text file and can be any integer. The formulas below count on these
    // ranges, for example to keep the divisor of block 19 from going negative.
    const int a1 = std::clamp(a[0], 0, 255), a2 = std::clamp(a[1], 0, 255), a3 = std::clamp(a[2], 0, 100),
              a4 = std::clamp(a[3], 0, 255), a5 = std::clamp(a[4], 0, 255);
    LegacyMapping m;
    auto set = [&m](int level, int effect, std::array<int, kParamSlotCount> p) {
        m.level = level;
        m.effect = effect;
        m.values = p;
    };
    switch (k) {
        case 0: set(3, 100, {a1, a2 / 2, R(a4 * 100, 255), R(a5 * 100, 128), a3}); break;
        case 4: set(3, 311, {C(a1, 90, 35), C(a2, 110, 43), a3, C(a4, 140, 55), C(a5, 50, 20)}); break;
        case 5: set(3, 305, {a1, a2 / 2, a3, R(a4 * 50, 128), R(a5 * 44, 100)}); break;
        case 7: set(3, 309, {C(a1, 20, 8), C(a2, 80, 31), a3, 100 - S(a4), C(a5, 30, 12)}); break;
        case 8:
        // Blocks 8 and 9 share effect 301. Level 3 against level 1 lets block 8 win unless 9 is
        // the selected one. Multiplying by 10 / 28 divides by 2.8 without floating point.
        case 9: set(k == 8 ? 3 : 1, 301, {R(a1 * 10, 28), a2, R(a4 * 100, 255), 50, a3}); break;
        // a4 / 5 is cut to a whole step first: 0..4 gives 23, 15..19 gives 92, and from 20 on the
        // clamp holds it at 100.
        case 10:
        case 11:
            set(1, k == 10 ? 500 : 502,
                {S(a2), R((a4 / 5) * 300 + 300, 13), R(a5 * 100, 193), R((a1 - 5) * 100, 115), 25});
            break;
        // a4 is centred on 127, which gives 50; the ends 0 and 255 give -50 and 150 and are
        // clamped to 0 and 100.
        case 12: set(1, 401, {R(a4 * 200 - 25400, 255) + 50, 50, a3, S(a5), 50}); break;
        case 14: set(2, 401, NoFilterValues(a1, a2, a3, a4, a5)); break;
        case 15: set(3, 312, {C(a1, 10, 4), C(a2, 200, 78), a3, C(a4, 30, 12), C(a5, 190, 75)}); break;
        case 17: {
            // Values of a5 up to 127 give zero or less and are raised to 1; 254 gives 100.
            const int p4 = R(a5 * 100 - 12700, 127);
            set(1, 501, {R(a2 * 100, 255), R(a4 * 100, 255), 100, p4 > 0 ? p4 : 1, 0});
            break;
        }
        case 18: set(1, 501, {R(a1 * 100, 255), R(a2 * 100, 255), 100, 40, 0}); break;
        case 19: {
            // The divisor is 255 * 255 minus the product and is zero only when a1 and a4 are both
            // 255; slot 1 is then 1. With both at 204 it is 23409, which gives 44 for slot 1 and
            // 64 for slot 2.
            const int64_t div = 65025 - int64_t(a1) * a4;
            const int p1 = div > 0 ? R(int64_t(255 - a1) * a4 * 100, div) : 1;
            set(2, 402, {p1, R(int64_t(a1) * a4 * 100, 65025), 60, 2 * a3, S(a2)});
            break;
        }
        case 20: set(2, 306, {std::clamp(a1 / 2 + 30, 16, 100), 0, 0, 0, 0}); break;
        case 21: set(3, 200, {R(a2 * 100, 255), R(a1 * 100, 255), R(a3 * 100, 255), 50, 0}); break;
        case 22:
        case 25: set(1, 503, {S(a2), S(a4), S(a5), S(a1), 25}); break;
        case 24:
            set(3, 102,
                {R(a1 * 100, 255), R(a2 * 75, 255), R(a3 * 100, 255), R(a4 * 100, 255), R(a5 * 100, 255)});
            break;
        case 26: {
            // Mirrors the angle within a half turn: 45 becomes 135 and then 75. The outer modulo
            // brings 180 back to 0, so a2 = 0 stays 0.
            const int g = (180 - a2 % 180) % 180;
            set(1, 506, {R((a1 / 2 + 1) * 100, 37), R(g * 10, 18), 0, 0, a3});
            break;
        }
        case 27: set(2, 300, {R(a1 * 30, 7), 40, S(a2), 100, S(a4)}); break;
        case 28: set(3, 310, {C(a1, 50, 20), C(a2, 50, 20), a3, C(a4, 130, 51), C(a5, 130, 51)}); break;
        case 30: {
            // One and a half times a3, at least 1: a3 = 0 gives 1, a3 = 1 gives 2, and from 67 on
            // the clamp holds it at 100.
            const int p3 = R(a3 * 3, 2);
            set(3, 302, {(a1 + 1) / 2, (a2 + 1) / 2, p3 > 0 ? p3 : 1, S(a5), 100 - S(a4)});
            break;
        }
        case 31: set(3, 101, {a1, a2, a3, R(a4 * 100, 255), R(a5 * 10, 25)}); break;
        // Blocks 1, 2, 3, 6, 13, 16, 23 and 29 end here with level 0 and effect -1, which the
        // loader uses to pass over them.
        default: return m;  // no counterpart
    }
    // The single place that guarantees 0..100; several formulas above depend on it.
    for (int& v : m.values) v = std::clamp(v, 0, 100);
    return m;
}

LegacyConversion LoadLegacyParameters(const QStringList& lines, ParameterTable& table) {
    // The blocks start at the "[0]" that marks the file.
    qsizetype at = 0;
    while (at < lines.size()) {
        const QStringView t = TrimParamLine(lines.at(at));
        if (!t.isEmpty() && !t.startsWith(u'#')) break;
        ++at;
    }
    struct Block {
        std::array<int, kParamSlotCount> a{};
    };
    std::vector<Block> blocks;
    // A block needs its label and all five value lines, and the label must carry the next number
    // in sequence. Reading stops at the first line that breaks this, and that line is then tried
    // as the menu number. Blank or comment lines between blocks are not skipped.
    while (int(blocks.size()) < kLegacyEffectCount && at + 6 <= lines.size() &&
           TrimParamLine(lines.at(at)) == QStringLiteral("[%1]").arg(blocks.size())) {
        Block b;
        for (int j = 0; j < kParamSlotCount; ++j)
            if (!ParseParamInt(TrimParamLine(lines.at(at + 1 + j)), b.a[size_t(j)])) b.a[size_t(j)] = 0;
        blocks.push_back(b);
        at += 6;
    }
    // Stays -1 when no menu number can be read. Every block then goes through the level passes and
    // no effect is reported as selected.
    int selectedBlock = -1;
    int menuNumber = 0;
    if (at < lines.size() && ParseParamInt(TrimParamLine(lines.at(at)), menuNumber))
        selectedBlock = LegacyMenuBlock(menuNumber);

    LegacyConversion result;
    auto write = [&table](const LegacyMapping& m) {
        if (Parameters* rec = table.Find(m.effect))
            for (int k = 1; k <= kParamSlotCount; ++k) rec->SetValue(k, m.values[size_t(k - 1)]);
    };
    // Later writes replace earlier ones for the same effect. Blocks 22 and 25 both map to 503 at
    // level 1, so 25 wins; block 14 at level 2 replaces block 12 in 401. Level 0 matches no pass.
    for (int level = 1; level <= 3; ++level)
        for (int k = 0; k < int(blocks.size()); ++k) {
            if (k == selectedBlock) continue;
            const LegacyMapping m = LegacyEffectMap(k, blocks[size_t(k)].a);
            if (m.level != level) continue;
            write(m);
            ++result.converted;
        }
    // Written after all levels, so the selected effect keeps its own values even against a closer
    // match. The index can lie beyond the blocks actually read, hence the upper bound.
    if (selectedBlock >= 0 && selectedBlock < int(blocks.size())) {
        const LegacyMapping m = LegacyEffectMap(selectedBlock, blocks[size_t(selectedBlock)].a);
        if (m.level > 0) {
            write(m);
            ++result.converted;
            result.selectEffect = m.effect;
        }
    }

    // The number goes in after translation, so the lookup text is the same for every count.
    result.message =
        Translate(QStringLiteral("Tintoramique 3.x parameter file converted: %d effect(s) mapped to their "
                                 "Tintoramique Maquetta equivalents."))
            .replace(QStringLiteral("%d"), QString::number(result.converted));
    // Reached when the selected block has no counterpart, and also when the file ended before that
    // block.
    if (selectedBlock >= 0 && result.selectEffect < 0)
        result.message += u'\n' + Translate(QStringLiteral("The selected effect \"%s\" has no equivalent in this version."))
                                      .replace(QStringLiteral("%s"), LegacyEffectName(selectedBlock));
    return result;
}

} // namespace tq
