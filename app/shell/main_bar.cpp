/*
 * Puts a row of icon buttons, a notice label and a zoom group on a plate at fixed positions and
 * shows the state it is given. The constructor places the left part once, by a running x; the
 * right cluster gets its x positions from LayOutRightCluster, which has to run again whenever the
 * plate's width changes. Left clicks are for whoever connects to the public buttons, while right
 * clicks on the close and 100 % buttons are caught by the event filter and turned into signals.
 */
#include "app/shell/main_bar.h"

#include "app/shell/rounded_rect.h"
#include "app/shell/svg_icon.h"
#include "app/shell/ui_translation.h"
#include "app/shell/window_widgets.h"
#include "core/translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace tq {

MainBar::MainBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainBar"));
    setFixedHeight(46);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    plate = new RoundedRect(this, QStringLiteral("mainBarRect"));
    row->addWidget(plate);
    menuButton = MakeIconButton(plate, QStringLiteral("menuButton"), QStringLiteral("menu"), QStringLiteral("Menu"));
    menuButton->setFocusPolicy(Qt::StrongFocus);
    menuButton->move(9, 6);
    // One row of the table below: `button` is the address of the member to fill, and `gapBefore`
    // is the space to the left neighbour, wider where a new group starts.
    struct B {
        QToolButton** button;
        const char* name;
        const char* icon;
        const char* hint;
        int gapBefore;
    };
    const B buttons[] = {
        {&openButton, "openButton", "open", "Open image", 16},
        {&saveButton, "saveButton", "save", "Save image", 6},
        {&copyButton, "copyButton", "copy", "Copy to clipboard", 16},
        {&pasteButton, "pasteButton", "paste", "Paste from clipboard", 6},
        {&undoButton, "undoButton", "undo", "Undo", 6},
        {&redoButton, "redoButton", "redo", "Redo", 6},
        {&printButton, "printButton", "print", "Print", 16},
        {&clearCanvasButton, "clearCanvasButton", "clear", "Clear the canvas", 6},
        {&splitViewButton, "splitViewButton", "split", "", 16},
        {&helpButton, "helpButton", "help", "Help", 16},
        {&coffeeButton, "coffeeButton", "coffee", "A cup of coffee?", 6},
    };
    // The right edge of the menu button, at 9 and taken as 34 wide. From 43 the open button lands
    // at 43 + 16 = 59 and the save button at 59 + 34 + 6 = 99.
    int x = 9 + 34;
    for (const B& b : buttons) {
        x += b.gapBefore;
        *b.button = MakeIconButton(plate, QString::fromLatin1(b.name), QString::fromLatin1(b.icon),
                                   QString::fromLatin1(b.hint));
        (*b.button)->move(x, 6);
        x += 34;
    }
    toastLabel = MakeLabel(plate, QStringLiteral("toastLabel"), QString(), 14, 0xFFD5D5D5);
    // After the eleven buttons x is 533, so the notice runs from 557 to 977.
    toastLabel->setGeometry(x + 24, 0, 420, 46);
    memoryUsageButton = new QPushButton(QStringLiteral("Memory usage"), plate);
    memoryUsageButton->setObjectName(QStringLiteral("memoryUsageButton"));
    memoryUsageButton->hide();
    zoomLabel = MakeLabel(plate, QStringLiteral("zoomLabel"), QStringLiteral("100%"), 14, 0xFFD5D5D5);
    zoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomLabel->setFixedSize(60, 34);
    zoomOutButton = MakeIconButton(plate, QStringLiteral("zoomOutButton"), QStringLiteral("zoom_out"), QStringLiteral("Zoom out"));
    zoomFullButton = MakeIconButton(plate, QStringLiteral("zoomFullButton"), QStringLiteral("zoom_100"), QStringLiteral("100% zoom"));
    zoomInButton = MakeIconButton(plate, QStringLiteral("zoomInButton"), QStringLiteral("zoom_in"), QStringLiteral("Zoom in"));
    closeButton = MakeIconButton(plate, QStringLiteral("closeButton"), QStringLiteral("close"),
                                 QStringLiteral("Close Tintoramique (right-click: reset to defaults)"));
    // CommandButtons copies the member pointers, so it can only be used after the loop above has
    // filled them.
    for (QToolButton* b : CommandButtons()) UseIconHover(b);
    for (QToolButton* b : {menuButton, zoomOutButton, zoomFullButton, zoomInButton}) UseIconHover(b);
    // The close button has a hover colour of its own and is therefore in neither list above.
    UseIconHover(closeButton, 0xFFFF0000u);
    closeButton->installEventFilter(this);
    zoomFullButton->installEventFilter(this);
    // The split-view button's white bar, shown while split view is on.
    splitBar = new QWidget(splitViewButton);
    splitBar->setObjectName(QStringLiteral("splitBar"));
    // Lets the mouse through to the button, which would otherwise miss clicks that fall on the
    // bar.
    splitBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    splitBar->setStyleSheet(QStringLiteral("background: #FFFFFF;"));
    splitBar->setAttribute(Qt::WA_StyledBackground);
    // Centred in the button: for one of 34 by 34 the bar starts at x 16 and y 8, the half unit
    // being dropped by the integer division.
    splitBar->setGeometry(splitViewButton->width() / 2 - 1, (splitViewButton->height() - 17) / 2, 3, 17);
    splitBar->hide();
}

// The order repeats that of the table in the constructor; a button added there has to be added
// here too, or it gets no hover look.
std::vector<QToolButton*> MainBar::CommandButtons() const {
    return {openButton, saveButton,        copyButton,      pasteButton, undoButton,  redoButton,
            printButton, clearCanvasButton, splitViewButton, helpButton,  coffeeButton};
}

// Works from right to left, each position taken from the one before, so the order of the moves
// matters. With a plate of 1200, a close button 34 wide and the normal window state: close at
// 1162, zoom in at 1120, 100 % at 1076, zoom out at 1032 and the label at 962, where its 60 units
// end 10 before the zoom-out button.
void MainBar::LayOutRightCluster(bool minimisedOrMaximised) {
    const int barW = plate->width();
    // The close button sits at the far right; the zoom cluster is measured from its left edge.
    closeButton->move(barW - closeButton->width() - 4, 6);
    const int right = closeButton->x();
    zoomInButton->move(right - (minimisedOrMaximised ? 30 : 50) + 8, 6);
    zoomFullButton->move(zoomInButton->x() - 44, 6);
    zoomOutButton->move(zoomFullButton->x() - 44, 6);
    zoomLabel->move(zoomOutButton->x() - 94 + 24, 6);
}

// Changes the look alone: the buttons stay enabled for Qt and still send clicks, so the receiver
// must cope with a click when there is no step to take. The state is also kept in the
// "enabledLook" property.
void MainBar::ShowHistorySteps(bool canUndo, bool canRedo) {
    const struct {
        QToolButton* button;
        const char* icon;
        bool enabled;
    } icons[] = {{undoButton, "undo", canUndo}, {redoButton, "redo", canRedo}};
    for (const auto& i : icons) {
        i.button->setIcon(SvgIcon(QString::fromLatin1(i.icon), StepIconColor(i.enabled), 22));
        i.button->setProperty("enabledLook", i.enabled);
    }
}

void MainBar::ShowSplitViewHint(bool on) {
    // The hint names what the next click will do, so it reads "off" while split view is on.
    TranslateHint(splitViewButton, on ? QStringLiteral("Split view off") : QStringLiteral("Split view on"));
}

void MainBar::SyncSplitBar(bool on) {
    // isVisibleTo gives the bar's own state even while the window is hidden, when isVisible would
    // be false. Comparing first keeps the frequent calls from touching the widget when nothing
    // changed.
    if (splitBar->isVisibleTo(splitViewButton) != on) splitBar->setVisible(on);
}

// The close button reacts to the release and the 100 % button to the press. Returning true keeps
// that event from the button itself; everything else goes on as usual.
bool MainBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == closeButton && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        emit closeRightClicked();
        return true;
    }
    if (watched == zoomFullButton && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        emit zoomFullRightPressed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
