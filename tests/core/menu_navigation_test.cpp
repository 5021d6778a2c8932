#include "core/menu_navigation.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// The menu's labels as the panel holds them: headings at x 20, items at x 62, the
// shortcut texts at x 329, then the advanced-settings row added last.
struct Labels {
    std::vector<MenuLabel> labels;
    std::vector<int> itemY;
};
Labels MenuPanel() {
    Labels m;
    for (double y : {20.0, 190.0, 556.0}) m.labels.push_back({20, y, true});
    const double items[] = {46, 73, 101, 130, 215, 243, 271, 299, 328, 356, 384,
                            411, 439, 467, 495, 581, 609, 637, 665, 694};
    // Panel order is not top-to-bottom: the rows were added in two halves.
    for (int i = 19; i >= 10; --i) m.labels.push_back({62, items[i], true});
    for (int i = 0; i < 10; ++i) m.labels.push_back({62.4, items[i], true});
    for (double y : items) m.labels.push_back({329, y + 3, true});
    m.labels.push_back({62, 723, true});  // "Advanced settings"
    return m;
}

TEST(MainMenuItems, TwentyOneItemsTopToBottomWithoutHeadingsOrShortcutTexts) {
    const Labels m = MenuPanel();
    const std::vector<int> order = MenuItemOrder(m.labels);
    ASSERT_EQ(order.size(), 21u);
    const double expected[] = {46, 73, 101, 130, 215, 243, 271, 299, 328, 356, 384,
                               411, 439, 467, 495, 581, 609, 637, 665, 694, 723};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(m.labels[size_t(order[i])].y, expected[i]) << i;
}

TEST(MainMenuItems, HiddenItemsAndNearColumnsAndEqualRows) {
    std::vector<MenuLabel> labels = {{62, 50, true}, {62, 10, false}, {63.5, 5, true}, {61, 30, true},
                                      {62, 30, true}};
    // The hidden one and the one 1.5 off the column are no items; equal y keeps
    // panel order.
    EXPECT_EQ(MenuItemOrder(labels), (std::vector<int>{3, 4, 0}));
}

constexpr int kItems = 21, kLanguageItem = 16, kLanguages = 14;

TEST(MainMenuKeys, ArrowsWrapAndTheSelectionIsRememberedOnlyByButtonOrKeyboardCloses) {
    MenuNavigation nav;
    EXPECT_FALSE(nav.KeyDown(MenuKey::Down).consumed);  // menu hidden
    nav.Opened(kItems, kLanguageItem);
    EXPECT_EQ(nav.SelIndex(), -1);
    EXPECT_TRUE(nav.KeyDown(MenuKey::Down).consumed);
    EXPECT_EQ(nav.SelIndex(), 0);
    EXPECT_TRUE(nav.KeyDown(MenuKey::Up).consumed);
    EXPECT_EQ(nav.SelIndex(), 20);  // wraps to the advanced-settings item
    EXPECT_TRUE(nav.KeyDown(MenuKey::Down).consumed);
    EXPECT_EQ(nav.SelIndex(), 0);
    nav.Closed();
    nav.Opened(kItems, kLanguageItem);
    nav.SelectMenuItem(-1);
    EXPECT_EQ(nav.SelIndex(), 20);

    // Fresh menu, Up highlights the last item.
    MenuNavigation fresh;
    fresh.Opened(kItems, kLanguageItem);
    fresh.KeyDown(MenuKey::Up);
    EXPECT_EQ(fresh.SelIndex(), 20);

    // Close with the keyboard at item 3; reopen: item 3 again.
    MenuNavigation n2;
    n2.Opened(kItems, kLanguageItem);
    for (int i = 0; i < 4; ++i) n2.KeyDown(MenuKey::Down);
    EXPECT_EQ(n2.KeyDown(MenuKey::Esc).action, MenuKeyResult::Closed);
    EXPECT_FALSE(n2.MenuVisible());
    EXPECT_EQ(n2.LastSel(), 3);
    n2.Opened(kItems, kLanguageItem);
    EXPECT_EQ(n2.SelIndex(), 3);
    // Move to 5 and let the pointer leave: the remembered item stays 3.
    n2.KeyDown(MenuKey::Down);
    n2.KeyDown(MenuKey::Down);
    n2.ClosedByPointerLeave();
    EXPECT_EQ(n2.LastSel(), 3);
    n2.Opened(kItems, kLanguageItem);
    EXPECT_EQ(n2.SelIndex(), 3);
    // A remembered item past a shorter list is not restored.
    n2.KeyDown(MenuKey::Esc);
    n2.Opened(2, -1);
    EXPECT_EQ(n2.SelIndex(), -1);
}

TEST(MainMenuKeys, EnterAndRight) {
    MenuNavigation nav;
    nav.Opened(kItems, kLanguageItem);
    // Nothing highlighted: swallowed, nothing runs.
    MenuKeyResult r = nav.KeyDown(MenuKey::Enter);
    EXPECT_TRUE(r.consumed);
    EXPECT_EQ(r.action, MenuKeyResult::None);
    EXPECT_TRUE(nav.MenuVisible());
    // Right on an ordinary item: swallowed, nothing runs.
    nav.SelectMenuItem(2);
    r = nav.KeyDown(MenuKey::Right);
    EXPECT_TRUE(r.consumed);
    EXPECT_EQ(r.action, MenuKeyResult::None);
    // Enter on it: the menu closes and the item runs.
    r = nav.KeyDown(MenuKey::Enter);
    EXPECT_EQ(r.action, MenuKeyResult::RunItem);
    EXPECT_EQ(r.index, 2);
    EXPECT_FALSE(nav.MenuVisible());
    EXPECT_EQ(nav.LastSel(), 2);
    // Other keys are not the menu's.
    nav.Opened(kItems, kLanguageItem);
    EXPECT_FALSE(nav.KeyDown(MenuKey::Other).consumed);
    EXPECT_FALSE(nav.KeyDown(MenuKey::Left).consumed);
}

TEST(MainMenuKeys, LanguagePopup) {
    for (MenuKey opener : {MenuKey::Right, MenuKey::Enter}) {
        MenuNavigation nav;
        nav.Opened(kItems, kLanguageItem);
        nav.SelectMenuItem(kLanguageItem);
        MenuKeyResult r = nav.KeyDown(opener);
        EXPECT_TRUE(r.consumed);
        ASSERT_EQ(r.action, MenuKeyResult::OpenLanguagePopup);
        EXPECT_TRUE(nav.MenuVisible());
        nav.LanguagePopupOpened(kLanguages, true);
        EXPECT_EQ(nav.LangSelIndex(), 0);
        // Up from the first language wraps to the last; the menu's highlight stays.
        nav.KeyDown(MenuKey::Up);
        EXPECT_EQ(nav.LangSelIndex(), 13);
        EXPECT_EQ(nav.SelIndex(), kLanguageItem);
        nav.KeyDown(MenuKey::Down);
        nav.KeyDown(MenuKey::Down);
        EXPECT_EQ(nav.LangSelIndex(), 1);
        // Keys without a popup meaning go on.
        EXPECT_FALSE(nav.KeyDown(MenuKey::Right).consumed);
        EXPECT_FALSE(nav.KeyDown(MenuKey::Other).consumed);
        r = nav.KeyDown(MenuKey::Enter);
        EXPECT_EQ(r.action, MenuKeyResult::ChooseLanguage);
        EXPECT_EQ(r.index, 1);
        EXPECT_FALSE(nav.MenuVisible());
        EXPECT_FALSE(nav.PopupVisible());
        EXPECT_EQ(nav.LastSel(), kLanguageItem);
    }
    // Left and Esc leave the popup, not the menu; a second Esc closes the menu.
    for (MenuKey back : {MenuKey::Left, MenuKey::Esc}) {
        MenuNavigation nav;
        nav.Opened(kItems, kLanguageItem);
        nav.LanguagePopupOpened(kLanguages, true);  // from the keyboard: Language highlighted
        EXPECT_EQ(nav.SelIndex(), kLanguageItem);
        EXPECT_TRUE(nav.KeyDown(back).consumed);
        EXPECT_FALSE(nav.PopupVisible());
        EXPECT_TRUE(nav.MenuVisible());
        EXPECT_EQ(nav.SelIndex(), kLanguageItem);
        nav.KeyDown(MenuKey::Down);
        EXPECT_EQ(nav.SelIndex(), kLanguageItem + 1);
        EXPECT_EQ(nav.KeyDown(MenuKey::Esc).action, MenuKeyResult::Closed);
    }
    // Opened by the pointer: no highlight moves.
    MenuNavigation nav;
    nav.Opened(kItems, kLanguageItem);
    nav.LanguagePopupOpened(kLanguages, false);
    EXPECT_EQ(nav.SelIndex(), -1);
    EXPECT_EQ(nav.LangSelIndex(), -1);
    // Enter with no language highlighted is swallowed and keeps the menu.
    EXPECT_TRUE(nav.KeyDown(MenuKey::Enter).consumed);
    EXPECT_TRUE(nav.MenuVisible());
    // Down starts at the first language.
    nav.KeyDown(MenuKey::Down);
    EXPECT_EQ(nav.LangSelIndex(), 0);
    // The pointer leaving closes both.
    nav.ClosedByPointerLeave();
    EXPECT_FALSE(nav.MenuVisible());
    EXPECT_FALSE(nav.PopupVisible());
    EXPECT_FALSE(nav.KeyDown(MenuKey::Esc).consumed);
}

} // namespace
} // namespace tq
