#pragma once
// The advanced settings: output quality and resolution, file-name suffix, batch
// format, SVG options, contour colour and width, canvas colour, update check, seed and
// cores. Loaded once from the settings file, kept in globals that the rest of the
// program reads, written back by the advanced-settings dialog.
#include <QString>

#include <cstdint>
#include <functional>

namespace tq {

// A colour as 0xAARRGGBB; 0 means "no colour".
using AlphaColor = std::uint32_t;

extern int AdvJpegQuality;          // 1..100, default 90
extern int AdvDpi;                  // 10..4800, default 300
extern QString AdvSuffix;           // never empty, sanitised; default "_TQ"
extern QString AdvBatchFormat;      // "" (same as source), ".jpg", ".png" or ".webp"
extern bool AdvAntialiasing;        // default true
extern int AdvSvgOpenSize;          // -1 automatic, 0 own size, or 64..8192
extern AlphaColor AdvContourColor; // 0 = the shapes' own colours, else opaque
extern float AdvContourWidth;       // 0.1..50, default 1
extern AlphaColor AdvCanvasColor;  // never 0, default opaque white
extern bool AdvUpdateCheck;         // default true
extern int AdvCores;                // 0 = automatic, never negative

// The fixed random seed of effect runs ("seed" setting) belongs to the effect engine
// (FixedSeedOn, FixedSeed, SetFixedSeed in engine/effect_context.h), which sits above
// this library. The window connects it before LoadAdvancedSettings:
//     SetFixedSeedAccessors(&FixedSeedOn, &FixedSeed, &SetFixedSeed);
// Until then (and in tests) a seed kept here stands in. Null pointers restore it.
using FixedSeedOnFn = bool (*)();
using FixedSeedFn = int (*)();
using SetFixedSeedFn = void (*)(bool on, int seed);
void SetFixedSeedAccessors(FixedSeedOnFn on, FixedSeedFn seed, SetFixedSeedFn set);
// The seed as the settings see it, through the accessors above.
bool SettingsSeedOn();
int SettingsSeed();
void SetSettingsSeed(bool on, int seed);

// The size at which SVG files are opened (-1 automatic, 0 own size, else the longest
// side); read by the SVG readers, written only by ApplyAdvancedSettings.
extern int SvgOpenSize;

// Batch output formats of the dialog's combo; index 0 keeps the source's format.
inline constexpr const char* AdvBatchFormats[4] = {"", ".jpg", ".png", ".webp"};
// SVG open sizes of the dialog's combo (item 5 is "Other").
inline constexpr int AdvSvgSizePresets[5] = {-1, 1024, 2048, 4096, 0};

// Reads every key through GetSetting, normalises it, then ApplyAdvancedSettings.
void LoadAdvancedSettings();
// Pushes the settings into their users: SvgOpenSize, SetThreadLimit(AdvCores), and
// the main window's SVG fields through the hook below when it is set.
void ApplyAdvancedSettings();
// The main window installs this to receive antialiasing, contour colour and width.
void SetSvgSettingsApplyHook(std::function<void(bool antiAlias, AlphaColor contourColor, float contourWidth)> hook);
// Writes "seed": the decimal FixedSeed when FixedSeedOn, otherwise "auto".
void StoreSeedSetting();
// Puts every global back to its initial value (tests).
void ResetAdvancedSettingsForTesting();

// AdvSuffix with "{effect}" and then "{parameters}" replaced (ignoring case), sanitised.
QString ExpandFileSuffix(const QString& effectName, const QString& paramsText);
// Drops trailing blanks and control characters, then every control character and
// every one of \ / : * ? " < > |; an empty result becomes "_TQ".
QString SanitizeFileSuffix(const QString& s);
// "#RRGGBB" or "RRGGBB" (either case, blanks around allowed) gives an opaque colour;
// an empty text gives true with 0; anything else false with 0.
bool ParseHexColor(const QString& s, AlphaColor& color);
// 0 gives ""; any other colour "#RRGGBB" in upper case (alpha dropped).
QString ColorToHex(AlphaColor color);
// Trimmed, "," read as ".", invariant format; `defaultValue` when that fails or the
// number is not a finite single-precision value.
float StrToFloatInv(const QString& s, float defaultValue);
// At most two decimals, no trailing zeros, full stop ("0.##").
QString FloatToStrInv(float x);

// The fields of the advanced-settings dialog, without widgets. The dialog fills its
// controls from FromGlobals() and, on OK, copies them back into one of these and
// calls Store().
struct AdvParamsFields {
    QString QualityText;     // QualityEdit
    QString DpiText;         // DpiEdit
    QString SuffixText;      // SuffixEdit
    int FormatIndex = 0;     // FormatCombo: index into AdvBatchFormats
    bool AntiAliasing = true;   // AACheck
    int SizeIndex = 0;       // SizeCombo: index into AdvSvgSizePresets, 5 = "Other"
    QString SizeText;        // SizeEdit (used with "Other")
    QString ColorText;       // ColorEdit
    QString WidthText;       // WidthEdit
    bool UpdateCheck = true; // UpdateCheck
    int CoresIndex = 0;      // CoresCombo: 0 = automatic, else 1..CpuCount(); -1 = none selected
    QString SeedText;        // SeedEdit

    static constexpr int kSizeOther = 5;

    // What the dialog shows for the current globals.
    static AdvParamsFields FromGlobals();
    // Validates the fields, updates the globals, writes the settings in a fixed order
    // and applies them. Returns true when the seed or the contour colour or width
    // changed, so that the caller asks for a new live preview.
    bool Store() const;
};

} // namespace tq
