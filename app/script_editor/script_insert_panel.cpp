/*
 * Turns the table from ScriptInsertButtons() into a column of captions and buttons, and a click
 * into an edit of the script text. controls_ ties each widget to its table entry, and the
 * language, colour and lookup methods walk that list. A click goes to Clicked, which takes the
 * entry's fixed text or has lines built from state_ or a picked file, and hands them to
 * InsertLines. There InsertScriptLine decides where a line belongs, and the document is edited to
 * match.
 */
#include "app/script_editor/script_insert_panel.h"

#include "app/shell/prompts.h"
#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "scripting/script_insert_placement.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>

#include <cstring>

namespace tq {

namespace {

constexpr int kTitleHeight = 25;
constexpr int kButtonWidth = 200, kButtonHeight = 28;

bool Is(const ScriptInsertButton& b, const char* name) { return std::strcmp(b.Name, name) == 0; }

} // namespace

ScriptInsertPanel::ScriptInsertPanel(QWidget* parent, QPlainTextEdit& text, Prompts& prompts)
    : QWidget(parent), text_(text), prompts_(prompts) {
    setObjectName(QStringLiteral("scriptInsertPanel"));
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("scriptInsertTitle"));
    title->setAlignment(Qt::AlignCenter);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scriptInsertScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QString::fromLatin1(kTransparentScrollSheet));
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("scriptInsertColumn"));
    // The buttons are lower than the style's: less padding.
    column->setStyleSheet(QStringLiteral("#scriptInsertColumn { background: transparent; }"
                                         " QPushButton { padding-top: 4px; padding-bottom: 4px; }"));
    int bottom = 0;
    for (const ScriptInsertButton& b : ScriptInsertButtons()) {
        QWidget* control = nullptr;
        // An entry with an empty hint becomes a group caption, any other a button; later code
        // tells the two apart by widget type.
        if (!*b.Hint) {
            auto* caption = new QLabel(column);
            caption->setGeometry(9, b.Y, kButtonWidth - 4, 18);
            control = caption;
        } else {
            auto* button = new QPushButton(column);
            button->setProperty(kStyleLookupProperty, QStringLiteral("ghostbuttonstyle"));
            button->setGeometry(5, b.Y, kButtonWidth, kButtonHeight);
            button->setCursor(Qt::PointingHandCursor);
            button->setToolTip(QString::fromUtf8(b.Hint));
            button->setProperty("syntaxHint", true);  // the command's syntax, never translated
            // The handler refers to the table entry itself and controls_ keeps its address, so the
            // table must outlive the panel and its entries must stay in place.
            connect(button, &QPushButton::clicked, this, [this, &b] { Clicked(b); });
            control = button;
        }
        control->setObjectName(QString::fromLatin1(b.Name));
        controls_.emplace_back(control, &b);
        // QRect::bottom() is top + height - 1, hence the 1: a button at Y 100 with height 28 gives
        // 128, and as the lowest control it makes the column 132 high.
        bottom = std::max(bottom, control->geometry().bottom() + 1);
    }
    column->resize(kButtonWidth + 10, bottom + 4);
    scroll->setWidget(column);
    // Both calls walk controls_, so they have to come after the loop that fills it.
    Retranslate();
    Recolor();
}

void ScriptInsertPanel::Recolor() {
    const auto css = [](AlphaColor c) { return QColor::fromRgba(ThemeTextColor(c)).name(); };
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(0xFFCCCCCCu)));
    for (const auto& [control, b] : controls_)
        if (auto* caption = qobject_cast<QLabel*>(control))
            caption->setStyleSheet(QStringLiteral("color: %1; font-size: 11pt;").arg(css(0xFF8A94A6u)));
}

void ScriptInsertPanel::resizeEvent(QResizeEvent*) {
    title->setGeometry(0, 0, width(), kTitleHeight);
    scroll->setGeometry(0, kTitleHeight, width(), std::max(0, height() - kTitleHeight));
}

void ScriptInsertPanel::Retranslate() {
    title->setText(Translate(QStringLiteral("Insert command")));
    for (const auto& [control, b] : controls_) {
        const QString caption = Translate(QString::fromUtf8(b->Caption));
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(caption);
        else if (auto* button = qobject_cast<QPushButton*>(control))
            button->setText(caption);
    }
}

// A caption's name gives null too, because the cast to QPushButton fails.
QPushButton* ScriptInsertPanel::Button(const char* name) const {
    for (const auto& [control, b] : controls_)
        if (Is(*b, name)) return qobject_cast<QPushButton*>(control);
    return nullptr;
}

void ScriptInsertPanel::SetCurrentState() {
    if (currentState) state_ = currentState();
}

// Reads the text and the caret afresh for each line, because the line before it has changed both.
// An empty list leaves the text alone and just gives it the focus.
void ScriptInsertPanel::InsertLines(const QStringList& lines) {
    for (const QString& line : lines) {
        const QTextDocument* document = text_.document();
        QStringList before;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) before << block.text();
        if (before.size() == 1 && before.front().isEmpty()) before.clear();  // an empty text has no line
        const int caretLine = text_.textCursor().blockNumber();
        const ScriptInsertPlacement placed = InsertScriptLine(before, caretLine, line);
        // The same change made in place, so that it is one step of the text's undo.
        QTextCursor cursor(text_.document());
        if (placed.Lines.size() == before.size()) {  // the blank caret line replaced
            cursor = QTextCursor(document->findBlockByNumber(placed.CaretLine));
            // Selects the whole caret line, so that insertText also replaces any spaces on it.
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(line);
        } else if (before.isEmpty()) {
            cursor.insertText(line);
        } else {
            cursor = QTextCursor(document->findBlockByNumber(placed.CaretLine - 1));
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertText(QStringLiteral("\n") + line);
        }
        // The next pass starts from this caret, which is what puts a second line below the first.
        QTextCursor caret(document->findBlockByNumber(placed.CaretLine));
        caret.movePosition(QTextCursor::EndOfBlock);
        text_.setTextCursor(caret);
    }
    text_.setFocus();
}

// Fixed text comes before the name checks, and a name that matches none of them inserts nothing.
// The branches that use state_ refresh it first, so the line shows the settings at the moment of
// the click.
void ScriptInsertPanel::Clicked(const ScriptInsertButton& b) {
    // InsertLines does not check this itself, and edits through a QTextCursor work even on a
    // read-only editor.
    if (text_.isReadOnly()) return;  // a script runs
    if (*b.Fixed) {
        InsertLines({QString::fromUtf8(b.Fixed)});
    } else if (Is(b, "BtnInsEffect")) {
        SetCurrentState();
        InsertLines(InsertEffectLines(state_));
    } else if (Is(b, "BtnInsTexture")) {
        SetCurrentState();
        InsertLines({InsertTextureLine(state_)});
    } else if (Is(b, "BtnInsFrame")) {
        SetCurrentState();
        InsertLines({InsertFrameLine(state_)});
    } else if (Is(b, "BtnInsBrushFrame")) {
        SetCurrentState();
        InsertLines({InsertBrushstrokesFrameLine(state_)});
    } else if (Is(b, "BtnInsWatermark")) {
        const QString filter = Translate(QStringLiteral("Image files")) +
                               QStringLiteral("|*.png;*.jpg;*.jpeg;*.bmp;*.webp|") +
                               Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
        InsertLines(InsertWatermarkLines(prompts_.OpenFile(Translate(QStringLiteral("Select image file")), filter)));
    }
}

} // namespace tq
