#pragma once
// The left column of the window: the "TOOLS" rows (crop, resize, rotation, text and
// watermark, texture, frame), the "ARTISTIC FILTERS" heading with the category lists
// the effect side puts under it, and the "Manual brush" and "Default Image" buttons at
// the bottom. It scrolls when the window is short, with its scroll cues.
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tq {

class ScrollCues;

class LeftPanel : public QWidget {
    Q_OBJECT
public:
    enum Tool { Crop, Resize, Rotation, Text, Texture, Frame, kToolCount };

    explicit LeftPanel(QWidget* parent);

    // The category lists go between the heading and the bottom buttons.
    void AddCategories(QWidget* categories);
    // On a later pass of the event loop, once the panel took its new height: scrolls so
    // that `target` shows 4 units below the top, if `stillWanted` still says so.
    void ScrollToLater(QWidget* target, std::function<bool()> stillWanted);
    // The bottom buttons sit 48 below the categories or at the bottom of the visible
    // panel; the content ends 15 below them. Notes the new content height, updates the cues.
    void RepositionPictos();
    ScrollCues& Cues() { return *cues_; }
    QWidget* ToolRow(Tool tool) const { return rows_[size_t(tool)]; }
    QLabel* ToolLabel(Tool tool) const;

    QScrollArea* scroll = nullptr;  // PresentedScrollBox2
    QWidget* content = nullptr;
    QPushButton* manualBrushButton = nullptr;
    QPushButton* defaultImageButton = nullptr;

signals:
    void toolClicked(int tool);
    // The panel is painting: the icons follow their labels' colours.
    void painting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TintToolIcons();

    std::array<QWidget*, kToolCount> rows_{};
    QLabel* filtersLabel_ = nullptr;
    ScrollCues* cues_ = nullptr;
    bool repositioning_ = false;
};

} // namespace tq
