/*
 * Builds a fixed-width scrolling column of tool rows, a filters heading and two bottom buttons,
 * and reports a click on a row as its tool number. The constructor makes everything inside
 * `content`; the category widget is put in later under the heading. From then on the event filter
 * drives the panel: a paint of the viewport matches the icons to their labels, a resize or move of
 * the viewport or content notes the height and updates the cues, and the pointer entering or
 * leaving recolours a row. The label's palette holds the colour that the icons follow.
 */
#include "app/shell/left_panel.h"

#include "app/shell/click_filter.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/scroll_cues.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "app/shell/window_widgets.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

namespace {

struct ToolRowDesign {
    const char* name;  // of the row; its label and icon add "Label" and "Icon"
    const char* text;
    const char* svg;
};
// Indexed by the Tool enum, so the entries must stay in its order: Crop, Resize, Rotation, Text,
// Texture, Frame. A swapped pair would show one tool and emit the number of another.
const ToolRowDesign kTools[LeftPanel::kToolCount] = {
    {"crop", "Crop", "crop"},   {"resize", "Resize", "resize"},          {"rotation", "Rotation", "rotate"},
    {"text", "Add text/watermark", "text"}, {"texture", "Add texture", "texture"}, {"frame", "Add a frame", "frame"}};

// Gives the colour as 0xAARRGGBB, the form in which TintToolIcons stores and compares it.
uint32_t TextColorOf(const QLabel* l) { return l->palette().color(QPalette::WindowText).rgba(); }

} // namespace

LeftPanel::LeftPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("leftPanel"));
    setFixedWidth(260);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RoundedRect(this, QStringLiteral("leftPanelRect"));
    outer->addWidget(panel);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(8, 8, 0, 0);
    scroll = MakePanelScroll(panel, QStringLiteral("leftPanelScroll"), QStringLiteral("leftPanelContent"), content);
    pl->addWidget(scroll);
    auto* v = new QVBoxLayout(content);
    // Across the panel, 8 on the left, the 232 of a row and 12 on the right make 252 of the 260
    // available.
    v->setContentsMargins(0, 0, 12, 15);
    v->setSpacing(4);

    v->addWidget(MakeLabel(content, QStringLiteral("toolsLabel"), Translate(QStringLiteral("TOOLS")), 13, 0xFFB5B5B5, true));
    for (int t = 0; t < kToolCount; ++t) {
        const ToolRowDesign& d = kTools[t];
        const QString name = QString::fromLatin1(d.name);
        auto* row = new RoundedRect(content, name + QStringLiteral("Row"));
        row->cornerRadius = 10;
        row->setFixedSize(232, 34);
        row->setCursor(Qt::PointingHandCursor);
        auto* icon = new QLabel(row);
        icon->setObjectName(name + QStringLiteral("Icon"));
        SetTintedIcon(icon, QString::fromLatin1(d.svg), 0xFFD5D5D5, 20);
        icon->setGeometry(14, 7, 20, 20);
        auto* label = MakeLabel(row, name + QStringLiteral("Label"), Translate(QString::fromLatin1(d.text)), 16, 0xFFD5D5D5);
        label->setGeometry(44, 0, 186, 34);
        // The link from label to icon: TintToolIcons and the hover code both find the icon through
        // this property, and a label without it is passed over.
        label->setProperty("pairedIcon", QVariant::fromValue<QObject*>(icon));
        row->installEventFilter(this);
        v->addWidget(row);
        rows_[size_t(t)] = row;
    }
    v->addSpacing(10);
    filtersLabel_ = MakeLabel(content, QStringLiteral("filtersLabel"), Translate(QStringLiteral("ARTISTIC FILTERS")), 13,
                              0xFFB5B5B5, true);
    v->addWidget(filtersLabel_);
    // The two bottom buttons: 48 below the categories, or at the bottom of the panel
    // when the categories leave room; the content ends 15 below them.
    auto* bottom = new QWidget(content);
    bottom->setObjectName(QStringLiteral("bottomButtons"));
    auto* bv = new QVBoxLayout(bottom);
    // With the column's spacing of 4 this margin is 44, and 44 + 4 gives the 48 above the buttons.
    bv->setContentsMargins(0, 48 - v->spacing(), 0, 0);  // the column's spacing is the rest
    bv->setSpacing(10);
    // Takes up the height left over in a tall panel, which pushes the buttons down; in a short one
    // it shrinks to nothing.
    v->addStretch(1);
    v->addWidget(bottom);
    manualBrushButton = new QPushButton(Translate(QStringLiteral("Manual brush")), content);
    manualBrushButton->setObjectName(QStringLiteral("manualBrushButton"));
    manualBrushButton->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    manualBrushButton->setFixedSize(232, 40);
    defaultImageButton = new QPushButton(Translate(QStringLiteral("Default Image")), content);
    defaultImageButton->setObjectName(QStringLiteral("defaultImageButton"));
    defaultImageButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    defaultImageButton->setFixedSize(232, 40);
    // The layout makes the buttons children of `bottom`, so their own y is relative to it;
    // RepositionPictos has to map it to `content`.
    bv->addWidget(manualBrushButton);
    bv->addWidget(defaultImageButton);

    for (int t = 0; t < kToolCount; ++t)
        new ClickFilter(rows_[size_t(t)], [this, t] { emit toolClicked(t); });
    cues_ = new ScrollCues(scroll, this, QStringLiteral("leftPanel"));
    // Installed last, because a resize caught by the filter goes to RepositionPictos, which uses
    // the buttons and `cues_` without a null check.
    for (QWidget* w : {scroll->viewport(), content}) w->installEventFilter(this);
}

// Finds the label by the object name the constructor gave it: Crop looks for "cropLabel". A
// changed name in kTools changes both places together.
QLabel* LeftPanel::ToolLabel(Tool tool) const {
    return rows_[size_t(tool)]->findChild<QLabel*>(QString::fromLatin1(kTools[tool].name) + QStringLiteral("Label"));
}

void LeftPanel::AddCategories(QWidget* categories) {
    auto* v = static_cast<QVBoxLayout*>(content->layout());
    // The heading's place is looked up at the time of the call, so the widget lands directly below
    // it; a second call would put its widget above the first one.
    v->insertWidget(v->indexOf(filtersLabel_) + 1, categories);
}

void LeftPanel::RepositionPictos() {
    // The panel's layout stacks the buttons 48 below the categories and lets them sink to
    // the bottom of a taller panel; here the new content height is noted and the cues
    // follow it.
    if (repositioning_) return;
    repositioning_ = true;
    const int contentH = content->height();
    // The last noted height is kept on the widget itself, so a run of resize and move events logs
    // once for each new height. Before the first note the property is absent and reads as 0.
    if (content->property("loggedHeight").toInt() != contentH) {
        content->setProperty("loggedHeight", contentH);
        const int btn3Y = manualBrushButton->mapTo(content, QPoint(0, 0)).y();
        const int defY = defaultImageButton->mapTo(content, QPoint(0, 0)).y();
        DebugLogFmt("LeftPanel: viewportH=%d contentH=%d btn3Y=%d defY=%d", scroll->viewport()->height(), contentH,
                    btn3Y, defY);
    }
    repositioning_ = false;
    cues_->Update();
}

void LeftPanel::ScrollToLater(QWidget* target, std::function<bool()> stillWanted) {
    QPointer<LeftPanel> self(this);
    QPointer<QWidget> to(target);
    // The zero timer runs this once control is back in the event loop. The target is held by a
    // QPointer, so one deleted in between ends the call quietly; an empty `stillWanted` counts as
    // yes.
    QTimer::singleShot(0, this, [self, to, stillWanted] {
        if (!self || !to || QCoreApplication::closingDown()) return;
        if (stillWanted && !stillWanted()) return;  // collapsed meanwhile
        // Let the panel take its new height first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        self->RepositionPictos();
        // Delivers the layout requests posted since the first pass, so the heights and positions
        // read below are settled ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollArea* box = self->scroll;
        QWidget* content = box->widget();
        const double maxOffset = std::max(0, content->height() - box->viewport()->height());
        const double targetY = to->mapTo(content, QPoint(0, 0)).y();
        // Held between 0 and the end of the scroll range. With content 1200 high in a viewport of
        // 700 the limit is 500: a target at 300 gives 296, one at 900 gives 500 and one at 2 gives
        // 0.
        const double offset = std::min(maxOffset, std::max(0.0, targetY - 4));
        QScrollBar* bar = box->verticalScrollBar();
        if (std::abs(bar->value() - offset) > 0.5) bar->setValue(int(std::lround(offset)));
    });
}

void LeftPanel::TintToolIcons() {
    // Tool icons: their labels' text colour.
    for (QLabel* label : content->findChildren<QLabel*>()) {
        auto* icon = qobject_cast<QLabel*>(label->property("pairedIcon").value<QObject*>());
        if (!icon) continue;
        const uint32_t c = TextColorOf(label);
        // This runs on every paint of the viewport, and setting a pixmap asks for another paint,
        // so an unchanged colour must stop here or the panel would keep repainting. The validity
        // test is there because an absent property also reads as 0.
        if (icon->property("iconColor").toUInt() == c && icon->property("iconColor").isValid()) continue;
        icon->setProperty("iconColor", c);
        icon->setPixmap(SvgIconPixmap(icon->property("iconName").toString(), c, 20));
    }
}

bool LeftPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == scroll->viewport() && t == QEvent::Paint) {
        TintToolIcons();
        emit painting();
        return false;
    }
    if ((watched == scroll->viewport() || watched == content) && (t == QEvent::Resize || t == QEvent::Move)) {
        RepositionPictos();
        return false;
    }
    // Tool rows: the label's hover colour and the row's plate.
    auto* row = qobject_cast<RoundedRect*>(watched);
    // All paths return false: the filter only looks on, and the widgets still handle their events
    // themselves.
    if (!row || (t != QEvent::Enter && t != QEvent::Leave)) return false;
    for (QLabel* l : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* icon = qobject_cast<QLabel*>(l->property("pairedIcon").value<QObject*>());
        if (!icon) continue;
        const uint32_t colour = t == QEvent::Enter ? (IsLightTheme() ? 0xFF61B9D2u : 0xFFFFFFFFu) : ThemeTextColor(0xFFD5D5D5);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, ToQColor(colour));
        l->setPalette(pal);
        SetTintedIcon(icon, icon->property("iconName").toString(), colour, 20);
        row->SetFillColor(t == QEvent::Enter ? ToQColor(ThemeColor(0xFF1E2A3C)) : QColor(Qt::transparent));
    }
    return false;
}

} // namespace tq
