#pragma once
// The six effect categories of the left panel ("ARTISTIC FILTERS"): each a pill with
// its icon, caption and arrow, over the list of its effects. Opening one closes the
// others; the chosen effect's item carries the accent bar. What choosing does is the
// effect side's (`itemClicked`).
#include <QWidget>

#include <array>

class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace tq {

class RoundedRect;

class CategoryLists : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 6;

    explicit CategoryLists(QWidget* parent);
    // The lists report their clicks and light up hovered items (once the window's
    // other parts exist).
    void Wire();

    // Opens or closes category `index` (0..5); opening one closes the five others.
    void SetOpen(int index, bool open);
    bool IsOpen(int index) const { return open[size_t(index)]; }
    // Only `list` keeps a selection, at `index`; the accent bar marks it.
    void ShowSelection(QListWidget* list, int index);
    // The accent bar beside item `index` of `list` (hidden when there is none to mark).
    void PlaceAccent(QListWidget* list, int index);
    // The category (0..5) whose part holds `w`, or -1.
    int CategoryOf(QWidget* w) const;
    // The list of category `index` takes the keyboard focus at its chosen item (the
    // first when none); false when the list is closed.
    bool FocusList(int index);
    // Each arrow shows whether its category is open.
    void SyncArrows();
    // The category icons take their captions' colours.
    void TintIcons();
    // The captions and the list items in the language shown; the captions fitted.
    void RetranslateCaptions();
    void RetranslateItems();
    void FitCaptions();
    // Every category closed.
    void CollapseAll();
    // At start: the selected effect's item is current in its list (painting, stylize
    // and the classic painters).
    void MarkCurrent(int effect);
    // After a language switch: the selected effect's item current again, with its
    // accent bar.
    void Remark(int effect);

    std::array<QWidget*, kCount> expanders{};
    std::array<RoundedRect*, kCount> pills{};
    std::array<QToolButton*, kCount> buttons{};
    std::array<QListWidget*, kCount> lists{};
    std::array<bool, kCount> open{};

signals:
    // Item `index` of category `category` (1..6) was clicked.
    void itemClicked(int category, int index);
    // Category `index` opened: the panel brings its pill into view.
    void opened(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillLists();

    QWidget* accentBar_ = nullptr;
    QListWidgetItem* hovered_ = nullptr;
};

} // namespace tq
