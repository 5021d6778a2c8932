/*
 * Turns menu keys into state changes and one result for the caller to act on. KeyDown dispatches
 * first on the popup, then on the menu, and moves highlights through the two Select methods, which
 * share Wrap. The caller reports outside events with Opened, LanguagePopupOpened and the two close
 * methods, and these set the counts that the selections are checked against. Opened must therefore
 * come before any key, because a hidden menu consumes nothing.
 */
#include "core/menu_navigation.h"

#include <algorithm>
#include <cmath>

namespace tq {

// The result holds positions in `labels`, not label numbers, so the caller can map a highlighted
// item straight back to its label. Labels at x = 61 and x = 63 still count as items.
std::vector<int> MenuItemOrder(const std::vector<MenuLabel>& labels) {
    std::vector<int> items;
    for (int i = 0; i < int(labels.size()); ++i) {
        const MenuLabel& l = labels[size_t(i)];
        if (l.visible && std::abs(l.x - 62.0) <= 1.0) items.push_back(i);
    }
    std::stable_sort(items.begin(), items.end(),
                     [&](int a, int b) { return labels[size_t(a)].y < labels[size_t(b)].y; });
    return items;
}

namespace {
// Any overshoot lands on the opposite end. With nothing highlighted (-1), Up asks for -2 and gets
// the last item, while Down asks for 0 and gets the first.
int Wrap(int i, int n) {
    if (i < 0) return n - 1;
    if (i >= n) return 0;
    return i;
}
} // namespace

void MenuNavigation::Opened(int itemCount, int languageItem) {
    menuVisible_ = true;
    popupVisible_ = false;
    itemCount_ = itemCount;
    languageItem_ = languageItem;
    sel_ = -1;
    langSel_ = -1;
    if (lastSel_ >= 0 && lastSel_ < itemCount_) SelectMenuItem(lastSel_);
}

void MenuNavigation::Closed() {
    menuVisible_ = false;
    popupVisible_ = false;
    // Closing with no highlight keeps the older remembered item instead of overwriting it with -1.
    if (sel_ >= 0) lastSel_ = sel_;
    sel_ = -1;
    langSel_ = -1;
}

// lastSel_ is not updated here, and Opened clears sel_, so the next opening restores the item
// remembered before this visit.
void MenuNavigation::ClosedByPointerLeave() {
    menuVisible_ = false;
    popupVisible_ = false;
}

void MenuNavigation::LanguagePopupOpened(int languageCount, bool fromKeyboard) {
    popupVisible_ = true;
    langCount_ = languageCount;
    if (!fromKeyboard) return;
    // The test matters because SelectMenuItem would wrap -1 to the last item.
    if (languageItem_ >= 0) SelectMenuItem(languageItem_);
    SelectLanguageItem(0);
}

void MenuNavigation::SelectMenuItem(int i) {
    if (itemCount_ <= 0) return;
    sel_ = Wrap(i, itemCount_);
}

void MenuNavigation::SelectLanguageItem(int i) {
    if (langCount_ <= 0) return;
    langSel_ = Wrap(i, langCount_);
}

MenuKeyResult MenuNavigation::KeyDown(MenuKey key) {
    MenuKeyResult r;
    if (!menuVisible_) return r;
    if (popupVisible_) {
        switch (key) {
            case MenuKey::Up: SelectLanguageItem(langSel_ - 1); break;
            case MenuKey::Down: SelectLanguageItem(langSel_ + 1); break;
            case MenuKey::Enter:
                if (langSel_ >= 0 && langSel_ < langCount_) {
                    r.action = MenuKeyResult::ChooseLanguage;
                    // The index is copied before Closed, which resets langSel_ to -1.
                    r.index = langSel_;
                    Closed();
                }
                break;
            case MenuKey::Left:
            case MenuKey::Esc:
                // Back to the menu; its highlight stays where it was.
                popupVisible_ = false;
                break;
            default: return r;
        }
        r.consumed = true;
        return r;
    }
    switch (key) {
        case MenuKey::Up: SelectMenuItem(sel_ - 1); break;
        case MenuKey::Down: SelectMenuItem(sel_ + 1); break;
        case MenuKey::Esc:
            Closed();
            r.action = MenuKeyResult::Closed;
            break;
        case MenuKey::Enter:
        case MenuKey::Right:
            if (sel_ < 0 || sel_ >= itemCount_) break;
            if (sel_ == languageItem_) {
                // popupVisible_ stays unchanged here; keys reach the popup only after the caller
                // answers with LanguagePopupOpened.
                r.action = MenuKeyResult::OpenLanguagePopup;
                r.index = sel_;
            } else if (key == MenuKey::Enter) {
                r.action = MenuKeyResult::RunItem;
                r.index = sel_;
                Closed();
            }
            break;
        default: return r;
    }
    r.consumed = true;
    return r;
}

} // namespace tq
