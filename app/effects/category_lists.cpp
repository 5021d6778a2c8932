/*
 * Builds six expandable lists of effects and keeps their open state, selection, accent bar,
 * colours and texts in step. The arrays share one index k from 0 to 5, while object names,
 * catalogue categories and the itemClicked signal count from 1. An effect number is category times
 * 100 plus row, so 305 is row 5 of the third list. The constructor fills the lists, Wire connects
 * them, and from then on clicks and hovering arrive through signals and eventFilter. A list has to
 * be visible before the accent bar can be placed beside one of its rows.
 */
#include "app/effects/category_lists.h"

#include "app/shell/label_scrolling.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "app/shell/window_widgets.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workflow/effect_catalogue.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tq {

namespace {

// English captions of the six categories, as the text list holds them.
const char* const kCategoryKeys[6] = {"      Sketch && Drawing", "      Pen && Ink", "      Painting",
                                      "      Photo lab", "      Stylize", "      Classic Painters"};
// Same order as the captions above; both are indexed by k.
const char* const kCategoryIcons[6] = {"sketch", "pen", "painting", "photolab", "stylize", "classic"};

// The stored caption of a category ("      Pen && Ink") as a label shows it.
QString CaptionText(const QString& stored) {
    // The lookup needs the stored form, indent and doubled ampersand included, so the clean-up
    // comes after it. Untranslated, "      Pen && Ink" ends up as "Pen & Ink".
    QString s = Translate(stored);
    s.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return s.trimmed();
}

// The search goes down through the pill to the label by its object name, so k = 0 looks for
// "category1Caption". The result is null when the expander has no such label.
QLabel* Caption(const QWidget* expander, int k) {
    return expander->findChild<QLabel*>(QStringLiteral("category%1Caption").arg(k + 1));
}

// Hovered: the accent colour in the light theme, white in the dark one; otherwise the
// list's own text colour.
void SetItemHover(QListWidgetItem* item, bool hover) {
    // Null is normal here: it stands for no hovered item, as when the pointer is below the last
    // row or has just entered a list.
    if (!item) return;
    if (hover) item->setForeground(ToQColor(IsLightTheme() ? 0xFF61B9D2u : 0xFFFFFFFFu));
    else item->setData(Qt::ForegroundRole, QVariant());
}

} // namespace

// Each pass builds one expander, a pill above a hidden list, and stores its parts under k.
// FillLists comes last because it walks all six lists.
CategoryLists::CategoryLists(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("effectCategories"));
    auto* ev = new QVBoxLayout(this);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(10);
    for (int k = 0; k < kCount; ++k) {
        auto* exp = new QWidget(this);
        exp->setObjectName(QStringLiteral("category%1").arg(k + 1));
        auto* xv = new QVBoxLayout(exp);
        xv->setContentsMargins(0, 0, 0, 0);
        xv->setSpacing(2);
        auto* pill = new RoundedRect(exp, QStringLiteral("category%1Pill").arg(k + 1));
        pill->cornerRadius = 10;
        pill->SetFillColor(ToQColor(0xFF1E2A3C));
        pill->setFixedSize(232, 35);
        pill->setCursor(Qt::PointingHandCursor);
        pill->installEventFilter(this);
        auto* btn = MakeIconButton(pill, QStringLiteral("category%1Button").arg(k + 1),
                                   QString::fromLatin1(kCategoryIcons[k]), QString());
        UseIconHover(btn);
        btn->setGeometry(6, 3, 30, 30);
        btn->setProperty("tagSkip", 128704705);
        // The state is read at click time, so the same handler opens and closes.
        connect(btn, &QToolButton::clicked, this, [this, k] { SetOpen(k, !open[size_t(k)]); });
        auto* caption = MakeLabel(pill, QStringLiteral("category%1Caption").arg(k + 1),
                                  CaptionText(QString::fromUtf8(kCategoryKeys[k])), 15, 0xFFD5D5D5);
        caption->setGeometry(44, 2, 166, 30);
        // The stored caption travels with the label, because RetranslateCaptions cannot look up a
        // text that is already translated.
        caption->setProperty("enKey", QString::fromUtf8(kCategoryKeys[k]));
        caption->setProperty("noTranslate", true);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* arrow = MakeLabel(pill, QStringLiteral("category%1Arrow").arg(k + 1), QStringLiteral("\u25B8"), 12, 0xFFB5B5B5);
        arrow->setGeometry(212, 0, 16, 35);
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        xv->addWidget(pill);
        auto* list = new QListWidget(exp);
        list->setObjectName(QStringLiteral("category%1List").arg(k + 1));
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setStyleSheet(QStringLiteral(
            "QListWidget { background: transparent; color: #D5D5D5; font-size: 15px; }"
            // The item rule needs a background of its own, or its padding applies to
            // the selected item only.
            "QListWidget::item { height: 30px; padding-left: 28px; background: transparent; }"
            "QListWidget::item:selected { background: #2D3B51; color: #FFFFFF; border-radius: 8px; }"));
        xv->addWidget(list);
        list->hide();
        expanders[size_t(k)] = exp;
        lists[size_t(k)] = list;
        buttons[size_t(k)] = btn;
        pills[size_t(k)] = pill;
        open[size_t(k)] = false;
        ev->addWidget(exp);
    }
    FillLists();
}

void CategoryLists::Wire() {
    for (int k = 0; k < kCount; ++k) {
        QListWidget* list = lists[size_t(k)];
        // Without tracking, move events arrive only while a button is held and the hover colour
        // would not follow the pointer. Tracking and filter go on the viewport, since that is the
        // widget that receives a list's mouse events.
        list->viewport()->setMouseTracking(true);
        list->viewport()->installEventFilter(this);
        // Calling Wire twice would connect this twice and report each click twice. The category
        // sent is k + 1, the row counts from 0.
        connect(list, &QListWidget::itemClicked, this,
                [this, k, list](QListWidgetItem* item) { emit itemClicked(k + 1, list->row(item)); });
    }
}

void CategoryLists::FillLists() {
    for (int k = 0; k < kCount; ++k) {
        QListWidget* list = lists[size_t(k)];
        // clear() deletes the items, so hovered_ must not point into the list at this moment. The
        // constructor's call meets this, as it comes before Wire.
        list->clear();
        for (const QString& item : EffectListItems(k + 1)) list->addItem(Translate(item));
        // The scroll bars are off, so the list has to be tall enough for its rows of 30 px: 10
        // items give 304.
        list->setFixedHeight(list->count() * 30 + 4);
    }
}

// Closing any category closes every one, because the flag is true just for the index being opened.
// An index outside 0 to 5 also closes them all and emits nothing.
void CategoryLists::SetOpen(int index, bool openIt) {
    // Opening one category closes the others.
    for (int k = 0; k < kCount; ++k) {
        const bool o = (k == index) && openIt;
        open[size_t(k)] = o;
        lists[size_t(k)]->setVisible(o);
        if (auto* arrow = expanders[size_t(k)]->findChild<QLabel*>(QStringLiteral("category%1Arrow").arg(k + 1)))
            arrow->setText(o ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    }
    // Sent after the lists have been shown or hidden, so a listener meets the new state. It is
    // sent again when an open category is opened once more.
    if (index >= 0 && index < kCount && open[size_t(index)]) emit opened(index);
}

// A null list clears the selection everywhere and hides the accent bar. Open the category first,
// or the row is selected but PlaceAccent leaves the bar hidden.
void CategoryLists::ShowSelection(QListWidget* list, int index) {
    for (QListWidget* other : lists)
        if (other != list) {
            other->setCurrentRow(-1);
            other->clearSelection();
        }
    if (list) list->setCurrentRow(index);
    PlaceAccent(list, index);
}

void CategoryLists::PlaceAccent(QListWidget* list, int index) {
    // One bar serves all lists: it is made on first use and then moved from expander to expander.
    if (!accentBar_) {
        auto* bar = new RoundedRect(this, QStringLiteral("effectAccentBar"));
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->SetFillColor(ToQColor(0xFF61B9D2));
        bar->setProperty(kThemeSkipProperty, true);
        bar->cornerRadius = 2;
        accentBar_ = bar;
    }
    accentBar_->hide();
    // isVisible() is also false while a parent is hidden, so nothing is marked before the panel
    // itself is showing.
    if (!list || index < 0 || index >= list->count() || !list->isVisible()) return;
    QWidget* host = list->parentWidget() ? list->parentWidget() : list;
    // setParent hides a widget, which is why show() has to follow. The item's rectangle is in
    // viewport coordinates and is mapped to the new parent, where the bar lives. In a row 30 px
    // high the bar of 18 leaves 6 px above and below.
    accentBar_->setParent(host);
    const QRect r = list->visualItemRect(list->item(index));
    const QPoint at = list->viewport()->mapTo(host, r.topLeft());
    // The bar sits in the item's indent, vertically centred on it.
    accentBar_->setGeometry(at.x() + 10, at.y() + (r.height() - 18) / 2, 4, 18);
    accentBar_->raise();
    accentBar_->show();
}

// Climbs from w through its parents until it meets an expander, so a widget at any depth is found.
// Null gives -1.
int CategoryLists::CategoryOf(QWidget* w) const {
    for (QWidget* p = w; p; p = p->parentWidget())
        for (int k = 0; k < kCount; ++k)
            if (expanders[size_t(k)] == p) return k;
    return -1;
}

// The index is not checked and has to be 0 to 5. An empty list still takes the focus, with no
// current item.
bool CategoryLists::FocusList(int index) {
    QListWidget* list = lists[size_t(index)];
    if (!list->isVisible()) return false;
    if (list->count() > 0 && !list->currentItem()) list->setCurrentRow(0);
    list->setFocus(Qt::TabFocusReason);
    return true;
}

void CategoryLists::SyncArrows() {
    for (int k = 0; k < kCount; ++k) {
        auto* arrow = expanders[size_t(k)]->findChild<QLabel*>(QStringLiteral("category%1Arrow").arg(k + 1));
        if (!arrow) continue;
        const QString want = open[size_t(k)] ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
        if (arrow->text() != want) arrow->setText(want);
    }
}

void CategoryLists::TintIcons() {
    for (int k = 0; k < kCount; ++k) {
        QToolButton* b = buttons[size_t(k)];
        QLabel* caption = Caption(expanders[size_t(k)], k);
        if (!b || !caption) continue;
        // The colour comes from the caption's palette, so call this after the captions have taken
        // their new colours. The last colour used is kept on the button, and an unchanged one
        // skips SetIconColor.
        const uint32_t c = caption->palette().color(QPalette::WindowText).rgba();
        if (b->property("iconColor").isValid() && b->property("iconColor").toUInt() == c) continue;
        b->setProperty("iconColor", c);
        SetIconColor(b, c);
    }
}

void CategoryLists::RetranslateCaptions() {
    // The captions keep their stored form as the key.
    for (int k = 0; k < kCount; ++k)
        if (QLabel* caption = Caption(expanders[size_t(k)], k))
            caption->setText(CaptionText(caption->property("enKey").toString()));
}

// Texts are changed in place, so the items, their selection and hovered_ stay valid. Row i must
// therefore keep matching its effect number: k = 2, i = 5 is 305. A row without an entry or list
// name keeps its text.
void CategoryLists::RetranslateItems() {
    for (int k = 0; k < kCount; ++k) {
        QListWidget* list = lists[size_t(k)];
        for (int i = 0; i < list->count(); ++i) {
            // The names the catalogue keeps English stay English; the second crosshatch
            // is numbered after the first.
            const EffectCatalogueEntry* e = FindEffectEntry((k + 1) * 100 + i);
            if (e && e->listItem) list->item(i)->setText(GetEffectName(e->number));
        }
    }
}

void CategoryLists::FitCaptions() {
    std::vector<QWidget*> captions;
    for (int k = 0; k < kCount; ++k) captions.push_back(Caption(expanders[size_t(k)], k));
    StartLabelScrolling(ScrollingLabels::CategoryCaptions, captions);
}

// Effect 512 makes row 12 of lists[4] current. Numbers outside the three ranges change nothing,
// and the accent bar is not placed here.
void CategoryLists::MarkCurrent(int effect) {
    if (effect >= 300 && effect <= 399) lists[2]->setCurrentRow(effect - 300);
    else if (effect >= 500 && effect <= 599) lists[4]->setCurrentRow(effect - 500);
    else if (effect >= 600 && effect <= 699) lists[5]->setCurrentRow(effect - 600);
}

void CategoryLists::CollapseAll() {
    // With false, SetOpen emits no opened signal, so nothing is brought into view.
    for (int k = 0; k < kCount; ++k) SetOpen(k, false);
}

void CategoryLists::Remark(int effect) {
    // Below 100 the category would be 0 and the list index -1.
    if (effect < 100) return;
    // Numbers of 700 and up count on in the sixth list: 712 becomes category 6, row 112. In that
    // list a row that does not exist leaves the current one alone, and the bar is placed just for
    // numbers up to 699.
    const int category = std::min(effect / 100, kCount);
    QListWidget* list = lists[size_t(category - 1)];
    const int item = effect - category * 100;
    if (effect / 100 <= 5 || item < list->count()) list->setCurrentRow(item);
    if (effect / 100 <= kCount) PlaceAccent(list, item);
}

bool CategoryLists::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // Pills: hover colour and a click opens or closes the category.
    for (int k = 0; k < kCount; ++k) {
        if (pills[size_t(k)] != watched) continue;
        RoundedRect* r = pills[size_t(k)];
        if (t == QEvent::Enter) r->SetFillColor(ToQColor(ThemeColor(0xFF2D3B51)));
        else if (t == QEvent::Leave) r->SetFillColor(ToQColor(ThemeColor(0xFF1E2A3C)));
        else if (t == QEvent::MouseButtonRelease) SetOpen(k, !open[size_t(k)]);
        // False lets the pill go on to handle the event itself.
        return false;
    }
    // Items: the hovered one lights up.
    for (QListWidget* list : lists) {
        if (!list || watched != list->viewport()) continue;
        if (t == QEvent::MouseMove) {
            // itemAt gives null between or below the rows. One hovered_ serves all lists, so the
            // old item is reset before the new one is lit.
            QListWidgetItem* item = list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (item != hovered_) {
                SetItemHover(hovered_, false);
                hovered_ = item;
                SetItemHover(hovered_, true);
            }
        } else if (t == QEvent::Leave) {
            SetItemHover(hovered_, false);
            hovered_ = nullptr;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
