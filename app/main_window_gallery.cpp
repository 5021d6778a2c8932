// The gallery strip along the bottom of the workspace: a thumbnail of every picture
// the window produced or opened, its menu (set as source, set as result), pictures
// added from files, the round magnifier over a hovered thumbnail, and thumbnails
// dragged onto the canvas.

#include "app/canvas/canvas_box.h"
#include "app/gallery/gallery_lens_popup.h"
#include "app/gallery/gallery_thumbnail.h"
#include "app/main_window.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/svg_icon.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workspace/gallery_store.h"
#include "workspace/image_history.h"
#include "workspace/picture_files.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace tq {

namespace {

constexpr int kCollapsedHeight = 20;
constexpr int kExpandedHeight = 110;
constexpr int kThumbStep = GalleryThumbnail::kSide + 4;  // tile plus its margins
constexpr int kMenuWidth = 220, kMenuHeight = 58;
constexpr int kTooltipWidth = 210, kTooltipLabelWidth = 194, kTooltipFontSize = 12;

QColor WithOpacity(AlphaColor colour, double opacity) {
    QColor c = ToQColor(colour);
    c.setAlphaF(opacity);
    return c;
}

// Mouse handling of the strip's parts; goes with the window's members.
class GalleryEvents : public QObject {
public:
    explicit GalleryEvents(MainWindow* form) : form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (auto* thumb = dynamic_cast<GalleryThumbnail*>(watched)) {
            switch (t) {
            case QEvent::Enter: form_->GalleryThumbnailMouseEnter(thumb); return false;
            case QEvent::Leave: form_->GalleryThumbnailMouseLeave(thumb); return false;
            case QEvent::MouseMove:
                form_->GalleryThumbnailMouseMove(thumb, static_cast<QMouseEvent*>(event)->position());
                return true;
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                form_->GalleryThumbnailMouseDown(thumb, e->button(), e->position());
                return true;
            }
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: return true;  // never a click on the strip behind
            default: return false;
            }
        }
        if (watched == form_->FGalleryMenuSetResult || watched == form_->FGalleryMenuSetSource) {
            auto* row = static_cast<RoundedRect*>(watched);
            if (t == QEvent::Enter) row->SetFillColor(ToQColor(ThemeColor(0xFF374151)));
            else if (t == QEvent::Leave) row->SetFillColor(Qt::transparent);
            else if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                if (row == form_->FGalleryMenuSetResult) form_->GallerySetAsResult();
                else form_->GallerySetAsSource();
                return true;
            }
            return t == QEvent::MouseButtonPress;
        }
        if (watched == form_->HistoryRect || watched == form_->HistoryToggle) {
            if (t == QEvent::Enter && !form_->GalleryExpanded())
                form_->HistoryRect->SetFillColor(WithOpacity(ThemeColor(0xFF111827), 0.85));
            else if (t == QEvent::Leave && !form_->GalleryExpanded())
                form_->HistoryRect->SetFillColor(WithOpacity(ThemeColor(0xFF111827), 0.25));
        }
        if (watched == form_->BtnAddToGallery) {
            if (t == QEvent::Enter || t == QEvent::Leave)
                form_->BtnAddToGallery->setIcon(SvgIcon(QStringLiteral("add"), t == QEvent::Enter ? 0xFFFFFFFF : 0xFFD5D5D5, 32));
            return false;
        }
        // A click on an empty part of the strip opens or closes it.
        const bool stripPart = watched == form_->HistoryRect || watched == form_->LayoutGalleryContainer ||
                               watched == form_->FlowLayoutGallery ||
                               (form_->ScrollBoxGallery && watched == form_->ScrollBoxGallery->viewport());
        if (stripPart && t == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            form_->HistoryToggleClick();
            return true;
        }
        if (form_->ScrollBoxGallery && watched == form_->ScrollBoxGallery->viewport() && t == QEvent::Wheel) {
            // The strip scrolls sideways with the wheel.
            auto* e = static_cast<QWheelEvent*>(event);
            const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
            QScrollBar* bar = form_->ScrollBoxGallery->horizontalScrollBar();
            bar->setValue(bar->value() - delta);
            return true;
        }
        return false;
    }

private:
    MainWindow* form_;
};

RoundedRect* MakeMenuRow(QWidget* menu, const QString& name, const char* text) {
    auto* row = new RoundedRect(menu, name);
    row->cornerRadius = 15;
    row->setFixedHeight(28);
    row->setCursor(Qt::PointingHandCursor);
    auto* label = new QLabel(Translate(QString::fromLatin1(text)), row);
    label->setProperty("enText", QString::fromLatin1(text));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("font-family: Inter; font-size: 14px; background: transparent;"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    return row;
}

} // namespace

void MainWindow::BuildGallery() {
    FGallery = std::make_unique<GalleryStore>();
    // Older pictures are encoded on the pool; the result comes back to the main thread.
    FGallery->SetJobRunner([](std::function<QByteArray()> work, std::function<void(QByteArray)> done) {
        QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
            QByteArray data = work();
            QMetaObject::invokeMethod(
                qApp, [done = std::move(done), data = std::move(data)] { done(data); }, Qt::QueuedConnection);
        });
    });
    pictures_.history->SetOnImageSaved([this](const SharedPicture& display, const SharedPicture& source, bool sourceChange) {
        HistoryImageSaved(display, source, sourceChange);
    });
    FGalleryEvents = std::make_unique<GalleryEvents>(this);
    QObject* events = FGalleryEvents.get();

    // The strip's content: the add button at the left, the thumbnails in a sideways
    // scrolling row.
    auto* stripLayout = new QHBoxLayout(HistoryRect);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    LayoutGalleryContainer = new QWidget(HistoryRect);
    LayoutGalleryContainer->setObjectName(QStringLiteral("LayoutGalleryContainer"));
    stripLayout->addWidget(LayoutGalleryContainer);
    auto* row = new QHBoxLayout(LayoutGalleryContainer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QWidget(LayoutGalleryContainer);
    left->setObjectName(QStringLiteral("LeftButtonLayout"));
    left->setFixedWidth(104);
    auto* leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    BtnAddToGallery = new QToolButton(left);
    BtnAddToGallery->setObjectName(QStringLiteral("BtnAddToGallery"));
    BtnAddToGallery->setFixedSize(55, 55);
    BtnAddToGallery->setIconSize(QSize(32, 32));
    BtnAddToGallery->setIcon(SvgIcon(QStringLiteral("add"), 0xFFD5D5D5, 32));
    BtnAddToGallery->setToolTip(Translate(QStringLiteral("Add image to gallery")));
    BtnAddToGallery->setAutoRaise(true);
    BtnAddToGallery->setCursor(Qt::PointingHandCursor);
    leftLayout->addWidget(BtnAddToGallery, 0, Qt::AlignCenter);
    connect(BtnAddToGallery, &QToolButton::clicked, this, &MainWindow::BtnAddToGalleryClick);
    row->addWidget(left);
    ScrollBoxGallery = new QScrollArea(LayoutGalleryContainer);
    ScrollBoxGallery->setObjectName(QStringLiteral("ScrollBoxGallery"));
    ScrollBoxGallery->setFrameShape(QFrame::NoFrame);
    ScrollBoxGallery->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxGallery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxGallery->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    ScrollBoxGallery->viewport()->setAutoFillBackground(false);
    FlowLayoutGallery = new QWidget();
    FlowLayoutGallery->setObjectName(QStringLiteral("FlowLayoutGallery"));
    FlowLayoutGallery->resize(0, kExpandedHeight);
    ScrollBoxGallery->setWidget(FlowLayoutGallery);
    FlowLayoutGallery->setAutoFillBackground(false);  // setWidget turned it on
    row->addWidget(ScrollBoxGallery, 1);
    LayoutGalleryContainer->hide();
    for (QObject* o : {static_cast<QObject*>(HistoryRect), static_cast<QObject*>(HistoryToggle),
                       static_cast<QObject*>(LayoutGalleryContainer), static_cast<QObject*>(FlowLayoutGallery),
                       static_cast<QObject*>(ScrollBoxGallery->viewport()), static_cast<QObject*>(BtnAddToGallery)})
        o->installEventFilter(events);
    HistoryRect->setAttribute(Qt::WA_Hover);
    HistoryToggle->setProperty("tag", 0);
    HistoryToggle->setProperty("noTranslate", true);
    connect(HistoryToggle, &QPushButton::clicked, this, &MainWindow::HistoryToggleClick);

    // The tooltip.
    FGalleryTooltip = new RoundedRect(this, QStringLiteral("FGalleryTooltip"));
    FGalleryTooltip->cornerRadius = 10;
    FGalleryTooltip->SetFillColor(ToQColor(ThemeColor(0xFF1F2937)));
    FGalleryTooltip->SetStrokeColor(ToQColor(ThemeColor(0xFF374151)));
    FGalleryTooltip->SetStrokeWidth(1);
    FGalleryTooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    FGalleryTooltip->hide();
    FGalleryTooltipLabel = new QLabel(FGalleryTooltip);
    FGalleryTooltipLabel->setObjectName(QStringLiteral("FGalleryTooltipLabel"));
    FGalleryTooltipLabel->setProperty("noTranslate", true);
    FGalleryTooltipLabel->setGeometry(8, 8, kTooltipLabelWidth, 20);
    FGalleryTooltipLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FGalleryTooltipLabel->setStyleSheet(QStringLiteral("font-family: Inter; font-size: 12px; background: transparent;"));
    auto* opacity = new QGraphicsOpacityEffect(FGalleryTooltip);
    opacity->setOpacity(0.9);
    FGalleryTooltip->setGraphicsEffect(opacity);
    auto* fadeIn = new QPropertyAnimation(opacity, "opacity", this);
    fadeIn->setDuration(150);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(0.9);
    auto* fadeOutStep = new QPropertyAnimation(opacity, "opacity");
    fadeOutStep->setDuration(250);
    fadeOutStep->setStartValue(0.9);
    fadeOutStep->setEndValue(0.0);
    auto* fadeOut = new QSequentialAnimationGroup(this);
    fadeOut->addPause(4000);
    fadeOut->addAnimation(fadeOutStep);
    connect(fadeIn, &QPropertyAnimation::valueChanged, this, &MainWindow::GalleryTooltipAnimProcess);
    connect(fadeOutStep, &QPropertyAnimation::valueChanged, this, &MainWindow::GalleryTooltipAnimProcess);
    FGalleryTooltipFadeIn = fadeIn;
    FGalleryTooltipFade = fadeOut;

    // The right-click menu.
    FGalleryContextMenu = new RoundedRect(this, QStringLiteral("FGalleryContextMenu"));
    FGalleryContextMenu->cornerRadius = 15;
    FGalleryContextMenu->SetFillColor(ToQColor(ThemeColor(0xFF1F2937)));
    FGalleryContextMenu->SetStrokeColor(ToQColor(ThemeColor(0xFF374151)));
    FGalleryContextMenu->SetStrokeWidth(1);
    FGalleryContextMenu->resize(kMenuWidth, kMenuHeight);
    auto* shadow = new QGraphicsDropShadowEffect(FGalleryContextMenu);
    shadow->setOffset(2.8, -2.8);
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 153));
    FGalleryContextMenu->setGraphicsEffect(shadow);
    auto* menuLayout = new QVBoxLayout(FGalleryContextMenu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    FGalleryMenuSetResult = MakeMenuRow(FGalleryContextMenu, QStringLiteral("FGalleryMenuSetResult"), "Set as Result");
    FGalleryMenuSetSource = MakeMenuRow(FGalleryContextMenu, QStringLiteral("FGalleryMenuSetSource"), "Set as Source");
    menuLayout->addSpacing(2);
    menuLayout->addWidget(FGalleryMenuSetResult);
    menuLayout->addWidget(FGalleryMenuSetSource);
    menuLayout->addSpacing(2);
    FGalleryMenuSetResult->installEventFilter(events);
    FGalleryMenuSetSource->installEventFilter(events);
    FGalleryContextMenu->hide();
    FGalleryContextTimer = new QTimer(this);
    FGalleryContextTimer->setInterval(150);
    connect(FGalleryContextTimer, &QTimer::timeout, this, &MainWindow::GalleryContextTimerTimer);

    // The magnifier and the watch that closes it once the pointer has gone.
    FGalleryPopup = new GalleryLensPopup(this);
    auto* popupShadow = new QGraphicsDropShadowEffect(FGalleryPopup);
    popupShadow->setOffset(2.8, 2.8);
    popupShadow->setBlurRadius(12);
    popupShadow->setColor(WithOpacity(0xFF111827, 0.8));
    FGalleryPopup->setGraphicsEffect(popupShadow);
    FGalleryHoverTimer = new QTimer(this);
    FGalleryHoverTimer->setInterval(200);
    connect(FGalleryHoverTimer, &QTimer::timeout, this, &MainWindow::GalleryHoverWatch);
}

bool MainWindow::GalleryExpanded() const { return HistoryToggle && HistoryToggle->property("tag").toInt() == 1; }

std::vector<GalleryThumbnail*> MainWindow::GalleryThumbnails() const {
    std::vector<GalleryThumbnail*> thumbs;
    if (!FlowLayoutGallery) return thumbs;
    for (QObject* o : FlowLayoutGallery->children())
        if (auto* t = dynamic_cast<GalleryThumbnail*>(o)) thumbs.push_back(t);
    std::sort(thumbs.begin(), thumbs.end(), [](auto* a, auto* b) { return a->Tag < b->Tag; });
    return thumbs;
}

void MainWindow::HistoryImageSaved(const SharedPicture& displayImg, const SharedPicture& sourceImg, bool isSourceChange) {
    pictures_.unsavedChanges = true;
    UpdateUndoRedoIcons();
    for (const GalleryAddition& a : GalleryAdditionsForSave(displayImg, sourceImg, isSourceChange))
        AddThumbnailToGallery(a.picture, a.isSource, a.isSource ? pictures_.sourceFileName : QString());
}

namespace {

QString GalleryTooltipText(const QString& shortName, int width, int height) {
    return Translate(shortName) + QStringLiteral("\r\n") + QString::number(width) + QStringLiteral(" \u00D7 ") +
           QString::number(height) + QStringLiteral(" px\r\n") +
           Translate(QStringLiteral("Right-click: set as source or result")) + QStringLiteral("\r\n") +
           Translate(QStringLiteral("Drag & drop: blend with current"));
}

} // namespace

void MainWindow::AddThumbnailToGallery(const SharedPicture& image, bool isSource, const QString& fileName) {
    if (!image) return;
    if (!FlowLayoutGallery) {
        ShowMessage(QStringLiteral("FlowLayoutGallery is not assigned"));
        return;
    }
    if (!FGallery->Add(image, isSource, fileName)) return;
    const std::vector<GalleryThumbnail*> older = GalleryThumbnails();
    for (GalleryThumbnail* t : older) ++t->Tag;
    const GalleryItem& item = FGallery->Item(0);
    auto* thumb = new GalleryThumbnail(FlowLayoutGallery, item.thumbnail, isSource);
    thumb->Tag = 0;
    thumb->Expanded = [this] { return GalleryExpanded(); };
    thumb->ShortName = fileName.isEmpty()
                           ? (isSource ? QStringLiteral("Source image") : QStringLiteral("Tintoramique image"))
                           : QFileInfo(fileName).fileName();
    thumb->TagString = GalleryTooltipText(thumb->ShortName, item.width, item.height);
    auto* shadow = new QGraphicsDropShadowEffect(thumb);
    shadow->setOffset(2.1, 2.1);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor(0, 0, 0, 128));
    thumb->setGraphicsEffect(shadow);
    thumb->installEventFilter(FGalleryEvents.get());
    // Newest at the left.
    int i = 0;
    thumb->move(2, 4);
    for (GalleryThumbnail* t : older) t->move(2 + kThumbStep * ++i, 4);
    FlowLayoutGallery->resize(kThumbStep * (i + 1), kExpandedHeight);
    thumb->setVisible(GalleryExpanded());
}

void MainWindow::RefreshGalleryHints() {
    for (GalleryThumbnail* t : GalleryThumbnails()) {
        if (t->ShortName.isEmpty() || !FGallery->ValidIndex(t->Tag)) continue;
        const GalleryItem& item = FGallery->Item(t->Tag);
        t->TagString = GalleryTooltipText(t->ShortName, item.width, item.height);
    }
    if (HistoryToggle)
        HistoryToggle->setText(GalleryExpanded() ? Translate(QStringLiteral("Hide gallery")) + QStringLiteral("  \u25BC")
                                                 : Translate(QStringLiteral("Show gallery")) + QStringLiteral("  \u25B2"));
    if (BtnAddToGallery) BtnAddToGallery->setToolTip(Translate(QStringLiteral("Add image to gallery")));
    LayoutGalleryToggle();
}

void MainWindow::BtnAddToGalleryClick() {
    try {
        const QString filter = Translate(QStringLiteral("Image files")) +
                               QStringLiteral("|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tiff;*.webp;*.avif;*.heic;*.heif;*.svg|") +
                               Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
        const QString title = Translate(QStringLiteral("Add image to gallery"));
        // The platform's dialog takes "description (*.a *.b);;..." filters.
        QString qtFilter;
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (int k = 0; k + 1 < parts.size(); k += 2) {
            if (!qtFilter.isEmpty()) qtFilter += QStringLiteral(";;");
            qtFilter += parts[k] + QStringLiteral(" (") + QString(parts[k + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                        QLatin1Char(')');
        }
        const QString chosen = prompts_.OpenFile(title, filter, qtFilter);
        if (chosen.isEmpty()) return;
        // An unreadable file adds nothing.
        const SharedPicture picture = DecodeImageFile(chosen);
        if (picture && !picture->isNull()) AddThumbnailToGallery(picture, false, chosen);
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error loading image: ")) + QString::fromUtf8(e.what()));
    }
}

// ---- Strip ----------------------------------------------------------------------

void MainWindow::HistoryToggleClick() {
    const bool expand = !GalleryExpanded();
    HistoryToggle->setProperty("tag", expand ? 1 : 0);
    HistoryRect->SetFillColor(expand ? WithOpacity(ThemeColor(0xFF314158), 0.85)
                                     : WithOpacity(ThemeColor(0xFF111827), 0.25));
    LayoutGalleryContainer->setVisible(expand);
    BtnAddToGallery->setVisible(expand);
    for (GalleryThumbnail* t : GalleryThumbnails()) {
        t->setVisible(expand);
        if (expand) t->update();
    }
    if (!expand) HideGalleryPopup();
    RefreshGalleryHints();  // the tab's text and width
    RepositionGalleryToggle();
    RedrawCanvas();
}

void MainWindow::LayoutGalleryToggle() {
    if (!HistoryToggle || !HistoryRect) return;
    const int w = std::max(100, HistoryToggle->fontMetrics().horizontalAdvance(HistoryToggle->text()) + 20);
    const int tabW = w + 10;
    const int y = GalleryExpanded() ? HistoryRect->y() - 20 : HistoryRect->y();
    HistoryToggle->setGeometry(HistoryRect->x() + HistoryRect->width() - tabW - 5, y, tabW, 20);
    HistoryToggle->raise();
}

void MainWindow::ClearGallery() {
    HideGalleryPopup();
    FGalleryContextMenu->hide();
    FGalleryContextTimer->stop();
    FContextMenuImageIndex = -1;
    FGalleryPopupImageIndex = -1;
    FGalleryPopup->SetPicture(nullptr);
    for (GalleryThumbnail* t : GalleryThumbnails()) delete t;
    FlowLayoutGallery->resize(0, kExpandedHeight);
    FGallery->Clear();
    if (GalleryExpanded()) HistoryToggleClick();
}

// ---- Tooltip --------------------------------------------------------------------

void MainWindow::ShowGalleryTooltip(const QString& text, QPoint windowPos) {
    FGalleryTooltipLabel->setText(QString(text).remove(QLatin1Char('\r')));
    int lines = 1 + static_cast<int>(text.count(QLatin1Char('\n')));
    const int firstCr = text.indexOf(QLatin1Char('\r'));
    const int firstLength = firstCr < 0 ? static_cast<int>(text.size()) : firstCr;
    if (0.55 * firstLength * kTooltipFontSize > kTooltipLabelWidth) ++lines;
    const int labelH = static_cast<int>(std::lround(1.45 * kTooltipFontSize * lines));
    FGalleryTooltipLabel->setGeometry(8, 8, kTooltipLabelWidth, labelH);
    FGalleryTooltip->resize(kTooltipWidth, labelH + 16);
    PlaceGalleryTooltip(windowPos);
    if (!FGalleryTooltip->isVisible()) {
        FGalleryTooltipFadeIn->stop();
        FGalleryTooltipFade->stop();
        static_cast<QGraphicsOpacityEffect*>(FGalleryTooltip->graphicsEffect())->setOpacity(0);
        FGalleryTooltip->show();
        FGalleryTooltipFadeIn->start();
        FGalleryTooltipFade->start();
    }
    FGalleryTooltip->raise();
}

void MainWindow::PlaceGalleryTooltip(QPoint p) {
    const int tw = FGalleryTooltip->width(), th = FGalleryTooltip->height();
    int x = p.x() + 34;
    if (x + tw > width()) x = p.x() - 34 - tw;
    int y = p.y() - th / 2;
    x = std::clamp(x, 0, std::max(0, width() - tw));
    y = std::clamp(y, 0, std::max(0, height() - th));
    FGalleryTooltip->move(x, y);
}

void MainWindow::GalleryTooltipAnimProcess() {
    if (FGalleryTooltip && FGalleryTooltip->isVisible() && FGalleryHoverContainer)
        PlaceGalleryTooltip(mapFromGlobal(QCursor::pos()));
}

// ---- Menu -----------------------------------------------------------------------

void MainWindow::ShowGalleryContextMenu(int index, QPoint p) {
    HideGalleryPopup();
    FContextMenuImageIndex = index;
    const int x = std::clamp(p.x(), 0, std::max(0, width() - kMenuWidth));
    const int y = std::max(p.y() - kMenuHeight, 0);
    FGalleryMenuSetResult->SetFillColor(Qt::transparent);
    FGalleryMenuSetSource->SetFillColor(Qt::transparent);
    FGalleryContextMenu->move(x, y);
    FGalleryContextMenu->show();
    FGalleryContextMenu->raise();
    FGalleryContextTimer->start();
}

void MainWindow::GalleryContextTimerTimer() {
    if (!FGalleryContextMenu->isVisible()) {
        FGalleryContextTimer->stop();
        return;
    }
    const QRect around = FGalleryContextMenu->geometry().adjusted(-6, -6, 6, 6);
    if (!around.contains(mapFromGlobal(QCursor::pos()))) {
        FGalleryContextTimer->stop();
        FGalleryContextMenu->hide();
    }
}

SharedPicture MainWindow::GalleryResultImage(int index) {
    if (!FGallery->ValidIndex(index)) return nullptr;
    // A picture that came from an SVG file is drawn from the file again when it is still there.
    const QString file = FGallery->Item(index).fileName;
    if (file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) && QFileInfo(file).isFile()) {
        if (SharedPicture again = DecodeImageFile(file); again && !again->isNull()) return again;
    }
    return FGallery->Picture(index);
}

void MainWindow::GallerySetAsSource() {
    FGalleryContextTimer->stop();
    FGalleryContextMenu->hide();
    if (!FGallery->ValidIndex(FContextMenuImageIndex) || !pictures_.result) return;
    const SharedPicture picture = FGallery->Picture(FContextMenuImageIndex);
    if (!picture) return;
    pictures_.source = picture;
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    Image1->SetPictures(pictures_.result, pictures_.source);
    pictures_.history->Save(pictures_.result, pictures_.source);
    SourceImageChanged();
    if (SkPaintBox1->View().SplitView()) RedrawCanvas();
}

void MainWindow::GallerySetAsResult() {
    FGalleryContextTimer->stop();
    FGalleryContextMenu->hide();
    if (!FGallery->ValidIndex(FContextMenuImageIndex)) return;
    const SharedPicture picture = GalleryResultImage(FContextMenuImageIndex);
    if (!picture) return;
    pictures_.result = picture;
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    Image1->SetPictures(pictures_.result, pictures_.source);
    CalculateBestFitAndCenter();
    if (SkPaintBox1->View().SplitView()) SkPaintBox1->View().CenterDivider();
    SyncPreviewFields();
    RedrawCanvas();
    pictures_.history->Save(pictures_.result, pictures_.source);
}

void MainWindow::ShowBlendDialog(const SharedPicture&) {
    // Blending with the current picture belongs to the combine panel.
    NotAvailableYet();
}

// ---- Magnifier ------------------------------------------------------------------

void MainWindow::GalleryThumbnailMouseEnter(GalleryThumbnail* thumb) {
    if (FGalleryContextMenu->isVisible()) return;
    const int index = thumb->Tag;
    FGalleryPopupImageIndex = index;
    // The picture is decoded once per item shown, not on every pointer move.
    const uint64_t key = FGallery->ValidIndex(index) ? FGallery->Item(index).key : 0;
    if (FGalleryPopup->property("itemKey").toULongLong() != key || !FGalleryPopup->Picture()) {
        FGalleryPopup->SetPicture(key ? FGallery->Picture(index) : nullptr);
        FGalleryPopup->setProperty("itemKey", QVariant::fromValue<qulonglong>(key));
    }
    const QPoint t = thumb->mapTo(this, QPoint(0, 0));
    const int pw = FGalleryPopup->width(), ph = FGalleryPopup->height();
    const int x = std::clamp(t.x() + thumb->width() / 2 - pw / 2, 0, std::max(0, width() - pw));
    int y = t.y() - ph - 10;
    if (y < 0) y = t.y() + thumb->height() + 10;
    FGalleryPopup->move(x, y);
    FGalleryPopup->SetMagnifyPos(QPointF(0.5, 0.5));
    FGalleryPopup->show();
    FGalleryPopup->raise();
    FGalleryHoverTimer->start();
    FGalleryHoverContainer = thumb;
    ShowGalleryTooltip(thumb->TagString, mapFromGlobal(QCursor::pos()));
}

void MainWindow::GalleryThumbnailMouseMove(GalleryThumbnail* thumb, QPointF pos) {
    if (!FGalleryPopup->isVisible()) {
        GalleryThumbnailMouseEnter(thumb);
        if (!FGalleryPopup->isVisible()) return;
    }
    FGalleryPopup->SetMagnifyPos(QPointF(pos.x() / thumb->width(), pos.y() / thumb->height()));
    FGalleryHoverContainer = thumb;
    ShowGalleryTooltip(thumb->TagString, thumb->mapTo(this, pos.toPoint()));
}

void MainWindow::GalleryThumbnailMouseLeave(GalleryThumbnail* thumb) {
    if (thumb->rect().contains(thumb->mapFromGlobal(QCursor::pos())) && thumb->underMouse()) return;
    HideGalleryPopup();
}

void MainWindow::HideGalleryPopup() {
    if (FGalleryPopup) FGalleryPopup->hide();
    if (FGalleryTooltip) FGalleryTooltip->hide();
    FGalleryHoverContainer = nullptr;
}

void MainWindow::GalleryHoverWatch() {
    if (!FGalleryPopup->isVisible()) {
        FGalleryHoverTimer->stop();
        return;
    }
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    const bool hovering = under && under == FGalleryHoverContainer.data();
    if (!hovering) {
        FGalleryHoverTimer->stop();
        HideGalleryPopup();
    }
}

// ---- Dragging -------------------------------------------------------------------

void MainWindow::GalleryThumbnailMouseDown(GalleryThumbnail* thumb, Qt::MouseButton button, QPointF pos) {
    if (button == Qt::RightButton) {
        HideGalleryPopup();
        ShowGalleryContextMenu(thumb->Tag, thumb->mapTo(this, pos.toPoint()));
        return;
    }
    if (button != Qt::LeftButton) return;
    FDraggedThumbnailIndex = thumb->Tag;
    HideGalleryPopup();
    QPointer<QDrag> drag = new QDrag(thumb);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-tintoramique-thumbnail"), QByteArray::number(thumb->Tag));
    drag->setMimeData(data);
    drag->setPixmap(thumb->grab());
    drag->setHotSpot(pos.toPoint());
    if (RunDrag) RunDrag(*drag);
    else drag->exec(Qt::CopyAction);
    // However the drag ended, no thumbnail is dragged any more: a later drop of files
    // from outside is not taken for one.
    FDraggedThumbnailIndex = -1;
    if (drag) drag->deleteLater();
}

void MainWindow::DropGalleryThumbnail() {
    HideGalleryPopup();
    const int index = FDraggedThumbnailIndex;
    FDraggedThumbnailIndex = -1;
    if (!FGallery->ValidIndex(index)) return;
    if (pictures_.result) {
        ShowBlendDialog(FGallery->Picture(index));
        return;
    }
    const SharedPicture picture = GalleryResultImage(index);
    if (!picture) return;
    DropPendingLoad();
    InstallNewPicture(picture, 100);
    CalculateBestFitAndCenter();
    RedrawCanvas();
    SourceImageChanged();
}

} // namespace tq
