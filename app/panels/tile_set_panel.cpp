/*
 * Lets the user choose a Truchet tile, alter it with five sliders or at random, and hand it on.
 * The editor holds the tiles, the selection and the working tile, and the widgets mirror it: a
 * handler changes the editor first, then refreshes the gallery, sliders or preview from it.
 * loading_ keeps slider values set by code from being written back as if the user had moved them.
 * Use and Cancel both keep the editor's own tiles and set stopped_, which turns later button
 * presses and moves into no-ops.
 */
#include "app/panels/tile_set_panel.h"
#include "app/panels/panel_widgets.h"

#include "app/panels/panel_gallery_view.h"
#include "app/shell/prompts.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/translation.h"
#include "effects/stylize/truchet_kinds.h"
#include "effects/stylize/truchet_preview.h"
#include "gfx/random.h"
#include "workflow/panel_choices.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace tq {

namespace {

// Both are 0xAARRGGBB with full alpha, the form QColor::fromRgba takes.
constexpr uint32_t kTileInk = 0xFF16202Eu, kTileBack = 0xFFF3F1EAu;

// Uses the same routine and colours as the large preview, so a tile looks alike in both places.
QImage TileThumbnail(const TruchetTileSet& tile) {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(kTileBack));
    QPainter p(&image);
    DrawTruchetTilePreview(p, QRectF(0, 0, 128, 128), tile, 4, 4, kTileInk, kTileBack, true);
    return image;
}

// The pattern stays outside the translated text, so a translation cannot change which files are
// matched.
QString TileFilter() { return Translate(QStringLiteral("Tintoramique tile set")) + QStringLiteral(" (*.tqt)|*.tqt"); }

} // namespace

TileSetPanel::TileSetPanel(QWidget* parent, PanelChoices& choices, Prompts& prompts)
    : QWidget(parent), choices_(choices), prompts_(prompts), editor_(choices.truchetCustom) {
    setObjectName(QStringLiteral("tileSetPanel"));
    resize(742, 495);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    // The panel's draws come from the program's generator, reseeded at opening.
    Randomize();
    // Shuffle and RandomTile both pass this function to the editor, so it must be set before
    // either can run.
    random = [](int32_t n) { return Random(n); };
    gallery = new PanelGalleryView(this, false);
    gallery->setObjectName(QStringLiteral("tileGallery"));
    gallery->setGeometry(20, 20, 410, 185);
    // The order fixes the slider indexes: LoadSliders and SliderMoved take 0 to 4 as bands,
    // weight, curvature, fill and jitter, so all three places must change together.
    const char* names[5] = {"shapes per tile", "line thickness", "curvature", "solid fill", "tiles turned"};
    const int highs[5] = {8, 40, 100, 100, 100};
    for (int i = 0; i < 5; ++i) {
        // Rows are 40 apart: the last starts at 220 + 4 * 40 = 380 and its slider ends at 402,
        // above the buttons at 440.
        const int y = 220 + i * 40;
        sliderNames[size_t(i)] = MakePanelCaption(this, Translate(QString::fromLatin1(names[i])), QRect(20, y, 150, 20), 13);
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QStringLiteral("tileSlider%1").arg(i + 1));
        s->setGeometry(170, y, 210, 22);
        // The first slider starts at 1, so a tile has at least one shape; the others may go down
        // to 0.
        s->setRange(i == 0 ? 1 : 0, highs[i]);
        sliders[size_t(i)] = s;
        sliderValues[size_t(i)] = MakePanelCaption(this, QString(), QRect(390, y, 40, 20), 13);
        // A slider the kind has no use for is greyed with its two labels.
        for (QLabel* l : {sliderNames[size_t(i)], sliderValues[size_t(i)]})
            l->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 13px; }"
                                            "QLabel:disabled { color: #6B7280; }"));
        // Connected after setRange, which moves the first slider from 0 to 1; connected earlier,
        // that would call SliderMoved before the other sliders are made.
        connect(s, &QSlider::valueChanged, this, &TileSetPanel::SliderMoved);
    }
    MakePanelCaption(this, Translate(QStringLiteral("Preview")), QRect(470, 20, 242, 20), 14);
    previewBox = new QWidget(this);
    previewBox->setObjectName(QStringLiteral("tilePreview"));
    previewBox->setGeometry(470, 44, 242, 242);
    previewBox->installEventFilter(this);
    createButton = MakePanelButton(this, "createTileButton", Translate(QStringLiteral("Save as new tile set")),
                              QRect(456, 294, 266, 30), "ghostbuttonstyle");
    shuffleButton = MakePanelButton(this, "shuffleTileButton", Translate(QStringLiteral("Shuffle layout")),
                               QRect(456, 328, 266, 30), "ghostbuttonstyle");
    randomButton = MakePanelButton(this, "randomTileButton", Translate(QStringLiteral("Random tile")),
                              QRect(456, 362, 266, 30), "ghostbuttonstyle");
    saveButton = MakePanelButton(this, "saveTileSetButton", Translate(QStringLiteral("Save tile set...")),
                            QRect(456, 396, 266, 30), "ghostbuttonstyle");
    loadButton = MakePanelButton(this, "loadTileSetButton", Translate(QStringLiteral("Load tile set...")),
                            QRect(456, 430, 266, 30), "ghostbuttonstyle");
    cancelButton = MakePanelButton(this, "cancelTilesButton", Translate(QStringLiteral("Cancel")), QRect(20, 440, 150, 40),
                              "ghostbuttonstyle");
    useButton = MakePanelButton(this, "useTilesButton", Translate(QStringLiteral("Use these tiles")),
                           QRect(180, 440, 250, 40), "primarybuttonstyle");
    closeButton = MakePanelButton(this, "closeTilesButton", QStringLiteral("\u00D7"), QRect(742 - 34, 8, 26, 26), nullptr);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                              "font-size: 20px; border-radius: 6px; padding: 0; }"
                                              "QPushButton:hover { background: #FF0000; color: #FFFFFF; }"));
    FitTextsWhenShown(this);
    connect(gallery, &PanelGalleryView::selected, this, &TileSetPanel::Selected);
    connect(createButton, &QPushButton::clicked, this, &TileSetPanel::AddWorking);
    connect(shuffleButton, &QPushButton::clicked, this, &TileSetPanel::Shuffle);
    connect(randomButton, &QPushButton::clicked, this, &TileSetPanel::RandomTile);
    connect(saveButton, &QPushButton::clicked, this, &TileSetPanel::SaveSet);
    connect(loadButton, &QPushButton::clicked, this, &TileSetPanel::LoadSet);
    connect(useButton, &QPushButton::clicked, this, &TileSetPanel::Use);
    connect(cancelButton, &QPushButton::clicked, this, &TileSetPanel::Cancel);
    connect(closeButton, &QPushButton::clicked, this, &TileSetPanel::Cancel);
    RebuildGallery();
    // Needs the gallery built above just for the selection that follows; a tile is restored only
    // if an earlier panel ended with Use.
    if (choices_.truchetValid) editor_.Restore(choices_.truchetTile);
    if (editor_.Selected() >= 0) gallery->Select(editor_.Selected(), true);
    // Called even after a selection, because with no tile selected nothing else would fill the
    // sliders.
    LoadSliders();
}

void TileSetPanel::RebuildGallery() {
    std::vector<PanelGalleryView::Tile> tiles;
    // Names are translated for the tiles alone; the editor keeps them as they are.
    for (const TruchetTileSet& t : editor_.Tiles()) tiles.push_back({Translate(t.Name), TileThumbnail(t)});
    gallery->SetTiles(std::move(tiles));
}

void TileSetPanel::Selected(int index) {
    if (stopped_) return;
    // A selection made by code also arrives here, with the index the editor already holds.
    // Skipping SelectTile then leaves the working tile untouched.
    if (index != editor_.Selected()) editor_.SelectTile(index);
    LoadSliders();
}

void TileSetPanel::LoadSliders() {
    // setValue emits valueChanged at once. Without the flag the first changed slider would make
    // SliderMoved write the four others' old positions into the editor.
    loading_ = true;
    const TileSliders s = editor_.Sliders();
    const int values[5] = {s.bands, s.weight, s.curvature, s.fill, s.jitter};
    for (int i = 0; i < 5; ++i) {
        sliders[size_t(i)]->setValue(values[i]);
        // Set here as well, since SliderMoved returns early while loading.
        sliderValues[size_t(i)]->setText(QString::number(values[i]));
    }
    const TileSliderUse use = SliderUseFor(editor_.Working().Kind);
    // Thickness and turning serve all kinds; the other three depend on the working tile's kind. A
    // disabled label takes the grey of its style sheet.
    const bool enabled[5] = {use.bands, true, use.curvature, use.fill, true};
    for (int i = 0; i < 5; ++i) {
        sliders[size_t(i)]->setEnabled(enabled[i]);
        sliderNames[size_t(i)]->setEnabled(enabled[i]);
        sliderValues[size_t(i)]->setEnabled(enabled[i]);
    }
    loading_ = false;
    previewBox->update();
}

// One handler serves all five sliders: it reads every position again, so it need not know which
// one moved.
void TileSetPanel::SliderMoved() {
    if (loading_ || stopped_) return;
    TileSliders s;
    s.bands = sliders[0]->value();
    s.weight = sliders[1]->value();
    s.curvature = sliders[2]->value();
    s.fill = sliders[3]->value();
    s.jitter = sliders[4]->value();
    editor_.SetSliders(s);
    for (int i = 0; i < 5; ++i) sliderValues[size_t(i)]->setText(QString::number(sliders[size_t(i)]->value()));
    previewBox->update();
}

void TileSetPanel::AddWorking() {
    if (stopped_) return;
    editor_.AddWorking(Translate(TruchetKindName(editor_.Working().Kind)));
    // The gallery is rebuilt before the selection, because the editor's index refers to the list
    // with the new tile in it.
    RebuildGallery();
    gallery->Select(editor_.Selected(), false);
    LoadSliders();
}

void TileSetPanel::Shuffle() {
    if (stopped_) return;
    editor_.Shuffle(random);
    previewBox->update();
}

void TileSetPanel::RandomTile() {
    if (stopped_) return;
    editor_.RandomTile(random);
    // The drawn tile is not one of the gallery's, so the outline goes. Clearing announces nothing,
    // which is why the sliders are loaded by hand below.
    gallery->ClearSelection();
    LoadSliders();
}

void TileSetPanel::SaveSet() {
    if (stopped_) return;
    QString path = prompts_.SaveFile(Translate(QStringLiteral("Save tile set...")), QStringLiteral("tiles.tqt"),
                                     TileFilter(), QStringLiteral("tqt"));
    if (path.isEmpty()) return;
    // Done before the overwrite question, so that it asks about the final name: "tiles" becomes
    // "tiles.tqt", while "tiles.abc" is left alone.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".tqt");
    if (!prompts_.ConfirmOverwrite(path)) return;
    if (!editor_.Save(path)) prompts_.ShowMessage(QStringLiteral("Could not save the tile set."));
}

void TileSetPanel::LoadSet() {
    if (stopped_) return;
    const QString path = prompts_.OpenFile(Translate(QStringLiteral("Load tile set...")), TileFilter());
    if (path.isEmpty()) return;
    // On failure the gallery and the sliders are left as they were.
    if (!editor_.Load(path)) {
        prompts_.ShowMessage(QStringLiteral("No tile set found in that file."));
        return;
    }
    RebuildGallery();
    gallery->Select(editor_.Selected(), true);
    LoadSliders();
}

// The user's own tiles are kept either way, but the working tile is remembered just with `use`, so
// cancelling leaves the earlier choice in place.
void TileSetPanel::Store(bool use) {
    if (use) {
        choices_.truchetTile = editor_.Working();
        choices_.truchetValid = true;
    }
    choices_.truchetCustom = editor_.OwnTiles();
}

void TileSetPanel::Use() {
    if (stopped_) return;
    Store(true);
    // Set before the callbacks, so that a repeated click or Enter cannot hand the tiles on twice.
    stopped_ = true;
    if (OnTilesSelected) OnTilesSelected(editor_.Working());
    if (OnClose) OnClose();
}

void TileSetPanel::Cancel() {
    if (stopped_) return;
    // Tiles added or loaded in this session outlive a cancel, as far as the editor counts them as
    // its own.
    Store(false);
    stopped_ = true;
    if (OnClose) OnClose();
}

void TileSetPanel::NavigateGallery(int delta, bool vertical) {
    // The editor makes the move and the gallery follows. When it reports no move, the gallery is
    // not scrolled or selected anew.
    if (stopped_ || !editor_.Navigate(delta, vertical)) return;
    gallery->Select(editor_.Selected(), true);
}

bool TileSetPanel::PanelKeyDown(int qtKey) {
    // Enter means Use here, unless Cancel has the focus.
    return ApplyOrCancelKey(qtKey, focusWidget() == cancelButton, [this] { Use(); }, [this] { Cancel(); });
}

void TileSetPanel::paintEvent(QPaintEvent*) { PaintPanelPlate(this); }

bool TileSetPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == previewBox && event->type() == QEvent::Paint) {
        QPainter p(previewBox);
        p.fillRect(previewBox->rect(), QColor::fromRgba(kTileBack));
        // Draws the working tile, so slider changes show before they are saved as a tile of their
        // own.
        DrawTruchetTilePreview(p, QRectF(previewBox->rect()), editor_.Working(), 10, 10, kTileInk, kTileBack, true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
