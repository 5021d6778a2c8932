/*
 * Shows a small two-row panel over the window and turns a click on a row into a signal carrying a
 * picture. Opening it records the item index and starts a timer that closes the panel when the
 * pointer has left it; closing keeps the index, which is why a command can hide the panel first
 * and still look up its item. The commands check the index against the store when they run, since
 * the store may have changed while the panel was open.
 */
#include "app/gallery/gallery_menu.h"

#include "app/shell/rounded_rect.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workspace/gallery_store.h"
#include "workspace/picture_files.h"
#include "workspace/work_pictures.h"

#include <QCursor>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tq {

namespace {

// The height is the sum of the layout: 2 + 28 + 28 + 2 = 58.
constexpr int kMenuWidth = 220, kMenuHeight = 58;

RoundedRect* MakeMenuRow(QWidget* menu, const QString& name, const char* text) {
    auto* row = new RoundedRect(menu, name);
    row->cornerRadius = 15;
    row->setFixedHeight(28);
    row->setCursor(Qt::PointingHandCursor);
    auto* label = new QLabel(Translate(QString::fromLatin1(text)), row);
    label->setProperty("enText", QString::fromLatin1(text));
    label->setAlignment(Qt::AlignCenter);
    // The label covers the whole row, so it must let the mouse through for the row itself to get
    // the events that the filter acts on.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("font-family: Inter; font-size: 14px; background: transparent;"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    return row;
}

} // namespace

// The store and the pictures are held by reference and must outlive the menu. The pictures are
// read when a command runs, so it sees the result of that moment.
GalleryMenu::GalleryMenu(QWidget* window, GalleryStore& store, const WorkPictures& pictures)
    : QObject(window), window_(window), store_(store), pictures_(pictures) {
    panel = new RoundedRect(window, QStringLiteral("galleryMenu"));
    panel->cornerRadius = 15;
    panel->SetFillColor(ToQColor(ThemeColor(0xFF1F2937)));
    panel->SetStrokeColor(ToQColor(ThemeColor(0xFF374151)));
    panel->SetStrokeWidth(1);
    panel->resize(kMenuWidth, kMenuHeight);
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setOffset(2.8, -2.8);
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 153));
    panel->setGraphicsEffect(shadow);
    auto* menuLayout = new QVBoxLayout(panel);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    setAsResultRow = MakeMenuRow(panel, QStringLiteral("setAsResultRow"), "Set as Result");
    setAsSourceRow = MakeMenuRow(panel, QStringLiteral("setAsSourceRow"), "Set as Source");
    menuLayout->addSpacing(2);
    menuLayout->addWidget(setAsResultRow);
    menuLayout->addWidget(setAsSourceRow);
    menuLayout->addSpacing(2);
    setAsResultRow->installEventFilter(this);
    setAsSourceRow->installEventFilter(this);
    panel->hide();
    timer_ = new QTimer(this);
    timer_->setInterval(150);
    connect(timer_, &QTimer::timeout, this, &GalleryMenu::Tick);
}

bool GalleryMenu::IsOpen() const { return panel->isVisible(); }

// The panel opens with its lower left corner at the point, kept inside the left, right and top
// edges. In a window 1000 wide, x 900 becomes 780; y 40 would give -18 and becomes 0. The inner
// max keeps the clamp's bounds in order when the window is narrower than the menu.
void GalleryMenu::Show(int item, QPoint p) {
    index = item;
    const int x = std::clamp(p.x(), 0, std::max(0, window_->width() - kMenuWidth));
    const int y = std::max(p.y() - kMenuHeight, 0);
    // The last use may have closed the panel with a row still highlighted.
    setAsResultRow->SetFillColor(Qt::transparent);
    setAsSourceRow->SetFillColor(Qt::transparent);
    panel->move(x, y);
    panel->show();
    panel->raise();
    timer_->start();
}

void GalleryMenu::Hide() {
    timer_->stop();
    panel->hide();
}

void GalleryMenu::Tick() {
    if (!panel->isVisible()) {
        timer_->stop();
        return;
    }
    // Opened at y, the panel ends just above the pointer, so the 6 pixel margin is what keeps the
    // first tick from closing it.
    const QRect around = panel->geometry().adjusted(-6, -6, 6, 6);
    if (!around.contains(window_->mapFromGlobal(QCursor::pos()))) Hide();
}

SharedPicture GalleryMenu::ResultPicture(int item) const {
    if (!store_.ValidIndex(item)) return nullptr;
    // A picture that came from an SVG file is drawn from the file again when it is still there.
    const QString file = store_.Item(item).fileName;
    if (file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) && QFileInfo(file).isFile() && loadSvgFile) {
        try {
            if (SharedPicture again = loadSvgFile(file); again && !again->isNull()) return again;
        } catch (const std::exception&) {
            // Unreadable now: the picture kept in the strip.
        }
    }
    // Reached for pictures of other kinds, and also when the loader is unset, throws or gives back
    // an empty picture.
    return store_.Picture(item);
}

void GalleryMenu::SetAsSource() {
    Hide();
    // A source can only be set while the canvas has a result; on an empty canvas the click just
    // closes the menu.
    if (!store_.ValidIndex(index) || !pictures_.result) return;
    // Takes the stored picture and does not call the SVG loader, which would change the pending
    // vector result.
    const SharedPicture picture = store_.Picture(index);
    if (picture) emit sourceChosen(picture);
}

void GalleryMenu::SetAsResult() {
    Hide();
    if (!store_.ValidIndex(index)) return;
    const SharedPicture picture = ResultPicture(index);
    if (picture) emit resultChosen(picture, store_.VectStamp(index));
}

bool GalleryMenu::eventFilter(QObject* watched, QEvent* event) {
    // The cast holds because this filter is installed on the two rows only.
    auto* row = static_cast<RoundedRect*>(watched);
    const QEvent::Type t = event->type();
    if (t == QEvent::Enter) row->SetFillColor(ToQColor(ThemeColor(0xFF374151)));
    else if (t == QEvent::Leave) row->SetFillColor(Qt::transparent);
    else if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (row == setAsResultRow) SetAsResult();
        else SetAsSource();
        return true;
    }
    // Presses are swallowed so they do not travel on to the widgets behind; other events, hover
    // included, still reach the row.
    return t == QEvent::MouseButtonPress;
}

} // namespace tq
