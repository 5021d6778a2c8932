/*
 * Runs a drop-down menu made of labels in a rounded container, with a language popup beside it,
 * for both mouse and keyboard. The constructor builds the menu once from Rows(), and later it is
 * only shown, hidden, resized and recoloured; the popup is built on first use. FNav keeps the
 * keyboard selection and its own record of what is open, so it has to be told when the widgets are
 * shown or hidden, and Highlight then paints that record. An item's object name is also its
 * command: mouse and keyboard both end in FRun with that name, or in FChooseLanguage with an
 * index.
 */
#include "app/shell/main_menu.h"

#include "app/shell/rounded_rect.h"
#include "app/shell/svg_icon.h"
#include "core/languages.h"
#include "core/shortcut_keys.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QCursor>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace tq {

namespace {

constexpr int kItemX = 62, kIconX = 20, kItemWidth = 259, kItemHeight = 22;
constexpr int kAdvancedY = 694 + 29;  // the row below the coffee row

// The two colours are functions rather than constants so that each repaint takes the theme in
// force at that moment.
uint32_t NormalColour() { return ThemeTextColor(0xFFD5D5D5); }
uint32_t HighlightColour() { return IsLightTheme() ? 0xFF61B9D2u : 0xFFFFFFFFu; }

// Recolours a label and redraws its icon to match. Headings, key texts and languages have no
// "pairedIcon"; the property then yields null and only the text changes.
void SetLabelColour(QLabel* l, uint32_t argb) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(argb));
    l->setPalette(pal);
    if (auto* icon = qobject_cast<QLabel*>(l->property("pairedIcon").value<QObject*>()))
        icon->setPixmap(SvgIconPixmap(icon->property("iconName").toString(), argb, 20));
}

QLabel* MakeMenuLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize, uint32_t colour) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(colour));
    l->setPalette(pal);
    return l;
}


// `distance` is measured along the diagonal and split evenly over x and y. The menu's 5, 0.4 and
// 0.4 give an offset of about 3.54 each way, a blur radius of 12 and an alpha of 102.
void AddShadow(QWidget* w, double distance, double softness, double opacity) {
    auto* shadow = new QGraphicsDropShadowEffect(w);
    shadow->setOffset(distance * 0.7071, distance * 0.7071);
    shadow->setBlurRadius(softness * 30);
    shadow->setColor(QColor(0, 0, 0, int(opacity * 255)));
    w->setGraphicsEffect(shadow);
}

} // namespace

// The first string is the object name and the command handed to FRun, so renaming it changes what
// the receiver gets. The shortcut is just the text shown at the right; no key is bound here. The
// number is the row's y in the container, and the last flag says whether a mouse click hides the
// menu first.
const std::vector<MainMenu::Row>& MainMenu::Rows() {
    static const std::vector<Row> rows = {
        {"OpenMI", "Open", "CTRL+O", "open", 46, true},
        {"SaveMI", "Save", "CTRL+S", "save", 73, true},
        {"PrintMI", "Print", "CTRL+P", "print", 101, true},
        {"QuitMI", "Quit", "CTRL+Q", "quit", 130, false},
        {"UndoMI", "Undo", "CTRL+Z", "undo", 215, false},
        {"RedoMI", "Redo", "CTRL+SHIFT+Z", "redo", 243, false},
        {"CopyMI", "Copy to clipboard", "CTRL+C", "copy", 271, false},
        {"PasteMI", "Paste from clipboard", "CTRL+V", "paste", 299, false},
        {"SplitViewMI", "View source image", "S", "split", 328, false},
        {"SwapMI", "Swap Source/Result", "F12", "swap", 356, false},
        // F11 stays the full-screen switch: no shortcut text here.
        {"CombineMI", "Combine source/result", "", "combine", 384, true},
        {"BatchMI", "Batch mode", "CTRL+B", "batch", 411, true},
        {"ScriptMI", "Script Editor", "CTRL+E", "script", 439, true},
        {"AutoEnhanceMI", "Auto-enhance", "E", "enhance", 467, false},
        {"ClearCanvasMI", "Clear the canvas", "CTRL+N", "clear", 495, true},
        {"HelpMI", "Help", "F1", "help", 581, false},
        {"LanguageMI", "Language", "CTRL+L", "language", 609, false},
        {"InfoMI", "About Tintoramique", "F2", "info", 637, false},
        {"UpdateMI", "Check for update", "U", "update", 665, true},
        {"CoffeeMI", "How about a coffee?", "C", "coffee", 694, true},
        {"AdvancedMI", "Advanced settings", "A", "gear", kAdvancedY, true},
    };
    return rows;
}

// The window is the parent and so deletes the menu with itself. FWindow must be set before Build,
// which makes the container its child.
MainMenu::MainMenu(QWidget* window, std::function<void(const QString&)> run, std::function<void(int)> chooseLanguage)
    : QObject(window), FWindow(window), FRun(std::move(run)), FChooseLanguage(std::move(chooseLanguage)) {
    setObjectName(QStringLiteral("MainMenu"));
    Build();
}

MainMenu::~MainMenu() = default;

void MainMenu::Build() {
    FContainer = new RoundedRect(FWindow, QStringLiteral("MenuContainer"));
    FContainer->SetFillColor(ToQColor(0xFF314158));
    FContainer->SetStrokeColor(ToQColor(0xFF545F72));
    FContainer->SetStrokeWidth(2);
    FContainer->cornerRadius = 15;
    AddShadow(FContainer, 5, 0.4, 0.4);
    FContainer->installEventFilter(this);
    const struct {
        const char* name;
        const char* text;
        int y;
    } headings[] = {{"FileLabel", "FILE", 20}, {"EditLabel", "EDIT", 190}, {"HelpLabel", "HELP", 556}};
    for (const auto& h : headings) {
        QLabel* l = MakeMenuLabel(FContainer, QString::fromLatin1(h.name), Translate(QString::fromLatin1(h.text)), 14,
                              0xFFB5B5B5);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setGeometry(kIconX, h.y, 200, 20);
        FHeadings.push_back(l);
    }
    for (auto [name, y] : {std::pair{"Line3", 170}, std::pair{"Line4", 536}}) {
        auto* line = new RoundedRect(FContainer, QString::fromLatin1(name));
        line->SetFillColor(ToQColor(0xFF545F72));
        line->setGeometry(kIconX, y, 353 - 2 * kIconX, 1);
    }
    for (const Row& row : Rows()) {
        const QString name = QString::fromLatin1(row.name);
        auto* icon = new QLabel(FContainer);
        icon->setObjectName(name + QStringLiteral("Icon"));
        // Kept on the icon so that SetLabelColour can draw it again in another colour.
        icon->setProperty("iconName", QString::fromLatin1(row.icon));
        icon->setPixmap(SvgIconPixmap(QString::fromLatin1(row.icon), 0xFFD5D5D5, 20));
        icon->setGeometry(kIconX, row.y + 3, 20, 20);
        QLabel* label = MakeMenuLabel(FContainer, name, Translate(QString::fromLatin1(row.text)), 16, 0xFFD5D5D5);
        label->setGeometry(kItemX, row.y, kItemWidth, kItemHeight);
        label->setProperty("pairedIcon", QVariant::fromValue<QObject*>(icon));
        // Leads from the icon back to its label, so that pointing at or clicking the icon counts
        // for the whole row.
        icon->setProperty("pairedLabel", QVariant::fromValue<QObject*>(label));
        QLabel* key = MakeMenuLabel(FContainer, name + QStringLiteral("Key"), QString::fromLatin1(row.shortcut), 13,
                                0xFFD5D5D5);
        key->setProperty("noTranslate", true);
        key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Spans x 229 to 339 and so lies over the right part of the label, which runs from 62 to
        // 321. The pointer meets the key text there, which is why it needs its own link to the
        // label.
        key->setGeometry(353 - 14 - 110, row.y + 3, 110, 17);
        key->setProperty("pairedLabel", QVariant::fromValue<QObject*>(label));
        FKeyLabels.push_back(key);
        for (QLabel* l : {icon, label, key}) {
            l->setCursor(Qt::PointingHandCursor);
            l->installEventFilter(this);
        }
        FAllItems.push_back(label);
    }
    // 723 + 22 + 20 = 765. Remembered because ButtonClick may cut the container shorter in a low
    // window.
    FFullHeight = kAdvancedY + kItemHeight + 20;
    FContainer->setGeometry(14, 90, 353, FFullHeight);
    FContainer->hide();
}

// Null until the popup has been opened for the first time.
QWidget* MainMenu::LanguagePopup() const { return FPopup.data(); }
bool MainMenu::IsOpen() const { return FContainer->isVisible(); }
bool MainMenu::PopupVisible() const { return FPopup && FPopup->isVisible(); }

QLabel* MainMenu::Item(const QString& name) const {
    for (QLabel* l : FAllItems)
        if (l->objectName() == name) return l;
    return nullptr;
}

std::vector<QLabel*> MainMenu::LanguageItems() const { return FLangItems; }

// Collects the container's labels, headings, icons and key texts included, and lets MenuItemOrder
// pick the order the keys walk. Its results are indexes into `geometry`, so `labels` has to grow
// in step with it.
void MainMenu::BuildMenuItems() {
    std::vector<MenuLabel> geometry;
    std::vector<QLabel*> labels;
    for (QObject* o : FContainer->children()) {
        auto* l = qobject_cast<QLabel*>(o);
        if (!l) continue;
        labels.push_back(l);
        // Asks whether the label itself is hidden, whatever the state of the container or the
        // window.
        geometry.push_back({double(l->x()), double(l->y()), l->isVisibleTo(FContainer)});
    }
    FItems.clear();
    for (int i : MenuItemOrder(geometry)) FItems.push_back(labels[size_t(i)]);
}

void MainMenu::ButtonClick() {
    // Undoes the cut of an earlier opening, so a window made taller since then shows the whole
    // menu again.
    FContainer->resize(FContainer->width(), FFullHeight);
    if (FContainer->isVisible()) {
        Close();
        return;
    }
    // With the container at y 90, a window 700 high leaves 600 and the menu of 765 is cut to that;
    // one 1000 high leaves 900 and nothing is cut. In a very low window 200 is the least.
    const int room = std::max(200, FWindow->height() - FContainer->y() - 10);
    if (FContainer->height() > room) FContainer->resize(FContainer->width(), room);
    FContainer->show();
    FContainer->raise();
    // Collected anew at each opening, so the keys follow the labels visible now.
    BuildMenuItems();
    // The place of the language row in FItems, or -1 when it is not among them, for FNav to know
    // which row it is.
    int language = -1;
    for (int i = 0; i < int(FItems.size()); ++i)
        if (FItems[size_t(i)]->objectName() == QLatin1String("LanguageMI")) language = i;
    FNav.Opened(int(FItems.size()), language);
    Highlight();
}

void MainMenu::Close() {
    if (FPopup) FPopup->hide();
    FContainer->hide();
    // FNav has to hear of the closing before Highlight, which reads the selection from it.
    FNav.Closed();
    Highlight();
}

// Leave also comes when the pointer moves from the container onto the popup, which is a sibling
// and not a child. So the real pointer position is tested against both, and the menu goes only
// when it is over neither.
void MainMenu::PointerLeft() {
    const QPoint inMenu = FContainer->mapFromGlobal(QCursor::pos());
    if (FContainer->rect().contains(inMenu)) return;
    if (FPopup && FPopup->isVisible() && FPopup->rect().contains(FPopup->mapFromGlobal(QCursor::pos()))) return;
    FContainer->hide();
    if (FPopup) FPopup->hide();
    FNav.ClosedByPointerLeave();
}

// Sets every colour afresh from FNav, which also wipes out hover colours. An index of -1 matches
// no row, so a closed menu or popup ends up with all its rows in the normal colour.
void MainMenu::Highlight() {
    for (QLabel* l : FKeyLabels) SetLabelColour(l, NormalColour());
    for (QLabel* l : FHeadings) SetLabelColour(l, ThemeTextColor(0xFFB5B5B5));
    const int sel = FNav.MenuVisible() ? FNav.SelIndex() : -1;
    for (int i = 0; i < int(FItems.size()); ++i)
        SetLabelColour(FItems[size_t(i)], i == sel ? HighlightColour() : NormalColour());
    const int lang = FNav.PopupVisible() ? FNav.LangSelIndex() : -1;
    for (int i = 0; i < int(FLangItems.size()); ++i)
        SetLabelColour(FLangItems[size_t(i)], i == lang ? HighlightColour() : NormalColour());
}

void MainMenu::Repaint() { Highlight(); }

// Returns false when the caller should go on with the key: the menu is hidden, or FNav has no use
// for it. Keys without a case are passed on as Other, so that FNav decides on them too.
bool MainMenu::KeyDown(int keyCode) {
    if (!FContainer->isVisible()) return false;
    MenuKey key = MenuKey::Other;
    switch (keyCode) {
        case keycode::Up: key = MenuKey::Up; break;
        case keycode::Down: key = MenuKey::Down; break;
        case keycode::Left: key = MenuKey::Left; break;
        case keycode::Right: key = MenuKey::Right; break;
        case keycode::Enter: key = MenuKey::Enter; break;
        case keycode::Esc: key = MenuKey::Esc; break;
        default: break;
    }
    // The pointer may have opened or closed the popup since the last key.
    if (PopupVisible() != FNav.PopupVisible()) {
        if (PopupVisible()) FNav.LanguagePopupOpened(int(FLangItems.size()), false);
        else FNav.LanguagePopupHidden();
    }
    const MenuKeyResult r = FNav.KeyDown(key);
    if (!r.consumed) return false;
    switch (r.action) {
        case MenuKeyResult::RunItem: {
            // The name is taken and the menu closed before the command runs, so the command starts
            // with the menu out of the way. Unlike a mouse click, this closes the menu whatever
            // the row's flag says.
            const QString name = FItems[size_t(r.index)]->objectName();
            Close();
            if (FRun) FRun(name);
            return true;
        }
        case MenuKeyResult::ChooseLanguage:
            Close();
            if (FChooseLanguage) FChooseLanguage(r.index);
            return true;
        case MenuKeyResult::OpenLanguagePopup: OpenLanguagePopupFromKeyboard(); return true;
        case MenuKeyResult::Closed: Close(); return true;
        case MenuKeyResult::None: break;
    }
    // FNav may have closed the popup in its own record without asking for an action; the widget is
    // brought into line here.
    if (FPopup && !FNav.PopupVisible()) FPopup->hide();
    Highlight();
    return true;
}

void MainMenu::PlacePopup() {
    QLabel* languageItem = Item(QStringLiteral("LanguageMI"));
    if (!FPopup || !languageItem) return;
    const int clientH = FWindow->height();
    // With the container at x 14 this is 14 + 62 + 259 + 5 = 340, left of the container's right
    // edge at 367. The overlap lets the pointer cross to the popup without leaving both.
    const int x = FContainer->x() + languageItem->x() + languageItem->width() + 5;
    int y = FContainer->y() + languageItem->y();
    // Moves the popup up when it would pass the window's lower edge. In a window 800 high it would
    // start at 90 + 609 = 699 and end at 1064, so it goes to 800 - 365 - 5 = 430; it never starts
    // above 5.
    if (y + FPopup->height() > clientH - 5) y = std::max(5, clientH - FPopup->height() - 5);
    FPopup->move(x, y);
}

// Builds the popup on the first call and keeps it; each call then turns it on or off.
void MainMenu::LanguageMIClick() {
    if (!FPopup) {
        auto* popup = new RoundedRect(FWindow, QStringLiteral("LanguagePopup"));
        popup->SetFillColor(ToQColor(ThemeColor(0xFF314158)));
        popup->SetStrokeColor(ToQColor(ThemeColor(0xFF545F72)));
        popup->SetStrokeWidth(2);
        popup->cornerRadius = 10;
        popup->resize(160, 365);
        AddShadow(popup, 4, 0.4, 0.5);
        for (int i = 0; i < kLanguageCount; ++i) {
            QLabel* l = MakeMenuLabel(popup, QStringLiteral("LangOption%1").arg(i),
                                  QString::fromUtf8(LanguageNames[size_t(i)]), 16, NormalColour());
            l->setProperty("noTranslate", true);
            // Marks the label as a language for eventFilter and carries the index that
            // FChooseLanguage receives.
            l->setProperty("languageIndex", i);
            l->setGeometry(15, 5 + 25 * i, 130, 22);
            l->setCursor(Qt::PointingHandCursor);
            l->installEventFilter(this);
            FLangItems.push_back(l);
        }
        popup->hide();
        FPopup = popup;
    }
    // Placed on every call, since the window's height may have changed since the last one.
    PlacePopup();
    if (FPopup->isVisible()) {
        FPopup->hide();
        FNav.LanguagePopupHidden();
    } else {
        FPopup->show();
        FPopup->raise();
        // The flag tells FNav whether the keyboard opened the popup; OpenLanguagePopupFromKeyboard
        // passes true.
        FNav.LanguagePopupOpened(int(FLangItems.size()), false);
    }
    Highlight();
}

void MainMenu::OpenLanguagePopupFromKeyboard() {
    // LanguageMIClick is a toggle, so calling it with the popup already showing would hide it.
    if (!FPopup || !FPopup->isVisible()) LanguageMIClick();
    // The languages stand 25 apart in index order, so sorting by y keeps an item's place in the
    // list equal to its language index. KeyDown relies on that when it hands its index to
    // FChooseLanguage.
    std::stable_sort(FLangItems.begin(), FLangItems.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    FNav.LanguagePopupOpened(int(FLangItems.size()), true);
    Highlight();
}

// The mouse's way to a command. The language row only toggles its popup and leaves the menu open.
// A row with `hidesMenu` puts the menu away before FRun, while one such as Undo leaves it open, so
// it can be clicked several times in a row.
void MainMenu::RunLabel(QLabel* label) {
    const QString name = label->objectName();
    if (name == QLatin1String("LanguageMI")) {
        LanguageMIClick();
        return;
    }
    const auto& rows = Rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return name == QLatin1String(r.name); });
    if (row != rows.end() && row->hidesMenu) {
        FContainer->hide();
        if (FPopup) FPopup->hide();
        FNav.ClosedByPointerLeave();
    }
    if (FRun) FRun(name);
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == FContainer) {
        if (type == QEvent::Leave) PointerLeft();
        return false;
    }
    auto* l = qobject_cast<QLabel*>(watched);
    if (!l) return false;
    // Tested for presence and not for its value, because the first language has index 0.
    if (l->property("languageIndex").isValid()) {
        if (type == QEvent::Enter) SetLabelColour(l, HighlightColour());
        else if (type == QEvent::Leave) SetLabelColour(l, NormalColour());
        else if (type == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const int index = l->property("languageIndex").toInt();
            Close();
            if (FChooseLanguage) FChooseLanguage(index);
            return true;
        }
        return false;
    }
    // An icon or key text stands for the label it is paired with; a label has no such link and
    // stands for itself.
    QLabel* item = l;
    if (auto* paired = qobject_cast<QLabel*>(l->property("pairedLabel").value<QObject*>())) item = paired;
    // Qt sends the release to the widget that was pressed, even when the pointer has moved away.
    // The test against its rectangle lets the user cancel a click by dragging off before letting
    // go.
    if (type == QEvent::Enter) SetLabelColour(item, HighlightColour());
    else if (type == QEvent::Leave) SetLabelColour(item, NormalColour());
    else if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
             l->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        RunLabel(item);
        return true;
    }
    return false;
}

} // namespace tq
