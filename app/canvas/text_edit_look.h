#pragma once
// How the text tool's edit shows its text: the overlay's colour, family, weight and
// style at 24 pt. While the edit is empty its prompt is drawn in the same font, so a
// prompt too long for the edit in the language shown gets a smaller size instead of
// being cut off; typed text always has the full size.
#include <QColor>
#include <QMetaObject>
#include <QString>

class QLineEdit;

namespace tq {

class TextEditLook {
public:
    explicit TextEditLook(QLineEdit* edit);
    ~TextEditLook();
    TextEditLook(const TextEditLook&) = delete;
    TextEditLook& operator=(const TextEditLook&) = delete;

    void SetPrompt(const QString& prompt);
    void SetStyle(QColor colour, const QString& family, bool bold, bool italic);
    // Sets the style sheet for the edit's present text; called when it changes.
    void Refresh();

    static constexpr int kTypedPointSize = 24;
    static constexpr int kSmallestPromptPointSize = 12;

private:
    int PointSize() const;

    QLineEdit* edit_;
    QColor colour_{255, 255, 255, 191};
    QString family_;
    bool bold_ = false;
    bool italic_ = false;
    QString sheet_;
    QMetaObject::Connection textChanged_;
};

} // namespace tq
