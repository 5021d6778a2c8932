#pragma once
// The script editor's reference panel: the built-in reference of the script language in
// a read-only text box over the editor, its lines coloured by class, with a quick index
// of the command words at the top. A click on an index word (pointer cursor over it)
// scrolls the reference until that command's entry is the top line; once the text is
// scrolled down more than 24 pixels a round arrow brings it back to the top. The text
// is built on the first opening and kept; a theme switch recolours it.
#include "scripting/script_reference_builder.h"

#include <QWidget>

class QAbstractButton;
class QPlainTextEdit;
class QPushButton;

namespace tq {

class RoundedRect;
class ScriptReferenceHighlighter;

class ScriptReferencePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollTopThreshold = 24;

    // Hidden until toggled; `parent` also holds its shadow, just below it.
    explicit ScriptReferencePanel(QWidget* parent);

    // The question-mark icon: shows the panel (building the text on its first opening)
    // or hides it.
    void Toggle();
    void Open();
    // Colours of the dark or the light theme: the panel's fill and the text's palette.
    void ApplyTheme(bool light);
    // Hides the panel whenever the left mouse button is pressed in `widget` (the script text).
    void HideOnPressIn(QWidget* widget);

    // True once the text is in the box.
    bool Built() const { return built_; }
    const ScriptReferenceBuilder& Reference() const { return reference_; }
    // Scrolls until `line` is the top line (as far as the text allows) with the caret at
    // its start; false for a line outside the text.
    bool JumpToLine(int line);
    // Where index word `index` lies in the text box's viewport, 1 pixel wider on each
    // side; empty before the text is built.
    QRect HotspotRect(int index) const;
    // The index word under `viewportPos`, -1 when none.
    int HotspotAt(QPoint viewportPos) const;
    // How far the text is scrolled down, in pixels.
    int ScrolledPixels() const;
    void ScrollToTop();
    QColor FillColor() const { return fill_; }

    QPlainTextEdit* text = nullptr;
    QPushButton* closeButton = nullptr;
    QAbstractButton* scrollTopButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void UpdateScrollTopButton();
    void PlaceShadow();

    RoundedRect* shadow_ = nullptr;
    ScriptReferenceHighlighter* highlighter_ = nullptr;
    ScriptReferenceBuilder reference_;
    QColor fill_;
    bool light_ = false;
    bool built_ = false;
};

} // namespace tq
