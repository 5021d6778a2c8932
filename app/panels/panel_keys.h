#pragma once
// The keys the window's key handler passes to the open side panel: the arrows move a
// gallery's selection, Enter applies and Esc cancels.
namespace tq {

class PanelKeys {
public:
    virtual ~PanelKeys() = default;
    // Arrows: -1 for Left and Up, +1 for Right and Down; vertical for Up and Down.
    virtual void NavigateGallery(int delta, bool vertical) = 0;
    // Enter (apply) or Esc (cancel); true when the panel took the key.
    virtual bool PanelKeyDown(int qtKey) = 0;
};

} // namespace tq
