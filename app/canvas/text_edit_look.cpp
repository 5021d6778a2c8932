/*
 * Builds the edit's style sheet from the stored colour, family, weight and style and a point size
 * worked out afresh. The constructor, SetPrompt, SetStyle and the edit's own textChanged signal
 * all end in Refresh, which asks PointSize for the size and applies the sheet.
 */
#include "app/canvas/text_edit_look.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace tq {

TextEditLook::TextEditLook(QLineEdit* edit) : edit_(edit) {
    textChanged_ = QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { Refresh(); });
    Refresh();
}

// The connection's context is the edit, which may outlive this object, while the lambda uses
// `this`; it has to be cut here.
TextEditLook::~TextEditLook() { QObject::disconnect(textChanged_); }

void TextEditLook::SetPrompt(const QString& prompt) {
    edit_->setPlaceholderText(prompt);
    Refresh();
}

void TextEditLook::SetStyle(QColor colour, const QString& family, bool bold, bool italic) {
    colour_ = colour;
    family_ = family;
    bold_ = bold;
    italic_ = italic;
    Refresh();
}

int TextEditLook::PointSize() const {
    if (!edit_->text().isEmpty() || edit_->placeholderText().isEmpty()) return kTypedPointSize;
    QFont font = edit_->font();
    if (!family_.isEmpty()) font.setFamily(family_);
    font.setBold(bold_);
    font.setItalic(italic_);
    // The edit's text margins and the frame Qt keeps around the text.
    const int room = edit_->width() - 16;
    int points = kTypedPointSize;
    // An edit 216 wide leaves room for 200, and the first size from 24 down whose prompt is at
    // most 200 wide is taken. At 12 the loop ends without measuring, so a very long prompt can
    // still be cut off.
    for (; points > kSmallestPromptPointSize; --points) {
        font.setPointSize(points);
        if (QFontMetrics(font).horizontalAdvance(edit_->placeholderText()) <= room) break;
    }
    return points;
}

void TextEditLook::Refresh() {
    QString sheet = QStringLiteral("QLineEdit { background: transparent; border: none; color: rgba(%1,%2,%3,%4); "
                                   "font-size: %5pt; font-weight: %6; font-style: %7;")
                        .arg(colour_.red())
                        .arg(colour_.green())
                        .arg(colour_.blue())
                        .arg(colour_.alpha())
                        .arg(PointSize())
                        .arg(bold_ ? 700 : 400)
                        .arg(italic_ ? QStringLiteral("italic") : QStringLiteral("normal"));
    if (!family_.isEmpty()) sheet += QStringLiteral(" font-family: \"%1\";").arg(family_);
    sheet += QStringLiteral(" }");
    // Refresh runs on every change of the text, but most keystrokes give the same sheet; this
    // spares the edit being restyled each time.
    if (sheet == sheet_) return;
    sheet_ = sheet;
    edit_->setStyleSheet(sheet);
}

} // namespace tq
