#pragma once
// Colours the lines of the script reference by their class (headings, command lines,
// comments, examples, the rest), in the palette of the dark or the light theme. A line's
// class is read from the line and the one below it.
#include <QSyntaxHighlighter>

namespace tq {

class ScriptReferenceHighlighter : public QSyntaxHighlighter {
public:
    explicit ScriptReferenceHighlighter(QTextDocument* document, bool darkTheme);

    // Colours the whole text again when the theme changed.
    void SetDarkTheme(bool darkTheme);
    bool DarkTheme() const { return dark_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    bool dark_;
};

} // namespace tq
