/*
 * Moves the keyboard focus with Tab and shows a ring around the control reached that way. KeyDown
 * arms mark_ and moves the focus; the focusChanged signal then runs Update, which uses up the mark
 * and places the ring. A focus change without the mark, such as one by mouse, hides it. There is a
 * single ring, moved from parent to parent as needed. Stops are collected through WidgetOps,
 * thinned out by RemoveShadowedStops, and computed afresh for each Tab.
 */
#include "app/shell/keyboard_focus.h"

#include "app/shell/rounded_rect.h"
#include "core/shortcut_keys.h"
#include "core/tab_stops.h"
#include "core/theme_colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>

namespace tq {

namespace {

bool CarriesSkipTag(QWidget* w) {
    if (w->property("tagSkip").toInt() == kTabSkipTag) return true;
    auto* rect = qobject_cast<RoundedRect*>(w);
    return rect && rect->tag == kTabSkipTag;
}

// A control that acts on a click without being a keyboard stop: the window gives such
// labels, shapes and pictures the hand cursor.
bool HasClickHandler(QWidget* w) {
    // WA_SetCursor is tested because cursor() otherwise returns the parent's cursor, and each
    // child of a clickable row would count as clickable itself.
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor &&
           !w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// The widget operations CollectTabStops works with. Children leaves out the ring, so it cannot
// become a stop, and child windows such as dialogs.
struct WidgetOps {
    QWidget* ring;
    std::vector<QWidget*> Children(QWidget* w) {
        std::vector<QWidget*> r;
        for (QObject* o : w->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (c && !c->isWindow() && c != ring) r.push_back(c);
        }
        return r;
    }
    bool Skip(QWidget* w) { return CarriesSkipTag(w); }
    // The exact class is compared, so subclasses of QScrollArea are still judged by the ordinary
    // test.
    bool IsStop(QWidget* w) {
        // A plain scroll area holds stops; it is none itself.
        if (w->metaObject() == &QScrollArea::staticMetaObject) return false;
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    }
    bool IsClickableNonStop(QWidget* w) { return HasClickHandler(w) && w->isVisible() && w->isEnabled() && !IsStop(w); }
    void MakeFocusable(QWidget* w) { w->setFocusPolicy(Qt::StrongFocus); }
    // Window coordinates make positions comparable between widgets with different parents.
    QPointF TopLeft(QWidget* w) { return QPointF(w->mapTo(w->window(), QPoint(0, 0))); }
};

QRectF AbsoluteRect(QWidget* w) { return QRectF(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())); }

} // namespace

KeyboardFocus::KeyboardFocus(QWidget* window, QWidget* firstStop, Groups groups)
    : QObject(window), window_(window), firstStop_(firstStop), groups_(std::move(groups)) {
    // Focus going to another window is ignored; focus going nowhere still runs Update, which hides
    // the ring.
    focusChanged_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now->window() == window_) Update();
    });
}

void KeyboardFocus::Unwire() { disconnect(focusChanged_); }

bool KeyboardFocus::KeyDown(int qtKey, int code, Qt::KeyboardModifiers modifiers) {
    const KeyModifiers mods = ModifiersOf(modifiers);
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() != window_) focused = nullptr;
    // Tab walks the stops of the active region.
    if (code == keycode::Tab && !mods.Command()) {
        QWidget* root = ActiveTabRoot();
        // Qt usually reports Shift+Tab as Key_Backtab, so either sign means backwards.
        const bool backward = mods.shift || qtKey == Qt::Key_Backtab;
        // Armed before the focus moves, because focusChanged fires inside setFocus and Update
        // consumes the mark there.
        mark_ = true;
        // With nothing focused, a forward Tab in the window goes to the fixed first stop.
        // Backwards, or in a panel, TabNavigate chooses from position -1.
        if (!focused && root == window_ && !backward) firstStop_->setFocus(Qt::TabFocusReason);
        else TabNavigate(root, focused, backward);
        // The focus may not have moved (a single stop): the ring follows all the same.
        if (mark_) Update();
        return true;
    }
    // Enter or Space on the control that shows the ring.
    if ((code == keycode::Enter || code == keycode::Space) && focused && ring_ && ring_->isVisible()) {
        if (ActivateRingControl(focused, code == keycode::Enter)) return true;
    }
    // Enter and Esc take the ring away.
    if (code == keycode::Enter || code == keycode::Esc) HideRing();
    return false;
}

QWidget* KeyboardFocus::ActiveTabRoot() const {
    // Both an unset function and a null panel fall back to the whole window.
    if (activeRoot)
        if (QWidget* panel = activeRoot()) return panel;
    return window_;
}

std::vector<QWidget*> KeyboardFocus::TabStops(QWidget* root) {
    WidgetOps ops{ring_};
    std::vector<QWidget*> stops;
    CollectTabStops(root, stops, ops);
    // One shape is added per stop, in the same order, so the indices RemoveShadowedStops returns
    // can be used on stops directly.
    std::vector<StopShape> shapes;
    for (QWidget* w : stops) {
        const int group = groups_.of(w);
        const bool header = group >= 0 && groups_.header(group) == w;
        const bool shape = (qobject_cast<RoundedRect*>(w) && HasClickHandler(w)) || header;
        shapes.push_back({AbsoluteRect(w), shape, nullptr});
    }
    std::vector<QWidget*> kept;
    for (int i : RemoveShadowedStops(shapes)) kept.push_back(stops[size_t(i)]);
    return kept;
}

void KeyboardFocus::TabNavigate(QWidget* root, QWidget* current, bool backward) {
    const std::vector<QWidget*> stops = TabStops(root);
    if (stops.empty()) return;
    // Stays -1 when the focus belongs to no stop. If the focused widget lies inside a stop, that
    // stop counts: with stops A, B, C and the focus in a child of B, the position is 1.
    int position = -1;
    if (current) {
        const auto at = std::find(stops.begin(), stops.end(), current);
        if (at != stops.end()) position = int(at - stops.begin());
        else
            for (int i = 0; i < int(stops.size()); ++i)
                if (stops[size_t(i)]->isAncestorOf(current)) {
                    position = i;
                    break;
                }
    }
    stops[size_t(NextStopIndex(position, int(stops.size()), backward))]->setFocus(Qt::TabFocusReason);
}

RoundedRect* KeyboardFocus::Ring() {
    if (!ring_) {
        auto* ring = new RoundedRect(window_, QStringLiteral("focusRing"));
        ring->SetStrokeColor(ToQColor(0xFF3B9AE1));
        ring->SetStrokeWidth(2);
        ring->cornerRadius = 15;
        ring->setProperty("themeSkip", true);
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        ring->hide();
        ring_ = ring;
    }
    return ring_;
}

void KeyboardFocus::PlaceRing(QWidget* c, bool margin) {
    if (!c || !c->parentWidget()) return;
    RoundedRect* ring = Ring();
    // The ring shares the control's parent so that the control's geometry can be used as it is.
    // setParent hides a widget, which is why show comes last.
    if (ring->parentWidget() != c->parentWidget()) ring->setParent(c->parentWidget());
    // With the margin, a control at (10, 10) of 100 x 30 gets a ring at (8, 8) of 104 x 34.
    const int m = margin ? 2 : 0;
    ring->setGeometry(c->geometry().adjusted(-m, -m, m, m));
    ring->raise();
    ring->show();
}

void KeyboardFocus::HideRing() {
    if (!ring_) return;
    ring_->hide();
    // Back on the window, so the ring is not destroyed together with the panel it was last shown
    // in.
    if (ring_->parentWidget() != window_) ring_->setParent(window_);
}

void KeyboardFocus::Update() {
    // Read and cleared at once: one Tab shows the ring for one focus change only.
    const bool armed = mark_;
    mark_ = false;
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() != window_) focused = nullptr;
    const int group = focused ? groups_.of(focused) : -1;
    if (group >= 0) {
        // Inside a group the ring marks its header.
        if (armed) PlaceRing(groups_.header(group), false);
        else HideRing();
        return;
    }
    QWidget* root = ActiveTabRoot();
    // The ring appears only within the active region, even if the focus is elsewhere in the
    // window.
    if (armed && focused && (root == focused || root->isAncestorOf(focused))) PlaceRing(focused, true);
    else HideRing();
}

void KeyboardFocus::FocusGroup(int group) {
    // Armed before focusList, which may move the focus and so run Update. On failure it is
    // disarmed, or the next mouse click would show the ring. If it is still set after success, no
    // focus change used it and Update is called directly.
    mark_ = true;
    if (!groups_.focusList(group)) {
        mark_ = false;
        return;
    }
    if (mark_) Update();
}

bool KeyboardFocus::ActivateRingControl(QWidget* f, bool enter) {
    const int group = groups_.of(f);
    auto ringToGroup = [&] {
        if (group >= 0) PlaceRing(groups_.header(group), false);
        else HideRing();
    };
    // A list with a chosen item: Enter clicks that item.
    for (QWidget* w = f; w && enter; w = w->parentWidget()) {
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->currentItem()) {
            emit list->itemClicked(list->currentItem());
            ringToGroup();
            return true;
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(f)) {
        if (!enter) return false;  // Space is the button's own key
        // Done before the click, whose slots may change or delete controls; nothing here is
        // touched afterwards.
        HideRing();
        button->click();
        return true;
    }
    if (!HasClickHandler(f)) return false;
    // Labels, shapes and pictures act on the pointer: the click is played to them.
    const QPointF centre(f->width() / 2.0, f->height() / 2.0);
    const QPointF global = f->mapToGlobal(centre);
    // The press reports the left button as held and the release reports none, as a real click
    // does.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The press may delete the control; the pointer then turns null and the release is not sent.
    QPointer<QWidget> alive(f);
    QCoreApplication::sendEvent(f, &press);
    if (alive) QCoreApplication::sendEvent(f, &release);
    // If the click has opened the group, the focus moves on into its list. The control is only
    // compared here, not used, since it may be gone.
    if (group >= 0 && groups_.header(group) == f && groups_.open(group)) {
        FocusGroup(group);
        return true;
    }
    ringToGroup();
    return true;
}

} // namespace tq
