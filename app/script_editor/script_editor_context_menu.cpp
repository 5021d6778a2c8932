/*
 * Gives the script text a styled context menu of fixed size in place of its standard one. The
 * text's request signal carries a point that is mapped to the editor window, pulled inside it by
 * Placement and turned into screen coordinates for the popup. The four actions call the text
 * edit's own slots. ApplyTheme must run before the first opening, since it also fixes the size
 * Placement works with; the constructor sees to that.
 */
#include "app/script_editor/script_editor_context_menu.h"

#include "app/shell/theme.h"
#include "core/translation.h"

#include <QMouseEvent>
#include <QPlainTextEdit>

#include <algorithm>

namespace tq {

namespace {

// Style sheet colours in the order of the aggregates below; ApplyTheme feeds them to %1 to %4 in
// the same order.
struct MenuColors {
    const char* background;
    const char* border;
    const char* text;
    const char* hover;
};

constexpr MenuColors kDarkMenu{"#314158", "#42526A", "#E6E8EC", "#3D506B"};
constexpr MenuColors kLightMenu{"#FFFFFF", "#C8CDD6", "#1E2A38", "#E9EEF6"};

} // namespace

ScriptEditorContextMenu::ScriptEditorContextMenu(QWidget* window, QPlainTextEdit* text)
    : QMenu(window), window_(window), viewport_(text->viewport()) {
    setObjectName(QStringLiteral("scriptContextMenu"));
    // Its colours are the editor's own, set by ApplyTheme, not the window's pairs.
    setProperty(kThemeSkipProperty, true);
    // The style sheet rounds the corners, so the popup needs a frameless, translucent window; an
    // opaque one would show square corners behind the curve.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    cutAction = addAction(QString(), text, &QPlainTextEdit::cut);
    copyAction = addAction(QString(), text, &QPlainTextEdit::copy);
    pasteAction = addAction(QString(), text, &QPlainTextEdit::paste);
    selectAllAction = addAction(QString(), text, &QPlainTextEdit::selectAll);
    for (QAction* action : actions()) action->setShortcutVisibleInContextMenu(false);
    Retranslate();

    text->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the point in its viewport's coordinates.
    connect(text, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { ShowAt(viewport_->mapTo(window_, pos)); });
    // Any other press in the text closes an open menu.
    viewport_->installEventFilter(this);
    ApplyTheme(IsLightTheme());
}

void ScriptEditorContextMenu::Retranslate() {
    cutAction->setText(Translate(QStringLiteral("Cut")));
    copyAction->setText(Translate(QStringLiteral("Copy")));
    pasteAction->setText(Translate(QStringLiteral("Paste")));
    selectAllAction->setText(Translate(QStringLiteral("Select all")));
}

QPoint ScriptEditorContextMenu::Placement(QPoint inWindow, QSize menu, QSize window) {
    // Each axis is handled alone. In a window 800 wide, a press at x = 700 gives 700 + 172 = 872,
    // past the edge, so x becomes 800 - 172 - 2 = 626. A press at 628 ends exactly at 800 and
    // stays, without the gap.
    QPoint at = inWindow;
    if (at.x() + menu.width() > window.width()) at.setX(window.width() - menu.width() - kEdgeGap);
    if (at.y() + menu.height() > window.height()) at.setY(window.height() - menu.height() - kEdgeGap);
    return at;
}

void ScriptEditorContextMenu::ShowAt(QPoint inWindow) {
    // Captions are fetched at each opening, so a language change needs no notice to the menu.
    Retranslate();
    const QPoint at = Placement(inWindow, size(), window_->size());
    popup(window_->mapToGlobal(at));
}

void ScriptEditorContextMenu::ApplyTheme(bool light) {
    const MenuColors& c = light ? kLightMenu : kDarkMenu;
    // 6 pixels around four rows of 160 x 28: 172 x 124 in all.
    setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 6px; padding: 5px; }"
                                 "QMenu::item { color: %3; background: transparent; border-radius: 4px;"
                                 " font-size: 13px; padding: 0px 0px 0px 12px; margin: 0px;"
                                 " min-width: 148px; max-width: 148px; min-height: 28px; max-height: 28px; }"
                                 "QMenu::item:selected { background: %4; }")
                      .arg(QLatin1String(c.background), QLatin1String(c.border), QLatin1String(c.text),
                           QLatin1String(c.hover)));
    // kSize must agree with the style sheet: a 1 pixel border and 5 of padding make the 6 on each
    // side, and 12 of item padding plus 148 make the 160 wide row. Change them together.
    setFixedSize(kSize);
}

bool ScriptEditorContextMenu::eventFilter(QObject* watched, QEvent* event) {
    // A right press is left out because it asks for the menu again at the new point. The event is
    // passed on, so the closing click still reaches the text.
    if (watched == viewport_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() != Qt::RightButton && isVisible())
        hide();
    return QMenu::eventFilter(watched, event);
}

} // namespace tq
