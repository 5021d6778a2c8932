/*
 * Turns a table of slider values into text and back. Loading runs in stages: size and line checks
 * on the raw bytes, a test for the legacy format, parsing into a ParameterFileContents, checks on
 * its version and values, and last the copy into the table. Parsing never touches the table, which
 * is why a file can still be refused after it has been read. Saving formats the whole table in
 * memory and hands the bytes to ReplaceFileContents.
 */
#include "workflow/parameter_file.h"

#include "core/translation.h"
#include "gfx/exceptions.h"
#include "workflow/legacy_parameter_file.h"
#include "workflow/parameter_file_text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tq {

namespace {

// The section "[Effect_c_i]" as (c, i), or false.
bool ParseSectionHeader(QStringView inner, int& c, int& i) {
    if (!inner.startsWith(u"Effect_")) return false;
    const qsizetype first = inner.indexOf(u'_');
    const qsizetype second = inner.indexOf(u'_', first + 1);
    // Exactly two underscores are accepted, the first being the one in the prefix: "Effect_3_12"
    // gives (3, 12), while "Effect_3" and "Effect_3_1_2" fail.
    if (second < 0 || inner.indexOf(u'_', second + 1) >= 0) return false;
    if (!ParseParamInt(inner.sliced(first + 1, second - first - 1), c) || !ParseParamInt(inner.sliced(second + 1), i))
        return false;
    return c >= 0 && c < kParamCategoryCount && i >= 0 && i < kParamIndexCount;
}

// Slot 1..5 of a key "<stem>1" .. "<stem>5" (ASCII case ignored), else 0.
int KeySlot(QStringView key, QStringView stem) {
    // The exact length rules out keys such as "Value10" and makes sure there is a last character
    // to read.
    if (key.size() != stem.size() + 1) return 0;
    const char16_t digit = key.back().unicode();
    if (digit < u'1' || digit > u'5' || !SameTextAscii(key.first(stem.size()), stem)) return 0;
    return int(digit - u'0');
}

} // namespace

QByteArray FormatParameterFile(const ParameterTable& table) {
    // Every line is ASCII, so the text is put together as bytes.
    QByteArray text = QByteArrayLiteral("\xEF\xBB\xBF");
    text.reserve(8 * 1024);
    text += "# Tintoramique Parameters File\n";
    text += "# Format: [Effect_Category_Index]\n";
    text += "FormatVersion=" + QByteArray::number(kParameterFileVersion) + "\n";
    text += '\n';
    for (int c = 0; c < kParamCategoryCount; ++c)
        for (int i = 0; i < kParamIndexCount; ++i) {
            const Parameters& rec = table.Params[size_t(c)][size_t(i)];
            bool any = false;
            for (int k = 1; k <= kParamSlotCount; ++k) any |= rec.HasSlider(k);
            // An effect without sliders gets no section at all, not even an empty one.
            if (!any) continue;
            text += "[Effect_";
            text += QByteArray::number(c);
            text += '_';
            text += QByteArray::number(i);
            text += "]\n";
            for (int k = 1; k <= kParamSlotCount; ++k) {
                if (!rec.HasSlider(k)) continue;
                text += "Value";
                // One character holds the slot number, so this works for single digits; KeySlot
                // reads back 1 to 5.
                text += char('0' + k);
                text += '=';
                text += QByteArray::number(rec.Value(k));
                text += '\n';
            }
            text += '\n';
        }
    return text;
}

QStringList ParameterFileLines(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    return QString::fromUtf8(view).split(u'\n');
}

ParameterFileContents ParseParameterFile(const QStringList& lines) {
    ParameterFileContents file;
    ParamFileSection* current = nullptr;
    for (const QString& raw : lines) {
        const QStringView line = TrimParamLine(raw);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            // Any bracketed line closes the open section, so values under a header that cannot be
            // read are dropped and not credited to the effect before it.
            current = nullptr;
            int c = 0, i = 0;
            if (ParseSectionHeader(line.sliced(1, line.size() - 2), c, i)) {
                // Points into the fixed arrays of `file`, so it stays valid while parsing goes on.
                // A header that comes twice continues the same section, and its later values
                // replace the earlier ones.
                current = &file.sections[size_t(c)][size_t(i)];
                current->present = true;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without an equals sign (-1) and lines with nothing before it (0).
        if (eq < 1) continue;
        const QStringView key = TrimParamLine(line.first(eq));
        const QStringView value = TrimParamLine(line.sliced(eq + 1));
        if (SameTextAscii(key, u"FormatVersion")) {
            // The version counts only while no section is open. Of several such lines the last
            // wins, and zero, a negative number or unreadable text all give version 1.
            if (current) continue;
            int v = 0;
            file.version = ParseParamInt(value, v) && v > 0 ? v : 1;
            continue;
        }
        if (!current) continue;
        if (const int k = KeySlot(key, u"Name")) {
            ParamFileSlot& slot = current->bySlot[size_t(k - 1)];
            slot.nameGiven = true;
            slot.name = value.toString();
        } else if (const int k2 = KeySlot(key, u"Value")) {
            int v = 0;
            // A bad value leaves the slot as it was, so a good value from an earlier line for the
            // same slot survives.
            if (!ParseParamInt(value, v)) continue;
            ParamFileSlot& slot = current->bySlot[size_t(k2 - 1)];
            slot.valueGiven = true;
            slot.value = v;
        }
    }
    return file;
}

bool GivesAnyValue(const ParameterFileContents& contents) {
    for (const auto& category : contents.sections)
        for (const ParamFileSection& section : category) {
            if (!section.present) continue;
            for (const ParamFileSlot& slot : section.bySlot)
                if (slot.valueGiven) return true;
        }
    return false;
}

void ApplyParameterFile(const ParameterFileContents& contents, ParameterTable& table) {
    for (int c = 0; c < kParamCategoryCount; ++c)
        for (int i = 0; i < kParamIndexCount; ++i) {
            const ParamFileSection& section = contents.sections[size_t(c)][size_t(i)];
            if (!section.present) continue;
            Parameters& rec = table.Params[size_t(c)][size_t(i)];
            for (int k = 1; k <= kParamSlotCount; ++k) {
                const ParamFileSlot& slot = section.bySlot[size_t(k - 1)];
                if (!rec.HasSlider(k) || !slot.valueGiven) continue;
                // Version 1 values are matched by name as well as by slot, so a value whose name
                // differs from the present slider's is left out. From version 2 on the slot number
                // alone decides.
                if (contents.version < 2 && (!slot.nameGiven || !SameTextAscii(slot.name, rec.Name(k)))) continue;
                // Out-of-range numbers are held, not rejected: 150 becomes 100 and -5 becomes 0.
                rec.SetValue(k, std::clamp(slot.value, 0, 100));
            }
        }
}

ParameterLoadResult LoadParameterFile(const QString& path, ParameterTable& table) {
    ParameterLoadResult result;
    const QFileInfo info(path);
    // The result starts as Missing, so a path that does not exist returns without a message.
    if (!info.exists()) return result;
    auto refuse = [&result](const QString& message) {
        result.kind = ParameterLoadResult::Refused;
        result.message = message;
        return result;
    };
    if (!info.isFile())
        return refuse(Translate(QStringLiteral("The parameter file could not be read.")));
    if (info.size() > kParameterFileMaxBytes)
        return refuse(Translate(QStringLiteral("The parameter file is too large (over 1 MB).")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(Translate(QStringLiteral("The parameter file could not be read.")));
    // The size may have changed since it was looked at: read in pieces and stop past
    // the limit.
    QByteArray bytes;
    char piece[64 * 1024];
    for (;;) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n < 0) return refuse(Translate(QStringLiteral("The parameter file could not be read.")));
        if (n == 0) break;
        bytes.append(piece, qsizetype(n));
        // Checked after every piece, so the buffer grows past the limit by at most one piece of 64
        // KiB, even if the file is still growing.
        if (bytes.size() > kParameterFileMaxBytes)
            return refuse(Translate(QStringLiteral("The parameter file is too large (over 1 MB).")));
    }

    const QStringList lines = ParameterFileLines(bytes);
    // All lines are measured before either reader sees one, so the limit holds for legacy files
    // too.
    for (const QString& line : lines)
        if (line.size() > kParameterFileMaxLineLength)
            return refuse(Translate(QStringLiteral("The parameter file has a line that is too long.")));

    if (IsLegacyParameterFile(lines)) {
        const LegacyConversion conversion = LoadLegacyParameters(lines, table);
        result.kind = ParameterLoadResult::Converted;
        result.message = conversion.message;
        result.selectEffect = conversion.selectEffect;
        return result;
    }
    const ParameterFileContents contents = ParseParameterFile(lines);
    if (contents.version > kParameterFileVersion) {
        QString text = Translate(QStringLiteral("Unsupported parameter file version %d (maximum supported: %d)."));
        // Each pass fills the first placeholder still left: a version 3 file puts 3 in the first
        // and 2 in the second. A translation with fewer placeholders is shown without the missing
        // number.
        for (const int n : {contents.version, kParameterFileVersion}) {
            const qsizetype at = text.indexOf(QLatin1String("%d"));
            if (at >= 0) text.replace(at, 2, QString::number(n));
        }
        return refuse(text);
    }
    // This is the last check before the table is written, so a refused file leaves no partial
    // changes. Values for slots without a slider count here too, although ApplyParameterFile skips
    // them.
    if (!GivesAnyValue(contents)) return refuse(Translate(QStringLiteral("The file is not a parameter file.")));
    ApplyParameterFile(contents, table);
    result.kind = ParameterLoadResult::Applied;
    return result;
}

void SaveParameterFile(const QString& path, const ParameterTable& table, const FileContentWriter& writer) {
    ReplaceFileContents(path, FormatParameterFile(table), writer);
}

} // namespace tq
