#pragma once
// The scroll cues of one side column: "▾" at the bottom right while more content lies
// below, "▴" at the top right while more lies above; a click pages the column.
#include <QObject>

class QLabel;
class QScrollArea;
class QWidget;

namespace tq {

class ScrollCues : public QObject {
public:
    // The cues sit on `column` (which does not scroll) at its right edge and follow
    // `box`; `names` prefixes their object names ("leftPanel" gives "leftPanelDownCue").
    ScrollCues(QScrollArea* box, QWidget* column, const QString& names);

    // Each cue shows only while content lies its way.
    void Update();
    // A click on `cue`: one page its way.
    void Page(QLabel* cue);

    QLabel* down = nullptr;
    QLabel* up = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* box_;
    QWidget* column_;
};

} // namespace tq
