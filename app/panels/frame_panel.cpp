/*
 * Lets the user choose a frame, a margin and its colour, with a small live preview. LoadFrames
 * fills the gallery from the repository and restores the remembered settings; a selection then
 * sets the frame and its opening, which DrawPreview uses on every paint. Margin and colour are
 * read from their controls whenever needed, so there is no second copy to keep in step. Apply,
 * Cancel and ApplyBrushstrokes store the settings, call Stop and only then run their callbacks.
 * Once stopped, the panel ignores further commands.
 */
#include "app/panels/frame_panel.h"
#include "app/panels/panel_widgets.h"

#include "app/panels/custom_panel_picture.h"
#include "app/panels/panel_gallery_view.h"
#include "app/shell/prompts.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/debug_log.h"
#include "core/picture_repository.h"
#include "core/translation.h"
#include "gfx/resample.h"
#include "gfx/rounding.h"
#include "workflow/panel_choices.h"
#include "workflow/panel_gallery.h"
#include "workflow/panel_numbers.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace tq {

namespace {

// Twice the preview box's 200 units, small enough to redraw quickly while the margin changes.
constexpr int kPreviewThumbEdge = 400;

struct NamedColour {
    const char* name;
    uint32_t colour;
};
// The names are also translation keys. The colours are ARGB with full alpha, and SetMarginColour
// compares all 32 bits.
constexpr NamedColour kMarginColours[] = {
    {"White", 0xFFFFFFFF}, {"Ivory", 0xFFFFFFF0}, {"Beige", 0xFFF5F5DC}, {"Light grey", 0xFFD3D3D3},
    {"Grey", 0xFF808080},  {"Black", 0xFF000000}, {"Navy", 0xFF000080}, {"Dark red", 0xFF8B0000}};

QIcon Swatch(uint32_t colour) {
    QPixmap p(14, 14);
    p.fill(QColor::fromRgba(colour));
    return QIcon(p);
}

} // namespace

FramePanel::FramePanel(QWidget* parent, PanelChoices& choices, Prompts& prompts, std::function<SharedPicture()> picture)
    : QWidget(parent), choices_(choices), prompts_(prompts), picture_(std::move(picture)) {
    setObjectName(QStringLiteral("framePanel"));
    resize(753, 529);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    MakePanelCaption(this, Translate(QStringLiteral("Click on your chosen frame")), QRect(30, 20, 500, 24), 16);
    gallery = new PanelGalleryView(this, false);
    gallery->setGeometry(30, 60, 410, 260);
    previewBox = new QWidget(this);
    previewBox->setObjectName(QStringLiteral("framePreview"));
    previewBox->setGeometry(500, 60, 200, 200);
    FitTextsWhenShown(this);
    previewBox->installEventFilter(this);
    MakePanelCaption(this, Translate(QStringLiteral("margin color")), QRect(30, 345, 120, 22), 13);
    colourBox = new QComboBox(this);
    colourBox->setObjectName(QStringLiteral("marginColorBox"));
    colourBox->setGeometry(150, 343, 150, 26);
    for (const NamedColour& c : kMarginColours)
        colourBox->addItem(Swatch(c.colour), Translate(QString::fromLatin1(c.name)), QVariant::fromValue(uint(c.colour)));
    // The pipette reads and sets the colour through the panel's own methods, so a picked colour
    // takes the same path as one from the list.
    pipette = CreatePipetteButton(
        this, 150 + 150 + 6, 343 - 1 + 2, 24, [this] { return AlphaColor(MarginColour()); },
        [this](AlphaColor c) { SetMarginColour(c); }, false);
    if (pipette) {
        pipette->SetColors(0xFFD5D5D5, 0xFFD5D5D5);
        // OnPick is looked up at the time of the call, so the owner may set it after the panel was
        // built.
        pipette->OnPick = [this](bool picking) {
            if (OnPick) OnPick(picking);
        };
    }
    MakePanelCaption(this, Translate(QStringLiteral("margin size")), QRect(30, 385, 120, 22), 13);
    marginBox = new QDoubleSpinBox(this);
    marginBox->setObjectName(QStringLiteral("marginSizeBox"));
    marginBox->setGeometry(150, 383, 120, 26);
    // The C locale fixes the point as decimal sign, so 12.5 looks and reads the same on every
    // system.
    marginBox->setLocale(QLocale::c());
    marginBox->setDecimals(1);
    marginBox->setRange(kMarginMin, kMarginMax);
    // The margin shown until RestoreSettings finds a remembered one. It is set before the signal
    // is connected, so no refresh runs on a half-built panel.
    marginBox->setValue(150);
    marginBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    marginBox->installEventFilter(this);
    loadButton = MakePanelButton(this, "loadCustomFrameButton", Translate(QStringLiteral("Load custom frame")),
                            QRect(480, 280, 240, 34), "ghostbuttonstyle");
    brushstrokesButton = MakePanelButton(this, "brushstrokesFrameButton", Translate(QStringLiteral("Apply brushstrokes frame")),
                                    QRect(480, 324, 240, 34), "ghostbuttonstyle");
    cancelButton = MakePanelButton(this, "cancelFrameButton", Translate(QStringLiteral("Cancel")), QRect(430, 460, 120, 40),
                              "ghostbuttonstyle");
    applyButton = MakePanelButton(this, "applyFrameButton", Translate(QStringLiteral("Apply frame")),
                             QRect(570, 460, 150, 40), "primarybuttonstyle");
    closeButton = MakePanelButton(this, "closeFrameButton", QStringLiteral("\u00D7"), QRect(753 - 34, 8, 26, 26), nullptr);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                              "font-size: 20px; border-radius: 6px; padding: 0; }"
                                              "QPushButton:hover { background: #FF0000; color: #FFFFFF; }"));
    previewTimer = new QTimer(this);
    previewTimer->setObjectName(QStringLiteral("framePreviewTimer"));
    previewTimer->setInterval(500);
    // Each key release starts the timer anew, and it fires once, when typing pauses.
    previewTimer->setSingleShot(true);
    connect(previewTimer, &QTimer::timeout, this, &FramePanel::RefreshPreview);
    connect(gallery, &PanelGalleryView::selected, this, &FramePanel::Selected);
    connect(colourBox, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
    connect(marginBox, &QDoubleSpinBox::valueChanged, this, [this] { RefreshPreview(); });
    connect(applyButton, &QPushButton::clicked, this, &FramePanel::Apply);
    connect(cancelButton, &QPushButton::clicked, this, &FramePanel::Cancel);
    connect(closeButton, &QPushButton::clicked, this, &FramePanel::Cancel);
    connect(loadButton, &QPushButton::clicked, this, &FramePanel::LoadCustomFrame);
    connect(brushstrokesButton, &QPushButton::clicked, this, &FramePanel::ApplyBrushstrokes);
    // Comes last because it uses the timer, the gallery, the colour box and the margin box, and
    // its selection needs the connections above.
    LoadFrames();
}

// Rebuilds tiles and frames_ together. A gallery index is used directly as an index into frames_,
// so an entry must go into both or neither.
void FramePanel::LoadFrames() {
    if (stopped_) return;
    DebugLog(QStringLiteral("Frame.Selector: loading gallery"));
    previewTimer->stop();
    frames_.clear();
    // The old selection is cleared first, so an empty gallery leaves no earlier frame in the
    // preview.
    selectedFrame_ = QImage();
    opening_ = FrameOpening();
    borderlessIndex = -1;
    std::vector<PanelGalleryView::Tile> tiles;
    const SharedPicture photo = picture_ ? picture_() : nullptr;
    // Without a photo a size of 1x1 stands in, so the mat thumbnail still has proportions to work
    // with.
    const QSize photoSize = photo ? photo->size() : QSize(1, 1);
    if (auto repo = Repository()) {
        for (const ImageListItem& item : repo->FrameList.Items()) {
            // Unusable entries are skipped before either list grows, so the indexes still agree.
            if (!item.Bitmap || item.Bitmap->isNull() || item.Bitmap->width() < 1) continue;
            const QImage& bitmap = *item.Bitmap;
            PanelGalleryView::Tile tile{item.Name, QImage()};
            if (borderlessIndex < 0 && IsBorderlessFrame(bitmap)) {
                // Taken before the push, so it is the index this tile will get: with two tiles
                // present it is 2. Only the first borderless frame is treated this way, and its
                // thumbnail shows the current margin and colour.
                borderlessIndex = int(tiles.size());
                tile.thumbnail = MakeMatThumbnail(MarginSize(), photoSize, MarginColour());
            } else {
                tile.thumbnail = MakeScaledThumb(bitmap, kThumbnailMaxSize);
            }
            tiles.push_back(std::move(tile));
            frames_.push_back(bitmap);
        }
    }
    gallery->SetTiles(std::move(tiles));
    // The tiles must be in the gallery by now, since the remembered frame is looked up there by
    // name.
    RestoreSettings();
    DebugLog(QStringLiteral("Frame.Selector: gallery ready"));
}

void FramePanel::Selected(int index) {
    // The index is checked against frames_ before it is used, so an index outside the list changes
    // nothing.
    if (stopped_ || index < 0 || index >= int(frames_.size())) return;
    selectedFrame_ = frames_[size_t(index)];
    // Found once per selection, so repaints need not search the frame again.
    opening_ = DetectFrameOpening(selectedFrame_);
    RefreshPreview();
}

double FramePanel::MarginSize() const {
    if (!marginBox) return 0;
    // Starts from the text in the box, so a number still being typed already counts. HeldMargin is
    // applied here as it is to a restored margin.
    return HeldMargin(TypedNumber(marginBox->text(), marginBox->value()));
}

uint32_t FramePanel::MarginColour() const {
    // With no entry selected the margin is opaque white.
    if (!colourBox || colourBox->currentIndex() < 0) return 0xFFFFFFFFu;
    return colourBox->currentData().toUInt();
}

void FramePanel::SetMarginColour(uint32_t colour) {
    // An existing entry is reused, so picking the same colour again adds no duplicate.
    int at = -1;
    for (int i = 0; i < colourBox->count(); ++i)
        if (colourBox->itemData(i).toUInt() == colour) at = i;
    if (at < 0) {
        // A colour outside the list gets its own entry named by its hex value: 0xFF12AB3C appears
        // as #12AB3C.
        colourBox->addItem(Swatch(colour), QColor::fromRgba(colour).name(QColor::HexRgb).toUpper(),
                           QVariant::fromValue(uint(colour)));
        at = colourBox->count() - 1;
    }
    colourBox->setCurrentIndex(at);
    // The box sends no signal when the index stays the same, so the refresh is asked for here as
    // well.
    RefreshPreview();
}

void FramePanel::RefreshPreview() {
    if (stopped_) return;
    // A refresh still waiting from typing would only repeat this one.
    previewTimer->stop();
    previewBox->update();
    // The borderless tile depicts margin and colour, so it has to be redrawn with them; the other
    // thumbnails do not depend on these.
    if (borderlessIndex >= 0) {
        const SharedPicture photo = picture_ ? picture_() : nullptr;
        gallery->SetThumbnail(borderlessIndex,
                              MakeMatThumbnail(MarginSize(), photo ? photo->size() : QSize(1, 1), MarginColour()));
    }
}

// Lays everything out in full picture pixels and lets the painter scale it down, so the
// proportions match those numbers. Without a photo a grey 1000x1000 area takes its place.
void FramePanel::DrawPreview(QPainter& p, const QRectF& d) {
    p.fillRect(d, QColor(0xD3, 0xD3, 0xD3));
    if (selectedFrame_.isNull()) return;
    const SharedPicture photo = picture_ ? picture_() : nullptr;
    const QSize P = photo ? photo->size() : QSize(1000, 1000);
    if (photo != thumbSource_) {
        // The photo is drawn from a small copy, made once per picture.
        thumbSource_ = photo;
        pictureThumb_ = photo ? MakeScaledThumb(*photo, kPreviewThumbEdge) : QImage();
    }
    const double m = MarginSize();
    const QSize fs = selectedFrame_.size();
    const FrameOpening& o = opening_;
    const double L = o.BorderLeft(), T = o.BorderTop(), R = o.BorderRight(fs), B = o.BorderBottom(fs);
    // Whole framed size. A 1000x800 photo with margin 100 and borders of 50 gives 1300x1100.
    const double TW = 2 * m + P.width() + L + R, TH = 2 * m + P.height() + T + B;
    // Guards the divisions below against an empty size.
    if (TW <= 0 || TH <= 0) return;
    // The tighter side decides. For 1300x1100 in a 200x200 box that is the width, about 0.154; the
    // height then takes about 169, leaving some 15 free above and below.
    const double s = std::min(d.width() / TW, d.height() / TH);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(d.left() + (d.width() - TW * s) / 2, d.top() + (d.height() - TH * s) / 2);
    p.scale(s, s);
    // The margin colour fills the whole area inside the borders, and the photo then covers its
    // middle.
    p.fillRect(QRectF(L, T, 2 * m + P.width(), 2 * m + P.height()), QColor::fromRgba(MarginColour()));
    const QRectF at(L + m, T + m, P.width(), P.height());
    // The small copy is stretched to the photo's full rectangle, so its own size does not affect
    // the layout.
    if (photo) p.drawImage(at, pictureThumb_);
    else p.fillRect(at, QColor(0x80, 0x80, 0x80));
    // Drawn last, over margin and photo. A frame without an opening is left out here, and
    // FrameApplication refuses it with a message.
    if (o.IsOpen()) DrawFrameNinePatch(p, QRectF(0, 0, TW, TH), selectedFrame_, o);
    p.restore();
}

// Also called by Cancel, so margin, colour and frame are remembered even when nothing is applied.
// With no selection the earlier frame name and number stay.
void FramePanel::StoreSettings() {
    choices_.frameSettingsValid = true;
    const int index = gallery->Selected();
    if (index >= 0) {
        if (!gallery->TileAt(index).name.isEmpty()) choices_.frameName = gallery->TileAt(index).name;
        choices_.frameNumber = index;
    }
    choices_.frameSize = MarginSize();
    choices_.frameColor = MarginColour();
}

void FramePanel::RestoreSettings() {
    int index = -1;
    if (choices_.frameSettingsValid) {
        // Only the margin box is blocked; SetMarginColour below ends in a refresh that covers both
        // values.
        const QSignalBlocker block(marginBox);
        marginBox->setValue(HeldMargin(choices_.frameSize));
        SetMarginColour(choices_.frameColor);
        // The frame is found again by its name. Without a match the first tile is taken.
        if (!choices_.frameName.isEmpty()) index = gallery->IndexOf(choices_.frameName);
    }
    if (index < 0 && gallery->Count() > 0) index = 0;
    if (index >= 0) gallery->Select(index, true);
}

// Setting the flag makes RefreshPreview and the closing commands return early, so nothing runs
// twice while the owner closes the panel.
void FramePanel::Stop() {
    stopped_ = true;
    previewTimer->stop();
}

void FramePanel::Apply() {
    if (stopped_) return;
    StoreSettings();
    const bool chosen = gallery->Selected() >= 0 && !selectedFrame_.isNull();
    // Frame, margin and colour are read into locals before the callbacks, which may change or
    // close the panel.
    const QImage frame = selectedFrame_;
    const int margin = RoundI(MarginSize());
    const uint32_t colour = MarginColour();
    Stop();
    if (chosen && OnFrameSelected) {
        DebugLog(QStringLiteral("Frame.Selector: applying; scrolling and preview timer stopped"));
        OnFrameSelected(frame, margin, colour);
    }
    // The panel closes even when no frame was selected; only OnFrameSelected is left out then.
    if (OnClose) OnClose();
}

void FramePanel::Cancel() {
    if (stopped_) return;
    StoreSettings();
    Stop();
    if (OnClose) OnClose();
}

void FramePanel::ApplyBrushstrokes() {
    if (stopped_) return;
    StoreSettings();
    const int width = RoundI(MarginSize());
    const uint32_t colour = MarginColour();
    Stop();
    // Hidden before the callback, so the panel is out of the way while that work goes on. This
    // path needs only colour and width, not a selected frame.
    hide();
    if (OnBrushstrokesFrame) OnBrushstrokesFrame(colour, width);
    if (OnClose) OnClose();
}

void FramePanel::LoadCustomFrame() {
    if (stopped_) return;
    const std::optional<CustomPanelPicture> chosen =
        ChooseCustomPanelPicture(prompts_, Translate(QStringLiteral("Load custom frame")));
    if (!chosen) return;
    auto repo = Repository();
    if (!repo) return;
    // Added to the repository and not just to the gallery, because LoadFrames rebuilds the gallery
    // from that list.
    repo->FrameList.Add(chosen->name, chosen->image);
    LoadFrames();
    gallery->Select(gallery->Count() - 1, false);
}

void FramePanel::NavigateGallery(int delta, bool vertical) {
    if (stopped_) return;
    gallery->Navigate(delta, vertical);
    // Moves the keyboard focus to the gallery after a step, unless it is there already.
    if (!gallery->hasFocus()) gallery->setFocus();
}

bool FramePanel::PanelKeyDown(int qtKey) {
    return ApplyOrCancelKey(qtKey, focusWidget() == cancelButton, [this] { Apply(); }, [this] { Cancel(); });
}

void FramePanel::paintEvent(QPaintEvent*) { PaintPanelPlate(this); }

bool FramePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == previewBox && event->type() == QEvent::Paint) {
        QPainter p(previewBox);
        DrawPreview(p, QRectF(previewBox->rect()));
        // Returning true ends the paint here. The key release below is passed on, so the margin
        // box still handles it.
        return true;
    }
    if (watched == marginBox && event->type() == QEvent::KeyRelease && !stopped_) {
        // Typing refreshes the preview 500 ms after the last key.
        previewTimer->start();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
