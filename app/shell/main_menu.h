#pragma once
// The main menu: a rounded panel of labels under three headings (file, edit, help)
// opened by the menu button, F10 or Ctrl+L, with the language popup beside its
// Language row. Each row runs a command of the window; the shortcut text at the right
// of a row runs it too. The keys while the menu is open follow MenuNavigation; the
// menu closes when the pointer leaves it.
#include "core/menu_navigation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace tq {

class RoundedRect;

class MainMenu : public QObject {
    Q_OBJECT
public:
    struct Row {
        const char* name;      // object name of the item label
        const char* text;      // English text
        const char* shortcut;  // shortcut text ("" for none)
        const char* icon;
        int y;
        bool hidesMenu;        // a pointer click hides the menu before the command runs
    };
    // The designed rows, top to bottom (the advanced-settings row is added below them).
    static const std::vector<Row>& Rows();

    // `window` hosts the panel and the popup; `run(name)` runs the command of item
    // `name`; `chooseLanguage(index)` switches to language `index`.
    MainMenu(QWidget* window, std::function<void(const QString& name)> run,
              std::function<void(int index)> chooseLanguage);
    ~MainMenu() override;

    RoundedRect* Container() const { return FContainer; }
    QWidget* LanguagePopup() const;  // nullptr until first opened
    bool IsOpen() const;
    bool PopupVisible() const;

    // The menu button: opens or closes the menu.
    void ButtonClick();
    // Closes the language popup and the menu, remembering the highlighted item.
    void Close();
    // A key (table number) while the menu may be open; true when the menu took it.
    bool KeyDown(int keyCode);
    // The Language item: creates the popup on first use and shows or hides it.
    void LanguageMIClick();
    void OpenLanguagePopupFromKeyboard();

    // The navigable items, top to bottom, as the last opening found them.
    const std::vector<QLabel*>& Items() const { return FItems; }
    std::vector<QLabel*> LanguageItems() const;
    QLabel* Item(const QString& name) const;
    const MenuNavigation& Navigation() const { return FNav; }
    // Repaints the highlight colours (after a theme switch).
    void Repaint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildMenuItems();
    void Highlight();
    void PointerLeft();
    void RunLabel(QLabel* label);
    void PlacePopup();

    QWidget* FWindow;
    RoundedRect* FContainer = nullptr;
    QPointer<RoundedRect> FPopup;
    std::vector<QLabel*> FAllItems;  // the item labels in panel order
    std::vector<QLabel*> FItems;     // `FMenuItems`
    std::vector<QLabel*> FLangItems;
    std::vector<QLabel*> FKeyLabels, FHeadings;
    MenuNavigation FNav;
    QLabel* FHover = nullptr;
    int FFullHeight = 0;
    std::function<void(const QString&)> FRun;
    std::function<void(int)> FChooseLanguage;
};

} // namespace tq
