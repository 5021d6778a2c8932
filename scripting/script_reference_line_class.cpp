/*
 * Computes how the reference text is coloured, where each line sits and how a jump scrolls. The
 * functions keep no state: a line is classified from its text and the next line, and the class
 * then selects a style.
 */
#include "scripting/script_reference_line_class.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

bool StartsAsRule(const QString& line) {
    return line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("=="));
}

QString WithoutLeadingBlanks(const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace()) ++i;
    return line.mid(i);
}

bool IsCapitalWord(const QString& word) {
    if (word.size() < 2) return false;
    const char16_t first = word.at(0).unicode();
    if (first < u'A' || first > u'Z') return false;
    // Digits, underscores and signs are unchanged by toUpper, so "LUT_FILE" passes while "Colours"
    // fails.
    return word == word.toUpper();
}

} // namespace

ReferenceLineClass ClassifyReferenceLine(const QStringList& lines, int index) {
    if (index < 0 || index >= lines.size()) return ReferenceLineClass::Blank;
    const QString& line = lines.at(index);
    if (line.trimmed().isEmpty()) return ReferenceLineClass::Blank;
    if (StartsAsRule(line)) return ReferenceLineClass::Heading;
    // This comes before the command test, or a title in capitals such as "TEXT" above its rule
    // would count as a command.
    if (index + 1 < lines.size() && StartsAsRule(lines.at(index + 1))) return ReferenceLineClass::Heading;
    const QString stripped = WithoutLeadingBlanks(line);
    // The blank after "#" is required, so a colour line such as "#FFFFFFFF  opaque white" is not a
    // comment.
    if (stripped.startsWith(QLatin1String("# ")) || stripped == QLatin1String("#")) return ReferenceLineClass::Comment;
    if (line.at(0).isSpace())
        return stripped.startsWith(QLatin1String("Example:")) ? ReferenceLineClass::Example : ReferenceLineClass::Normal;
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString firstWord = blank < 0 ? line : line.left(blank);
    return IsCapitalWord(firstWord) ? ReferenceLineClass::Command : ReferenceLineClass::Normal;
}

ReferenceLineStyle ReferenceLineStyleFor(ReferenceLineClass lineClass, bool darkTheme) {
    switch (lineClass) {
    case ReferenceLineClass::Heading: return {darkTheme ? 0xFFFF7F50u : 0xFFC0392Bu, true};
    case ReferenceLineClass::Comment: return {darkTheme ? 0xFF98FB98u : 0xFF1E7A1Eu, false};
    case ReferenceLineClass::Command: return {darkTheme ? 0xFF44BBFFu : 0xFF0066CCu, true};
    case ReferenceLineClass::Example: return {darkTheme ? 0xFFBBBBBBu : 0xFF777777u, false};
    case ReferenceLineClass::Blank:
    case ReferenceLineClass::Normal: break;
    }
    return {darkTheme ? 0xFFFFFFFFu : 0xFF202020u, false};
}

std::vector<float> ReferenceLineTops(const QStringList& lines, float lineHeight, float emptyLineHeight) {
    std::vector<float> tops;
    tops.reserve(size_t(lines.size()));
    float y = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        tops.push_back(y);
        // Only a line of zero length gets the smaller height; one holding just blanks takes a full
        // line. With heights 20 and 10, the lines "a", "", "b" start at 0, 20 and 30.
        y += lines.at(i).isEmpty() ? emptyLineHeight : lineHeight;
    }
    return tops;
}

std::pair<int, int> ReferenceJumpCaretLines(int target, int lineCount, float viewHeight, float lineHeight) {
    // Written as a negation so that a NaN line height is refused too.
    if (target < 0 || target >= lineCount || !(lineHeight > 0)) return {-1, -1};
    // A partly visible line is not counted, and at least one line is assumed. With a view of 205
    // and lines of 20, 10 are visible: target 30 of 100 gives {39, 30}, and target 95 gives {99,
    // 95}.
    const int visible = std::max(int(std::trunc(viewHeight / lineHeight)), 1);
    return {std::min(target + visible - 1, lineCount - 1), target};
}

} // namespace tq
