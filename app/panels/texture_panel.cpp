/*
 * Lets the user pick a texture, a strength and a scale, and previews them on the current picture.
 * A gallery selection arrives in Selected, which sets the image and its luma; DrawPreview reads
 * these with the number boxes and the pan and zoom view, so a change needs just a repaint. The
 * preview box is a plain widget whose painting and mouse input are handled in eventFilter. Apply
 * and Cancel both store the settings and set stopped_, so whichever comes first ends the panel.
 * textures_ must keep the order of the gallery's tiles, since one index serves both.
 */
#include "app/panels/texture_panel.h"
#include "app/panels/panel_widgets.h"

#include "app/panels/custom_panel_picture.h"
#include "app/panels/panel_gallery_view.h"
#include "app/shell/prompts.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/picture_repository.h"
#include "core/translation.h"
#include "gfx/rounding.h"
#include "workflow/panel_choices.h"
#include "workflow/panel_numbers.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

namespace tq {

namespace {

QDoubleSpinBox* MakeNumberBox(QWidget* parent, const char* name, QRect geometry, double lo, double hi, int decimals,
                              double step, double value) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    // The C locale keeps the decimal point a point whatever the system's language, so the text
    // Strength and Scale read has one form.
    box->setLocale(QLocale::c());
    box->setDecimals(decimals);
    box->setRange(lo, hi);
    box->setSingleStep(step);
    box->setValue(value);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

} // namespace

TexturePanel::TexturePanel(QWidget* parent, PanelChoices& choices, Prompts& prompts,
                           std::function<SharedPicture()> picture)
    : QWidget(parent), choices_(choices), prompts_(prompts), picture_(std::move(picture)) {
    setObjectName(QStringLiteral("texturePanel"));
    resize(742, 500);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    MakePanelCaption(this, Translate(QStringLiteral("Click on your chosen texture")), QRect(30, 20, 500, 24), 16);
    gallery = new PanelGalleryView(this, true);
    gallery->setGeometry(30, 60, 410, 260);
    previewBox = new QWidget(this);
    previewBox->setObjectName(QStringLiteral("texturePreview"));
    previewBox->setGeometry(500, 60, 200, 200);
    FitTextsWhenShown(this);
    // Without tracking, moves arrive only while a button is held, which is all that panning needs.
    previewBox->setMouseTracking(false);
    previewBox->installEventFilter(this);
    MakePanelCaption(this, Translate(QStringLiteral("scale")), QRect(30, 345, 100, 22), 13);
    scaleBox = MakeNumberBox(this, "textureScaleBox", QRect(130, 343, 100, 26), kTextureScaleMin, kTextureScaleMax, 2,
                             0.1, 1);
    MakePanelCaption(this, Translate(QStringLiteral("strength")), QRect(30, 385, 100, 22), 13);
    strengthBox = MakeNumberBox(this, "textureStrengthBox", QRect(130, 383, 100, 26), kStrengthMin, kStrengthMax, 0, 1,
                                50);
    for (QDoubleSpinBox* box : {scaleBox, strengthBox}) box->installEventFilter(this);
    loadButton = MakePanelButton(this, "loadCustomTextureButton", Translate(QStringLiteral("Load custom texture")),
                            QRect(480, 280, 240, 34), "ghostbuttonstyle");
    cancelButton = MakePanelButton(this, "cancelTextureButton", Translate(QStringLiteral("Cancel")), QRect(420, 432, 120, 40),
                              "ghostbuttonstyle");
    applyButton = MakePanelButton(this, "applyTextureButton", Translate(QStringLiteral("Apply texture")),
                             QRect(560, 432, 150, 40), "primarybuttonstyle");
    // At x = 708 and 26 wide it ends at 734, 8 from the right edge, the same as its distance from
    // the top.
    closeButton = MakePanelButton(this, "closeTextureButton", QStringLiteral("\u00D7"), QRect(742 - 34, 8, 26, 26), nullptr);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                              "font-size: 20px; border-radius: 6px; padding: 0; }"
                                              "QPushButton:hover { background: #FF0000; color: #FFFFFF; }"));
    previewTimer = new QTimer(this);
    previewTimer->setObjectName(QStringLiteral("texturePreviewTimer"));
    previewTimer->setInterval(500);
    // Starting a running timer begins its 500 ms anew, so a burst of typing gives one repaint,
    // half a second after the last key is released.
    previewTimer->setSingleShot(true);
    connect(previewTimer, &QTimer::timeout, previewBox, qOverload<>(&QWidget::update));
    connect(gallery, &PanelGalleryView::selected, this, &TexturePanel::Selected);
    // A changed value repaints at once; the timer repaints after typing as well, because Strength
    // and Scale also look at the text.
    for (QDoubleSpinBox* box : {scaleBox, strengthBox})
        connect(box, &QDoubleSpinBox::valueChanged, previewBox, qOverload<>(&QWidget::update));
    connect(applyButton, &QPushButton::clicked, this, &TexturePanel::Apply);
    connect(cancelButton, &QPushButton::clicked, this, &TexturePanel::Cancel);
    connect(closeButton, &QPushButton::clicked, this, &TexturePanel::Cancel);
    connect(loadButton, &QPushButton::clicked, this, &TexturePanel::LoadCustomTexture);
    // Has to come last: it fills the gallery and the number boxes, and the selection it makes
    // reaches Selected through the connection above.
    LoadTextures();
}

// Rebuilds the gallery and textures_ together from the repository, then selects the remembered
// texture or a default. It also runs after a custom texture was added.
void TexturePanel::LoadTextures() {
    textures_.clear();
    selected_ = QImage();
    luma_ = TextureLuma();
    std::vector<PanelGalleryView::Tile> tiles;
    if (auto repo = Repository()) {
        for (const ImageListItem& item : repo->TextureList.Items()) {
            // Items without a usable bitmap are left out of both lists, so a tile's index may
            // differ from the item's place in the repository: if item 1 is null, item 2 becomes
            // tile 1.
            if (!item.Bitmap || item.Bitmap->isNull() || item.Bitmap->width() < 1) continue;
            tiles.push_back({item.Name, *item.Bitmap});
            textures_.push_back(*item.Bitmap);
        }
    }
    gallery->SetTiles(std::move(tiles));
    // Comes after textures_ and the tiles are filled, because selecting a tile looks up its image
    // by index.
    RestoreSettings();
    // Nothing remembered: "Paper", the second texture.
    if (gallery->Selected() < 0 && gallery->Count() > 0) gallery->Select(gallery->Count() >= 2 ? 1 : 0, true);
}

void TexturePanel::Selected(int index) {
    // An index without an image leaves the earlier choice standing.
    if (index < 0 || index >= int(textures_.size())) return;
    selected_ = textures_[size_t(index)];
    // Worked out once for each selection, so repaints while panning or changing the strength can
    // reuse it.
    luma_ = MakeTextureLuma(selected_);
    previewBox->update();
}

double TexturePanel::Strength() const {
    // Passes the text along with the value, so that a number still being typed can count; the
    // result is then held in range.
    return HeldStrength(TypedNumber(strengthBox->text(), strengthBox->value()));
}

double TexturePanel::Scale() const {
    return HeldTextureScale(TypedNumber(scaleBox->text(), scaleBox->value()));
}

void TexturePanel::DrawPreview(QPainter& p, const QRectF& d) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(d, 16, 16);
    p.setClipPath(clip);
    p.fillRect(d, QColor(0xD3, 0xD3, 0xD3));
    // Asked for at each paint, so a new picture shows at the next repaint. A missing function and
    // a null picture both lead to the notice below.
    const SharedPicture photo = picture_ ? picture_() : nullptr;
    QFont f = p.font();
    f.setPixelSize(14);
    p.setFont(f);
    if (!photo) {
        p.setPen(QColor(0xA9, 0xA9, 0xA9));
        // The text starts 60 left of the centre: in the 200 wide box that is x = 40, with the
        // baseline at half height.
        p.drawText(QPointF(d.center().x() - 60, d.center().y()), Translate(QStringLiteral("No image loaded")));
        p.restore();
        return;
    }
    view_.CentreOnce(d.size(), photo->size());
    const TexturePreviewPart part = view_.Visible(d.size(), photo->size());
    // With less than one pixel of the photo in view, just the grey ground is left.
    if (part.width >= 1 && part.height >= 1) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The part's target is relative to the box, so it is moved to where the box lies in the
        // painter.
        const QRectF target = part.target.translated(d.topLeft());
        if (!selected_.isNull()) {
            if (!luma_.Empty()) p.drawImage(target, TexturedPreviewPart(photo, part, luma_, Strength(), Scale()));
        } else {
            // No texture chosen yet: the plain photo is shown with the hint on top.
            p.drawImage(target, *photo, part.source);
            p.setPen(Qt::white);
            p.drawText(QPointF(d.center().x() - 60, d.center().y()), Translate(QStringLiteral("Select a texture")));
        }
    }
    p.restore();
}

void TexturePanel::WheelStep(bool up, bool withCtrl) {
    view_.Wheel(up, QSizeF(previewBox->size()));
    // The scale box follows the wheel just with Ctrl; the zoom above changes either way, so the
    // repaint below is needed even when no value changed.
    if (withCtrl) scaleBox->setValue(WheelTextureScale(scaleBox->value(), up));
    previewBox->update();
}

// Writes the current choices to the shared settings, for both Apply and Cancel. It reads the
// gallery and the boxes, so it must run while they still exist.
void TexturePanel::StoreSettings() {
    choices_.textureSettingsValid = true;
    const int index = gallery->Selected();
    if (index >= 0) {
        // A tile without a name leaves the remembered name as it was. RestoreSettings finds the
        // texture by this name, not by the number stored next to it.
        if (!gallery->TileAt(index).name.isEmpty()) choices_.textureName = gallery->TileAt(index).name;
        choices_.textureNumber = index;
    }
    choices_.textureStrength = Strength();
    choices_.textureScale = Scale();
    // The texture that effects add when their texture switch is on.
    if (!selected_.isNull()) choices_.textureBitmap = selected_.copy();
}

void TexturePanel::RestoreSettings() {
    // Until a panel has stored something, the boxes keep their starting values of 1 and 50.
    if (!choices_.textureSettingsValid) return;
    strengthBox->setValue(HeldStrength(choices_.textureStrength));
    scaleBox->setValue(HeldTextureScale(choices_.textureScale));
    if (!choices_.textureName.isEmpty()) {
        const int index = gallery->IndexOf(choices_.textureName);
        // If the name is no longer in the gallery nothing is selected here, and LoadTextures falls
        // back to its default.
        if (index >= 0) gallery->Select(index, true);
    }
}

void TexturePanel::Apply() {
    if (stopped_) return;
    StoreSettings();
    // Set before the callbacks run, so a second click or Enter while the panel waits to be freed
    // does nothing.
    stopped_ = true;
    previewTimer->stop();
    // Without a chosen texture the panel still closes, but nothing is handed on. Strength goes out
    // as a whole number, scale as a fraction.
    if (gallery->Selected() >= 0 && !selected_.isNull() && OnTextureSelected)
        OnTextureSelected(selected_, RoundI(Strength()), Scale());
    if (OnClose) OnClose();
}

// Differs from Apply just in not calling OnTextureSelected; the settings are stored all the same,
// so the next panel opens with them.
void TexturePanel::Cancel() {
    if (stopped_) return;
    StoreSettings();
    stopped_ = true;
    previewTimer->stop();
    if (OnClose) OnClose();
}

void TexturePanel::LoadCustomTexture() {
    if (stopped_) return;
    const std::optional<CustomPanelPicture> chosen =
        ChooseCustomPanelPicture(prompts_, Translate(QStringLiteral("Load custom texture")));
    if (!chosen) return;
    auto repo = Repository();
    if (!repo) return;
    // Added to the repository first, because LoadTextures rebuilds the gallery from there.
    repo->TextureList.Add(chosen->name, chosen->image);
    LoadTextures();
    // Selects the last tile, so this counts on the repository keeping a new texture at the end of
    // its list.
    gallery->Select(gallery->Count() - 1, false);
}

void TexturePanel::NavigateGallery(int delta, bool vertical) {
    if (stopped_) return;
    gallery->Navigate(delta, vertical);
    // Moving the focus here also takes it off Cancel, so an Enter after the arrows applies instead
    // of cancelling.
    if (!gallery->hasFocus()) gallery->setFocus();
}

bool TexturePanel::PanelKeyDown(int qtKey) {
    // focusWidget() is the panel's own focused child. No test of stopped_ is needed, since Apply
    // and Cancel each make it; the key still counts as taken.
    return ApplyOrCancelKey(qtKey, focusWidget() == cancelButton, [this] { Apply(); }, [this] { Cancel(); });
}

void TexturePanel::paintEvent(QPaintEvent*) { PaintPanelPlate(this); }

bool TexturePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == previewBox) {
        switch (event->type()) {
            case QEvent::Paint: {
                QPainter p(previewBox);
                DrawPreview(p, QRectF(previewBox->rect()));
                // Returning true keeps the widget's own paint handler from running after this.
                // Painting on it from here works because its paint event is being delivered.
                return true;
            }
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(event);
                if (m->button() == Qt::LeftButton) {
                    panning_ = true;
                    lastMouse_ = m->position();
                    previewBox->setCursor(Qt::SizeAllCursor);
                    return true;
                }
                break;
            }
            case QEvent::MouseMove:
                if (panning_) {
                    auto* m = static_cast<QMouseEvent*>(event);
                    // Adds just the step since the last event: from (50, 50) to (60, 45) the pan
                    // changes by (10, -5). lastMouse_ must follow each time or steps would add up
                    // twice.
                    view_.pan += m->position() - lastMouse_;
                    lastMouse_ = m->position();
                    previewBox->update();
                    return true;
                }
                break;
            case QEvent::MouseButtonRelease:
                if (panning_) {
                    panning_ = false;
                    previewBox->unsetCursor();
                    return true;
                }
                break;
            case QEvent::Wheel: {
                auto* w = static_cast<QWheelEvent*>(event);
                WheelStep(w->angleDelta().y() > 0, w->modifiers().testFlag(Qt::ControlModifier));
                // Accepted so that the wheel does not go on to the parent widgets.
                event->accept();
                return true;
            }
            default: break;
        }
    }
    // The event still goes on to the box, which needs the key itself. Once the panel has stopped,
    // the timer must not be started again.
    if ((watched == scaleBox || watched == strengthBox) && event->type() == QEvent::KeyRelease && !stopped_)
        previewTimer->start();
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
