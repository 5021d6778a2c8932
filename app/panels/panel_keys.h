#pragma once
// The keys the window's key handler passes to the open side panel: the arrows move a
// gallery's selection, Enter applies and Esc cancels.
#include <functional>

class QWidget;

namespace tq {

class PanelKeys {
public:
    virtual ~PanelKeys() = default;
    // Arrows: -1 for Left and Up, +1 for Right and Down; vertical for Up and Down.
    virtual void NavigateGallery(int delta, bool vertical) = 0;
    // Enter (apply) or Esc (cancel); true when the panel took the key.
    virtual bool PanelKeyDown(int qtKey) = 0;
};

// The panels' own Enter and Esc: Esc cancels; Enter cancels when Cancel has the focus
// and applies otherwise. True when the key was one of them.
bool ApplyOrCancelKey(int qtKey, bool cancelHasFocus, const std::function<void()>& apply,
                      const std::function<void()>& cancel);

// A panel's plate: a rounded rectangle in the panel's "fillColor" (the theme sets it),
// the dark theme's plate colour until then.
void PaintPanelPlate(QWidget* panel);

} // namespace tq
