#include "effects/stylize/truchet_file.h"

#include "effects/stylize/truchet_kinds.h"
#include "gfx/regular_files.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace tq {

namespace {

bool IsBlank(QChar c) { return c.unicode() <= 32; }

QString TrimControl(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

bool IsHeader(const QString& trimmed) {
    const QString header = QString::fromLatin1(kTruchetFileHeader);
    if (trimmed.size() != header.size()) return false;
    for (qsizetype i = 0; i < header.size(); ++i) {
        char16_t x = trimmed[i].unicode(), y = header[i].unicode();
        if (x >= 'A' && x <= 'Z') x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Fields at every "|". A field that starts with a double quote runs to the closing
// quote (a doubled quote stands for one, "|" inside is text); what follows the
// closing quote up to the next "|" is added to it.
QStringList SplitFields(const QString& line) {
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        QString field;
        if (i < n && line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        }
        while (i < n && line[i] != u'|') field += line[i++];
        fields << field;
        if (i >= n) break;
        ++i;  // the "|"; one at the very end gives a last empty field
    }
    return fields;
}

// A 32-bit integer: leading blanks, an optional sign, digits and nothing else.
std::optional<int32_t> ParseInt(const QString& field) {
    qsizetype i = 0;
    while (i < field.size() && field[i] == u' ') ++i;
    const std::string s = field.mid(i).toStdString();
    if (s.empty()) return std::nullopt;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') ++b;
    if (b == e || *b == '+') return std::nullopt;
    int64_t v = 0;
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// A finite decimal number with a point as separator; blanks around it are allowed.
std::optional<double> ParseNumber(const QString& field) {
    const std::string s = field.trimmed().toStdString();
    if (s.empty()) return std::nullopt;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') ++b;
    if (b == e || *b == '+') return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

float Unit(const QString& field, float fallback) {
    const double v = ParseNumber(field).value_or(fallback);
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

std::optional<TruchetTileSet> ParseRow(const QString& line) {
    const QStringList f = SplitFields(line);
    if (f.size() < 8) return std::nullopt;
    const std::optional<int32_t> kind = ParseInt(f[1]);
    if (!kind || *kind < 0 || *kind >= kTruchetKindCount) return std::nullopt;
    TruchetTileSet t;
    t.Name = f[0];
    t.Kind = static_cast<TruchetKind>(*kind);
    t.Bands = std::clamp(ParseInt(f[2]).value_or(1), 1, 8);
    t.Weight = Unit(f[3], 0.1f);
    t.Curvature = Unit(f[4], 0.46f);
    t.Fill = Unit(f[5], 0.0f);
    t.Jitter = Unit(f[6], 1.0f);
    t.Seed = ParseInt(f[7]).value_or(0);
    t.EdgeWeight = f.size() >= 9 ? Unit(f[8], 0.0f) : 0.0f;
    if (t.Name.isEmpty()) t.Name = TruchetKindName(t.Kind);
    return t;
}

} // namespace

QByteArray TruchetTileSetText(const std::vector<TruchetTileSet>& tiles) {
    QByteArray out("\xEF\xBB\xBF");
    out += kTruchetFileHeader;
    out += '\n';
    for (const TruchetTileSet& t : tiles) {
        QString name = t.Name;
        name.replace(u'|', u' ');
        // A line break would cut the row in two.
        name.replace(u'\r', u' ');
        name.replace(u'\n', u' ');
        if (name.isEmpty()) name = TruchetKindName(t.Kind);
        // The reader takes a field that starts with a double quote as quoted text;
        // such a name is written quoted so that it comes back as it was.
        if (name.startsWith(u'"')) name = u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
        // asprintf formats in the C locale whatever the user's locale.
        out += name.toUtf8();
        out += QString::asprintf("|%d|%d|%.4f|%.4f|%.4f|%.4f|%d|%.4f\n", int(t.Kind), int(t.Bands),
                                 double(t.Weight), double(t.Curvature), double(t.Fill), double(t.Jitter),
                                 int(t.Seed), double(t.EdgeWeight))
                   .toUtf8();
    }
    return out;
}

bool SaveTruchetTileSet(const QString& fileName, const std::vector<TruchetTileSet>& tiles) {
    if (tiles.empty()) return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = TruchetTileSetText(tiles);
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::vector<TruchetTileSet> ParseTruchetTileSet(const QByteArray& bytes) {
    std::vector<TruchetTileSet> tiles;
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    QString text = QString::fromUtf8(body);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        const QString trimmed = TrimControl(line);
        if (trimmed.isEmpty() || IsHeader(trimmed)) continue;
        if (std::optional<TruchetTileSet> t = ParseRow(line)) tiles.push_back(std::move(*t));
    }
    return tiles;
}

bool LoadTruchetTileSet(const QString& fileName, std::vector<TruchetTileSet>& tiles) {
    tiles.clear();
    // A named pipe or a device would keep the reader waiting or reading without end.
    if (!IsRegularFile(fileName)) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.size() > kTruchetFileMaxBytes) return false;
    // Read at most one byte past the limit: a file that grew meanwhile is refused too.
    const QByteArray bytes = file.read(kTruchetFileMaxBytes + 1);
    if (bytes.size() > kTruchetFileMaxBytes) return false;
    tiles = ParseTruchetTileSet(bytes);
    return !tiles.empty();
}

} // namespace tq
