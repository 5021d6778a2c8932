/*
 * Formats each line of the document as a whole: the classifier picks its class, and the class with
 * the theme flag gives one colour and weight.
 */
#include "app/script_editor/script_reference_highlighter.h"

#include "scripting/script_reference_line_class.h"

#include <QTextBlock>
#include <QTextCharFormat>

namespace tq {

ScriptReferenceHighlighter::ScriptReferenceHighlighter(QTextDocument* document, bool darkTheme)
    : QSyntaxHighlighter(document), dark_(darkTheme) {}

void ScriptReferenceHighlighter::SetDarkTheme(bool darkTheme) {
    // Rehighlighting visits every line, so an unchanged theme stops here.
    if (darkTheme == dark_) return;
    dark_ = darkTheme;
    rehighlight();
}

void ScriptReferenceHighlighter::highlightBlock(const QString& text) {
    // The class needs the line below (a heading is the line above its underline).
    QStringList lines{text};
    const QTextBlock next = currentBlock().next();
    // The last line has no follower and is classified alone.
    if (next.isValid()) lines << next.text();
    const ReferenceLineClass lineClass = ClassifyReferenceLine(lines, 0);
    // No format is set, so the palette's text colour applies.
    if (lineClass == ReferenceLineClass::Blank) return;
    const ReferenceLineStyle style = ReferenceLineStyleFor(lineClass, dark_);
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(style.Color));
    format.setFontWeight(style.Bold ? QFont::Bold : QFont::Normal);
    setFormat(0, int(text.size()), format);
}

} // namespace tq
