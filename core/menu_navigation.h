#pragma once
// The keyboard side of the main menu, without widgets: which labels are items, the
// highlighted item and language, and what a key does while the menu is open.
//
// Items are the visible labels in the item column (x within 1 of 62), top to bottom;
// headings and shortcut texts sit elsewhere and are never items. Up and Down move
// with wrap-around, Enter runs the item (and closes the menu), Enter or Right on the
// Language item opens the language popup, whose languages move the same way; Left or
// Esc leaves the popup, Esc closes the menu. The highlighted item is remembered when
// the menu is closed by the button or the keyboard, not when the pointer leaves it.
#include <vector>

namespace tq {

struct MenuLabel {
    double x = 0, y = 0;
    bool visible = true;
};

// Indices of the item labels of `labels` (in panel order), sorted by y (equal y
// keeps panel order).
std::vector<int> MenuItemOrder(const std::vector<MenuLabel>& labels);

enum class MenuKey { Up, Down, Left, Right, Enter, Esc, Other };

struct MenuKeyResult {
    enum Action {
        None,
        RunItem,           // the menu was closed; run item `index`
        OpenLanguagePopup, // open (or keep) the popup, then LanguagePopupOpened
        ChooseLanguage,    // the menu was closed; choose language `index`
        Closed             // the menu was closed
    };
    bool consumed = false;
    Action action = None;
    int index = -1;
};

class MenuNavigation {
public:
    bool MenuVisible() const { return menuVisible_; }
    bool PopupVisible() const { return popupVisible_; }
    int SelIndex() const { return sel_; }
    int LastSel() const { return lastSel_; }
    int LangSelIndex() const { return langSel_; }
    int ItemCount() const { return itemCount_; }

    // The menu became visible with `itemCount` items, the Language item at
    // `languageItem` (-1: none); the remembered selection comes back when valid.
    void Opened(int itemCount, int languageItem);
    // Closed by the button, the keyboard or a command: the selection is remembered.
    void Closed();
    // Closed because the pointer left it: the selection is left as it is.
    void ClosedByPointerLeave();
    // The language popup was opened (or shown again) with `languageCount` entries.
    // From the keyboard the Language item and the first language are highlighted.
    void LanguagePopupOpened(int languageCount, bool fromKeyboard);
    void LanguagePopupHidden() { popupVisible_ = false; }

    // With an empty list nothing happens; below 0 wraps to the last, past the last to 0.
    void SelectMenuItem(int i);
    void SelectLanguageItem(int i);

    // A key while the menu may be open; not consumed when it is hidden.
    MenuKeyResult KeyDown(MenuKey key);

private:
    bool menuVisible_ = false, popupVisible_ = false;
    int itemCount_ = 0, languageItem_ = -1, langCount_ = 0;
    int sel_ = -1, lastSel_ = -1, langSel_ = -1;
};

} // namespace tq
