/*
 * Inserts a clickable index of command words between the title of the reference and its body.
 * Build works in two passes: it first writes the index rows, pushing one hotspot per word in the
 * order of IndexWords, and then searches the body for each word and fills the TargetLine of the
 * hotspot with the same index. The second pass needs bodyStart_, which is known only once the
 * index is complete.
 */
#include "scripting/script_reference_builder.h"

#include "scripting/script_reference_text.h"

#include <algorithm>

namespace tq {

bool IsReferenceCommandLine(const QString& line, const QString& word) {
    if (line.isEmpty() || line.at(0) == QLatin1Char(' ') || line.at(0) == QLatin1Char('\t')) return false;
    if (line == word) return true;
    // The size test keeps at() in range, and the blank test keeps TEXT from matching "TEXTURE #2
    // 30 1".
    return line.size() > word.size() && line.startsWith(word) && line.at(word.size()) == QLatin1Char(' ');
}

const QStringList& ScriptReferenceBuilder::IndexWords() {
    static const QStringList words = {
        QStringLiteral("ANTIALIASING"), QStringLiteral("BLEND"),        QStringLiteral("CANVAS"),
        QStringLiteral("CLEAR"),        QStringLiteral("CONTOUR"),      QStringLiteral("EFFECT"),
        QStringLiteral("ENHANCE"),      QStringLiteral("FONT"),         QStringLiteral("FRAME"),
        QStringLiteral("LOAD"),         QStringLiteral("LUT_EMBEDDED"), QStringLiteral("LUT_FILE"),
        QStringLiteral("NOCLEAR"),      QStringLiteral("PALETTE_FILE"), QStringLiteral("RESET"),
        QStringLiteral("RESIZE"),       QStringLiteral("SAVE"),         QStringLiteral("SEED"),
        QStringLiteral("SVG"),          QStringLiteral("SWAP"),         QStringLiteral("TEXT"),
        QStringLiteral("TEXTURE"),      QStringLiteral("TRUCHET_SET"),  QStringLiteral("TRUCHET_TILE"),
        QStringLiteral("WATERMARK"),
    };
    return words;
}

ScriptReferenceBuilder ScriptReferenceBuilder::Build(const QString& source) {
    ScriptReferenceBuilder r;
    const QStringList sourceLines = source.split(QLatin1Char('\n'));
    QStringList& out = r.lines_;
    for (int i = 0; i < 2 && i < sourceLines.size(); ++i) out << sourceLines.at(i);
    out << QString() << QStringLiteral("QUICK INDEX  (click a command to jump)") << QString(38, QLatin1Char('-'));

    const QStringList& words = IndexWords();
    for (int first = 0; first < words.size(); first += kWordsPerRow) {
        QString row;
        for (int k = 0; k < kWordsPerRow && first + k < words.size(); ++k) {
            const QString& word = words.at(first + k);
            ReferenceIndexHotspot spot;
            spot.LineIndex = int(out.size());
            // The column is right only while each word is shorter than kColumnStep: ANTIALIASING
            // has 12 characters and gets 2 blanks, so BLEND starts at 14. A word of 14 or more
            // would shift the rest of its row away from its hotspots.
            spot.StartCol = kColumnStep * k;
            spot.Len = int(word.size());
            r.hotspots_.push_back(spot);
            row += word;
            // The third word of a row is not padded.
            if (k + 1 < kWordsPerRow) row += QString(std::max(kColumnStep - int(word.size()), 1), QLatin1Char(' '));
        }
        // A short last row keeps no padding after its last word.
        while (row.endsWith(QLatin1Char(' '))) row.chop(1);
        out << row;
    }
    out << QString();
    r.bodyStart_ = int(out.size());
    for (int i = 2; i < sourceLines.size(); ++i) out << sourceLines.at(i);

    for (int w = 0; w < words.size(); ++w) {
        // Starting at bodyStart_ matters, because an index row such as "LOAD" plus blanks would
        // itself match. The first match wins, so later uses in a full example don't take the jump.
        for (int line = r.bodyStart_; line < out.size(); ++line) {
            if (IsReferenceCommandLine(out.at(line), words.at(w))) {
                r.hotspots_[size_t(w)].TargetLine = line;
                break;
            }
        }
    }
    r.text_ = out.join(QLatin1Char('\n'));
    return r;
}

ScriptReferenceBuilder ScriptReferenceBuilder::BuildDefault() {
    return Build(ScriptReferenceSourceText());
}

} // namespace tq
