#include "core/advanced_settings.h"

#include "core/settings.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace tq {

int AdvJpegQuality = 90;
int AdvDpi = 300;
QString AdvSuffix = QStringLiteral("_TQ");
QString AdvBatchFormat;
bool AdvAntialiasing = true;
int AdvSvgOpenSize = -1;
AlphaColor AdvContourColor = 0;
float AdvContourWidth = 1.0f;
AlphaColor AdvCanvasColor = 0xFFFFFFFFu;
bool AdvUpdateCheck = true;
int AdvCores = 0;

int SvgOpenSize = -1;

namespace {

// Must stay equal to the initial AdvSuffix above, which is set before this constant exists.
const QString kDefaultSuffix = QStringLiteral("_TQ");

// Stand-in seed until the engine's is connected.
std::atomic<int> g_localSeed{0};
std::atomic<bool> g_localSeedOn{false};
bool LocalSeedOn() { return g_localSeedOn.load(); }
int LocalSeed() { return g_localSeed.load(); }
void SetLocalSeed(bool on, int seed) {
    // The number goes in before the flag, so a thread that sees the seed switched on does not pick
    // up the number from before.
    g_localSeed = seed;
    g_localSeedOn = on;
}
std::atomic<FixedSeedOnFn> g_seedOn{&LocalSeedOn};
std::atomic<FixedSeedFn> g_seed{&LocalSeed};
std::atomic<SetFixedSeedFn> g_setSeed{&SetLocalSeed};

// Guards g_svgHook alone; it is held only while the hook is copied or replaced.
std::mutex g_hookMutex;
std::function<void(bool, AlphaColor, float)> g_svgHook;

// A whole decimal 32-bit integer, blanks around allowed.
bool TryParseInt(const QString& s, int& value) {
    bool ok = false;
    // `value` is left untouched on failure, and callers rely on this to keep their earlier number.
    const int v = s.trimmed().toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

int IntOr(const QString& s, int fallback) {
    int v = fallback;
    return TryParseInt(s, v) ? v : fallback;
}

bool IsForbiddenInSuffix(QChar c) {
    if (c.unicode() < 0x20) return true;
    switch (c.unicode()) {
    case u'\\': case u'/': case u':': case u'*': case u'?':
    case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return false;
    }
}

bool IsAsciiHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

QString AsciiLower(const QString& s) {
    QString r = s;
    // Only A to Z change, by adding 32: "J" (74) becomes "j" (106).
    for (QChar& c : r)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(char16_t(c.unicode() + 32));
    return r;
}

} // namespace

void SetFixedSeedAccessors(FixedSeedOnFn on, FixedSeedFn seed, SetFixedSeedFn set) {
    // All three or none: a partial set would let the getters and the setter work on different
    // seeds.
    if (on && seed && set) {
        g_seedOn = on;
        g_seed = seed;
        g_setSeed = set;
    } else {
        g_seedOn = &LocalSeedOn;
        g_seed = &LocalSeed;
        g_setSeed = &SetLocalSeed;
    }
}

bool SettingsSeedOn() { return g_seedOn.load()(); }
int SettingsSeed() { return g_seed.load()(); }
void SetSettingsSeed(bool on, int seed) { g_setSeed.load()(on, seed); }

QString SanitizeFileSuffix(const QString& s) {
    // Trailing blanks go, leading ones stay: " a:b  " is cut to " a:b" and then filtered to " ab".
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].unicode() <= 0x20) --end;
    QString r;
    r.reserve(end);
    for (qsizetype i = 0; i < end; ++i)
        if (!IsForbiddenInSuffix(s[i])) r += s[i];
    return r.isEmpty() ? kDefaultSuffix : r;
}

QString ExpandFileSuffix(const QString& effectName, const QString& paramsText) {
    QString r = AdvSuffix;
    // The effect name goes in first, so a "{parameters}" inside it is expanded too. Sanitising
    // comes last because the inserted texts may hold characters such as "/" that a file name
    // cannot have.
    r.replace(QStringLiteral("{effect}"), effectName, Qt::CaseInsensitive);
    r.replace(QStringLiteral("{parameters}"), paramsText, Qt::CaseInsensitive);
    return SanitizeFileSuffix(r);
}

bool ParseHexColor(const QString& s, AlphaColor& color) {
    color = 0;
    QString t = s.trimmed();
    if (t.isEmpty()) return true;
    if (t.startsWith(u'#')) t.remove(0, 1);
    // The digit check is needed besides toUInt, which would also take a sign: "+12345" has six
    // characters but is no colour.
    if (t.size() != 6 || !std::all_of(t.cbegin(), t.cend(), IsAsciiHexDigit)) return false;
    bool ok = false;
    const uint rgb = t.toUInt(&ok, 16);
    if (!ok) return false;
    color = 0xFF000000u | rgb;
    return true;
}

QString ColorToHex(AlphaColor color) {
    if (color == 0) return QString();
    // Padding restores leading zeros: 0xFF00000A gives "A", then "#00000A". Opaque black is
    // 0xFF000000, not 0, so it gives "#000000" and not an empty text.
    return QLatin1Char('#') + QString::number(color & 0xFFFFFFu, 16).toUpper().rightJustified(6, u'0');
}

float StrToFloatInv(const QString& s, float defaultValue) {
    QString t = s.trimmed();
    // "1,5" reads as 1.5, but "1,234.5" becomes "1.234.5", which fails and gives the default.
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return defaultValue;
    return float(d);
}

QString FloatToStrInv(float x) {
    // 1.5 gives "1.50" and then "1.5"; 50 gives "50.00", "50." and then "50". The zeros before the
    // point survive because trimming stops at the point.
    QString r = QString::number(double(x), 'f', 2);
    if (r.contains(u'.')) {
        while (r.endsWith(u'0')) r.chop(1);
        if (r.endsWith(u'.')) r.chop(1);
    }
    // A small negative such as -0.001 rounds to "-0.00", which the trimming leaves as "-0".
    if (r == QStringLiteral("-0")) r = QStringLiteral("0");
    return r;
}

void SetSvgSettingsApplyHook(std::function<void(bool, AlphaColor, float)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_svgHook = std::move(hook);
}

void ApplyAdvancedSettings() {
    SvgOpenSize = AdvSvgOpenSize;
    SetThreadLimit(AdvCores);
    // The hook is copied under the lock and called after it is released, so it may itself install
    // another hook without deadlock.
    std::function<void(bool, AlphaColor, float)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_svgHook;
    }
    if (hook) hook(AdvAntialiasing, AdvContourColor, AdvContourWidth);
}

void StoreSeedSetting() {
    SetSetting(QStringLiteral("seed"),
               SettingsSeedOn() ? QString::number(SettingsSeed()) : QStringLiteral("auto"));
}

void LoadAdvancedSettings() {
    AdvJpegQuality = std::clamp(IntOr(GetSetting(QStringLiteral("jpegquality")), 90), 1, 100);
    AdvDpi = std::clamp(IntOr(GetSetting(QStringLiteral("dpi")), 300), 10, 4800);
    AdvSuffix = SanitizeFileSuffix(GetSetting(QStringLiteral("suffix"), kDefaultSuffix));

    AdvBatchFormat.clear();
    const QString format = AsciiLower(GetSetting(QStringLiteral("batchformat")));
    // Starts at 1 because entry 0 is the empty text. Any unknown word, including the "source" that
    // Store writes, leaves the format empty.
    for (int i = 1; i < 4; ++i)
        if (format == QLatin1String(AdvBatchFormats[i])) AdvBatchFormat = format;

    AdvAntialiasing = GetSetting(QStringLiteral("antialiasing"), QStringLiteral("1")) != QStringLiteral("0");

    int size = IntOr(GetSetting(QStringLiteral("svgopensize")), -1);
    // Zero passes through both branches unchanged, 30 becomes 64 and -7 becomes -1; "auto" is not
    // a number and falls back to -1.
    if (size > 0) size = std::clamp(size, 64, 8192);
    else if (size < 0) size = -1;
    AdvSvgOpenSize = size;

    AlphaColor color = 0;
    // An empty text sets 0, while "shape" does not parse and leaves the global as it was.
    if (ParseHexColor(GetSetting(QStringLiteral("contourcolor")), color)) AdvContourColor = color;

    AdvContourWidth = std::clamp(StrToFloatInv(GetSetting(QStringLiteral("contourwidth")), 1.0f), 0.1f, 50.0f);

    // An empty text parses as 0, which is refused here so that the canvas always has a colour.
    if (ParseHexColor(GetSetting(QStringLiteral("canvascolor")), color) && color != 0) AdvCanvasColor = color;

    AdvUpdateCheck = GetSetting(QStringLiteral("updatecheck"), QStringLiteral("1")) != QStringLiteral("0");

    AdvCores = std::max(0, IntOr(GetSetting(QStringLiteral("cores")), 0));

    int seed = SettingsSeed();  // kept when the text is not a number
    // Whether the text parses decides the flag, so "auto" switches the fixed seed off.
    const bool seedOn = TryParseInt(GetSetting(QStringLiteral("seed")), seed);
    SetSettingsSeed(seedOn, seed);

    ApplyAdvancedSettings();
}

// Nothing is applied here: the thread limit and the SVG hook are not touched, and the seed is
// reset through whichever accessors are connected.
void ResetAdvancedSettingsForTesting() {
    AdvJpegQuality = 90;
    AdvDpi = 300;
    AdvSuffix = kDefaultSuffix;
    AdvBatchFormat.clear();
    AdvAntialiasing = true;
    AdvSvgOpenSize = -1;
    AdvContourColor = 0;
    AdvContourWidth = 1.0f;
    AdvCanvasColor = 0xFFFFFFFFu;
    AdvUpdateCheck = true;
    AdvCores = 0;
    SetSettingsSeed(false, 0);
    SvgOpenSize = -1;
}

AdvParamsFields AdvParamsFields::FromGlobals() {
    AdvParamsFields f;
    f.QualityText = QString::number(AdvJpegQuality);
    f.DpiText = QString::number(AdvDpi);
    f.SuffixText = AdvSuffix;
    f.FormatIndex = 0;
    for (int i = 1; i < 4; ++i)
        if (AdvBatchFormat == QLatin1String(AdvBatchFormats[i])) f.FormatIndex = i;
    f.AntiAliasing = AdvAntialiasing;
    // "Other" holds unless a preset matches: 2048 gives index 2, while 3000 stays at 5 and shows
    // as text.
    f.SizeIndex = kSizeOther;
    for (int i = 0; i < 5; ++i)
        if (AdvSvgSizePresets[i] == AdvSvgOpenSize) f.SizeIndex = i;
    if (f.SizeIndex == kSizeOther) f.SizeText = QString::number(AdvSvgOpenSize);
    f.ColorText = ColorToHex(AdvContourColor);
    f.WidthText = FloatToStrInv(AdvContourWidth);
    f.UpdateCheck = AdvUpdateCheck;
    f.SeedText = SettingsSeedOn() ? QString::number(SettingsSeed()) : QString();
    // A stored 16 on a machine with 8 processors shows as 8, and Store then saves 8.
    f.CoresIndex = std::clamp(AdvCores, 0, CpuCount());
    return f;
}

bool AdvParamsFields::Store() const {
    // Taken before anything is written, for the comparison at the end.
    const bool oldSeedOn = SettingsSeedOn();
    const int oldSeed = SettingsSeed();
    const AlphaColor oldColor = AdvContourColor;
    const float oldWidth = AdvContourWidth;

    // The present value is the fallback, so an unreadable field changes nothing: "abc" keeps 90,
    // while "250" becomes 100.
    AdvJpegQuality = std::clamp(IntOr(QualityText, AdvJpegQuality), 1, 100);
    AdvDpi = std::clamp(IntOr(DpiText, AdvDpi), 10, 4800);
    AdvSuffix = SanitizeFileSuffix(SuffixText);
    AdvBatchFormat = QLatin1String(AdvBatchFormats[std::clamp(FormatIndex, 0, 3)]);
    AdvAntialiasing = AntiAliasing;

    if (SizeIndex != kSizeOther) {
        AdvSvgOpenSize = AdvSvgSizePresets[std::clamp(SizeIndex, 0, 4)];
    } else {
        // Automatic (-1) and own size (0) are no use as a fallback for a typed size, so unreadable
        // text then gives 1024.
        if (AdvSvgOpenSize < 1) AdvSvgOpenSize = 1024;
        AdvSvgOpenSize = std::clamp(IntOr(SizeText, AdvSvgOpenSize), 64, 8192);
    }

    AlphaColor color = 0;
    if (ParseHexColor(ColorText, color)) AdvContourColor = color;
    AdvContourWidth = std::clamp(StrToFloatInv(WidthText, AdvContourWidth), 0.1f, 50.0f);
    AdvUpdateCheck = UpdateCheck;
    // No selection (-1) becomes 0, automatic.
    AdvCores = std::max(0, CoresIndex);

    const QString seedText = SeedText.trimmed();
    int seed = 0;
    if (seedText.isEmpty()) {
        // An empty field switches the fixed seed off but keeps its number; text that is neither
        // empty nor a number leaves both as they were.
        SetSettingsSeed(false, SettingsSeed());
    } else if (TryParseInt(seedText, seed)) {
        SetSettingsSeed(true, seed);
    }

    // The normalised globals are written, not the typed texts. The words "source", "auto" and
    // "shape" stand for values that LoadAdvancedSettings reaches by failing to parse them.
    SetSetting(QStringLiteral("jpegquality"), QString::number(AdvJpegQuality));
    SetSetting(QStringLiteral("dpi"), QString::number(AdvDpi));
    SetSetting(QStringLiteral("suffix"), AdvSuffix);
    SetSetting(QStringLiteral("batchformat"), AdvBatchFormat.isEmpty() ? QStringLiteral("source") : AdvBatchFormat);
    SetSetting(QStringLiteral("antialiasing"), AdvAntialiasing ? QStringLiteral("1") : QStringLiteral("0"));
    SetSetting(QStringLiteral("svgopensize"),
               AdvSvgOpenSize < 0 ? QStringLiteral("auto") : QString::number(AdvSvgOpenSize));
    SetSetting(QStringLiteral("contourcolor"),
               AdvContourColor == 0 ? QStringLiteral("shape") : ColorToHex(AdvContourColor));
    SetSetting(QStringLiteral("contourwidth"), FloatToStrInv(AdvContourWidth));
    SetSetting(QStringLiteral("updatecheck"), AdvUpdateCheck ? QStringLiteral("1") : QStringLiteral("0"));
    SetSetting(QStringLiteral("cores"), QString::number(AdvCores));
    StoreSeedSetting();

    ApplyAdvancedSettings();

    return oldSeedOn != SettingsSeedOn() || oldSeed != SettingsSeed() || oldColor != AdvContourColor ||
           oldWidth != AdvContourWidth;
}

} // namespace tq
