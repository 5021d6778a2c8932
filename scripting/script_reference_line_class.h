#pragma once
// How the reference panel colours each line of the reference text: its class, read
// from the line and the one below it, and the colour and weight of each class in the
// dark and the light theme.
#include <QRgb>
#include <QString>
#include <QStringList>

#include <vector>

namespace tq {

enum class ReferenceLineClass { Blank, Normal, Heading, Comment, Command, Example };

struct ReferenceLineStyle {
    QRgb Color = 0;  // opaque
    bool Bold = false;
};

// The class of line `index` of `lines`, first rule that applies: blank after trimming;
// a line starting "--" or "==", or the line above one, is a heading; "# ..." or "#"
// (leading blanks ignored) a comment; an indented line is an example when it starts
// "Example:" after its blanks, else normal; an unindented line whose first word is
// in capitals, at least 2 characters long and starts with a letter A-Z is a command.
ReferenceLineClass ClassifyReferenceLine(const QStringList& lines, int index);

ReferenceLineStyle ReferenceLineStyleFor(ReferenceLineClass lineClass, bool darkTheme);

// The top of each line in the panel's content: the first at 0, each next one below the
// previous by `lineHeight` after a line with text, by `emptyLineHeight` after an empty one.
std::vector<float> ReferenceLineTops(const QStringList& lines, float lineHeight, float emptyLineHeight);

// The caret moves of a jump to line `target`: first to the returned `.first` line (the
// last line that is still visible with `target` on top), then to `target`, so that the
// view scrolls until `target` is its top line. {-1, -1} when there is nothing to do
// (a target outside the text or no line height).
std::pair<int, int> ReferenceJumpCaretLines(int target, int lineCount, float viewHeight, float lineHeight);

} // namespace tq
