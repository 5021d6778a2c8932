#pragma once
// The reference shown by the script editor: the source text with a quick index of the
// command words put after its title, and for each word the clickable range it takes
// in the index and the line of the body it jumps to.
#include <QString>
#include <QStringList>

#include <vector>

namespace tq {

// One quick-index word: its place in the final text (line and column from 0, length in
// characters) and the line it jumps to (-1 when none).
struct ReferenceIndexHotspot {
    int LineIndex = 0;
    int StartCol = 0;
    int Len = 0;
    int TargetLine = -1;
};

// True when `line` is not empty, does not start with a blank, and equals `word` or
// starts with `word` followed by one blank (case-sensitive).
bool IsReferenceCommandLine(const QString& line, const QString& word);

class ScriptReferenceBuilder {
public:
    // The 25 words of the quick index in order.
    static const QStringList& IndexWords();
    // Three words per row, 14 columns apart.
    static constexpr int kWordsPerRow = 3;
    static constexpr int kColumnStep = 14;

    // Builds from `source` (title line, its underline, then the body).
    static ScriptReferenceBuilder Build(const QString& source);
    // Builds from the program's reference text.
    static ScriptReferenceBuilder BuildDefault();

    const QString& Text() const { return text_; }      // lines joined by line feeds
    const QStringList& Lines() const { return lines_; }
    const std::vector<ReferenceIndexHotspot>& Hotspots() const { return hotspots_; }
    int BodyStart() const { return bodyStart_; }       // first line after the quick index

private:
    QString text_;
    QStringList lines_;
    std::vector<ReferenceIndexHotspot> hotspots_;
    int bodyStart_ = 0;
};

} // namespace tq
