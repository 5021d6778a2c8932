// The main window: creation (FormCreate) and the layout of its regions.
#include "app/main_window.h"

#include "app/shell/display_fit_watch.h"
#include "app/shell/left_panel.h"
#include "app/shell/main_bar.h"
#include "app/shell/right_panel.h"
#include "app/shell/title_bar.h"
#include "app/shell/window_frame.h"
#include "app/shell/window_widgets.h"
#include "app/canvas/canvas_box.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/workspace_area.h"
#include "app/gallery/gallery_menu.h"
#include "app/gallery/gallery_strip.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/svg_icon.h"
#include "app/shell/switch_box.h"
#include "app/shell/theme.h"
#include "core/advanced_settings.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "effects/painting/brush_sheet.h"
#include "engine/effect_context.h"
#include "workflow/effect_catalogue.h"
#include "workspace/gallery_store.h"
#include "workspace/image_history.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

namespace {

MainWindow* g_form1 = nullptr;

QColor C(uint32_t argb) { return ToQColor(argb); }

// English captions of the six categories, as the text list holds them.
const char* const kCategoryKeys[6] = {"      Sketch && Drawing", "      Pen && Ink", "      Painting",
                                      "      Photo lab", "      Stylize", "      Classic Painters"};
const char* const kCategoryIcons[6] = {"sketch", "pen", "painting", "photolab", "stylize", "classic"};
const char* const kCategoryButtons[6] = {"SpeedButton19", "SpeedButton20", "SpeedButton21",
                                         "SpeedButton22", "SpeedButton26", "SpeedButton27"};
const char* const kCategoryPills[6] = {"Rectangle13", "Rectangle12", "Rectangle11",
                                       "Rectangle10", "Rectangle16", "Rectangle17"};

QString CategoryCaption(int k) {
    QString s = Translate(QString::fromUtf8(kCategoryKeys[k]));
    s.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return s.trimmed();
}

} // namespace

MainWindow* MainWindowInstance() { return g_form1; }

void detail::ForgetMainWindow(MainWindow* form) {
    if (g_form1 == form) g_form1 = nullptr;
}

// ---------------------------------------------------------------------------------
MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    // 1-2. Log, titles and hints.
    DebugLog(QStringLiteral(">>> FormCreate begin"));
    // Controls are built in the designed (dark) colours until the theme is loaded.
    SetThemeMode(ThemeMode::tmDark);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("  Tintoramique 4.70"));
    setMinimumSize(kMinWidth, kMinHeight);
    // 6-7. Run state and the advanced settings (first access to the settings file).
    run_.currentEffectNumber = -1;
    SetFixedSeedAccessors(&FixedSeedOn, &FixedSeed, &SetFixedSeed);
    SetSvgSettingsApplyHook([this](bool aa, AlphaColor colour, float width) {
        options_.svgAntiAlias = aa;
        options_.svgPathColor = colour;
        options_.svgPathWidth = width;
    });
    LoadAdvancedSettings();
    options_.svgAntiAlias = AdvAntialiasing;
    options_.svgPathColor = AdvContourColor;
    options_.svgPathWidth = AdvContourWidth;

    frame_ = new WindowFrame(this);
    BuildTopRows();
    frame_->WatchTitleStrip(title_);

    // 9. Size and place: 0.98 of the screen, centred in its work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry(), wa = screen->availableGeometry();
        const int w = std::max(kMinWidth, int(std::nearbyint(s.width() * 0.98)));
        const int h = std::max(kMinHeight, int(std::nearbyint(s.height() * 0.98)));
        setGeometry(wa.left() + (wa.width() - w) / 2, wa.top() + (wa.height() - h) / 2, w, h);
    }
    displayFit_ = new DisplayFitWatch(this);

    // 11. The empty preview picture is the default preview.
    FDefaultPreviewBitmap = QImage(450, 450, QImage::Format_ARGB32_Premultiplied);
    PaintEmptyPreviewBg(FDefaultPreviewBitmap, QSizeF(225, 225));
    Image1->ShowPicture(FDefaultPreviewBitmap);


    // Timers of the window.
    InitializationTimer = new QTimer(this);
    InitializationTimer->setObjectName(QStringLiteral("InitializationTimer"));
    InitializationTimer->setSingleShot(true);
    InitializationTimer->setInterval(10);
    connect(InitializationTimer, &QTimer::timeout, this, &MainWindow::InitializationTimerTimer);
    connect(frame_, &WindowFrame::resizeSettled, this, &MainWindow::RefitAfterResize);
    UpdatePreviewTimer = new QTimer(this);
    UpdatePreviewTimer->setObjectName(QStringLiteral("UpdatePreviewTimer"));
    UpdatePreviewTimer->setSingleShot(true);
    UpdatePreviewTimer->setInterval(500);
    PreviewDebounceTimer = new QTimer(this);
    PreviewDebounceTimer->setObjectName(QStringLiteral("PreviewDebounceTimer"));
    PreviewDebounceTimer->setSingleShot(true);
    PreviewDebounceTimer->setInterval(int(kPreviewDebounceMs));
    CleanUpTimer = new QTimer(this);
    CleanUpTimer->setObjectName(QStringLiteral("CleanUpTimer"));
    CleanUpTimer->setInterval(2000);
    connect(CleanUpTimer, &QTimer::timeout, this, &MainWindow::CleanUpTimerTimer);
    CleanUpTimer->start();
    colours_.changed = [this] { ArmPreviewTimer(); };
    run_.workEnded = [this] { HonorDeferredClose(); };

    // 14-15. The commands; the corner grips above everything.
    WireCanvasCommands();
    WirePanelCommands();
    WirePictureTools();
    WirePrinting();
    text_ = new TextTool(this, *stage_, run_, prompts_);
    WirePreviewPane();
    WireKeys();
    frame_->AddGrips();
    connect(left_, &LeftPanel::toolClicked, this, [this](int tool) {
        switch (tool) {
            case LeftPanel::Crop: crop_->Toggle(); break;
            case LeftPanel::Resize: Label6Click(); break;
            case LeftPanel::Rotation: fineRotation_->Toggle(); break;
            case LeftPanel::Text: text_->Toggle(); break;
            default: break;  // textures and frames come with their panels
        }
    });

    // 17. Window mode: full screen on F11.
    FullScreenAction = new QAction(Translate(QStringLiteral("Full screen")), this);
    FullScreenAction->setObjectName(QStringLiteral("FullScreenAction"));
    FullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    FullScreenAction->setShortcutContext(Qt::WindowShortcut);
    connect(FullScreenAction, &QAction::triggered, this, &MainWindow::ToggleFullScreen);
    addAction(FullScreenAction);

    // 18. The painting category's first effect is selected.
    selection_.selectedEffectNumber = 300;
    ListBoxes[2]->setCurrentRow(0);
    WireEffectCommands();
    WireShellDialogs();
    WireSidePanelAids();

    // 20. The gallery strip sits at the bottom of the workspace.
    workspace_->PlaceOverlays();
    gallery_->Build();
    connect(&gallery_->Menu(), &GalleryMenu::sourceChosen, stage_, &PictureStage::TakeSource);
    connect(&gallery_->Menu(), &GalleryMenu::resultChosen, stage_, &PictureStage::TakeResult);
    pictures_.history->SetOnImageSaved([this](const SharedPicture& display, const SharedPicture& source, bool sourceChange) {
        pictures_.unsavedChanges = true;
        stage_->ShowHistorySteps();
        gallery_->AddSaved(display, source, sourceChange);
    });
    connect(gallery_, &GalleryStrip::toggled, this, &MainWindow::RedrawCanvas);
    connect(gallery_, &GalleryStrip::blendRequested, this, [this] {
        // Blending with the current picture belongs to the combine panel.
        NotAvailableYet();
    });

    // 23. Theme: the window is built in its designed (dark) colours; the light theme
    // maps them.
    connect(title_, &TitleBar::themeSwitchClicked, this, &MainWindow::ThemeSwitchClick);
    connect(title_, &TitleBar::logoClicked, this, &MainWindow::TQLogoClick);
    title_->UpdateThemeIcons();
    LoadTheme();
    if (IsLightTheme()) {
        SetLightMode(true);
    } else {
        ApplyStyle(this);
        RecolorSignature(title_->signature, false);
        title_->UpdateThemeIcons();
    }

    g_form1 = this;
    SetEffectHost(this);
    // The brush-painting effects read the imported brushes while this window lives.
    InstallBrushSheetHook([form = QPointer<MainWindow>(this)] {
        CustomBrushSheets custom;
        if (!form) return custom;
        custom.on302 = form->brushes_.on302;
        custom.on303 = form->brushes_.on303;
        custom.on304 = form->brushes_.on304;
        custom.bitmap302 = form->brushes_.bitmap302;
        custom.bitmap303 = form->brushes_.bitmap303;
        custom.bitmap304 = form->brushes_.bitmap304;
        custom.count304 = form->brushes_.count304;
        return custom;
    });
    DebugLog(QStringLiteral("<<< FormCreate done"));
}

void MainWindow::BuildTopRows() {
    auto* column = new QVBoxLayout(frame_->plate);
    column->setContentsMargins(5, 0, 5, 5);
    column->setSpacing(0);

    // ---- Title strip ----
    title_ = new TitleBar(frame_->plate);
    // Progress pill and pause button: laid over the strip, hidden while idle.
    ProgressBarRect = new RoundedRect(title_, QStringLiteral("ProgressBarRect"));
    ProgressBarRect->SetFillColor(QColor(255, 255, 255, 128));
    ProgressBarRect->cornerRadius = 12.5;
    ProgressBarRect->setGeometry(12, 5, 0, 25);
    ProgressBarRect->hide();
    ProgressLabel = MakeLabel(title_, QStringLiteral("ProgressLabel"), QString(), 13, 0xFFFFFFFF);
    ProgressLabel->setFixedWidth(60);
    ProgressLabel->hide();
    PauseRect = new RoundedRect(title_, QStringLiteral("PauseRect"));
    PauseRect->SetFillColor(QColor(255, 255, 255, 0x26));
    PauseRect->cornerRadius = 11.5;
    PauseRect->hide();
    column->addWidget(title_);

    // ---- Main bar ----
    mainBar_ = new MainBar(frame_->plate);
    connect(mainBar_->closeButton, &QToolButton::clicked, this, [this] { close(); });
    connect(mainBar_, &MainBar::closeRightClicked, this, &MainWindow::FullReset);
    column->addWidget(mainBar_);

    // ---- Three columns ----
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);
    left_ = new LeftPanel(frame_->plate);
    row->addWidget(left_);
    BuildCategories();
    workspace_ = new WorkspaceArea(frame_->plate);
    row->addWidget(workspace_, 1);
    connect(workspace_, &WorkspaceArea::hostResized, this, [this] { gallery_->Reposition(); });
    gallery_ = new GalleryStrip(this, workspace_->host, pictures_, prompts_);
    right_ = new RightPanel(frame_->plate);
    row->addWidget(right_);
    BuildRightPanel();
}

void MainWindow::BuildCategories() {
    QWidget* content = left_->content;
    auto* effects = new QWidget(content);
    effects->setObjectName(QStringLiteral("EffectsLayout"));
    auto* ev = new QVBoxLayout(effects);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(10);
    for (int k = 0; k < 6; ++k) {
        auto* exp = new QWidget(effects);
        exp->setObjectName(QStringLiteral("Expander%1").arg(k + 1));
        auto* xv = new QVBoxLayout(exp);
        xv->setContentsMargins(0, 0, 0, 0);
        xv->setSpacing(2);
        auto* pill = new RoundedRect(exp, QString::fromLatin1(kCategoryPills[k]));
        pill->cornerRadius = 10;
        pill->SetFillColor(C(0xFF1E2A3C));
        pill->setFixedSize(232, 35);
        pill->setCursor(Qt::PointingHandCursor);
        pill->installEventFilter(this);
        auto* btn = MakeIconButton(pill, QString::fromLatin1(kCategoryButtons[k]), QString::fromLatin1(kCategoryIcons[k]),
                                   QString());
        UseIconHover(btn);
        btn->setGeometry(6, 3, 30, 30);
        btn->setProperty("tagSkip", 128704705);
        connect(btn, &QToolButton::clicked, this, [this, k] { SetExpanderOpen(k, !ExpanderOpen[k]); });
        auto* caption = MakeLabel(pill, QStringLiteral("Expander%1Caption").arg(k + 1), CategoryCaption(k), 15, 0xFFD5D5D5);
        caption->setGeometry(44, 2, 166, 30);
        caption->setProperty("enKey", QString::fromUtf8(kCategoryKeys[k]));
        caption->setProperty("noTranslate", true);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* arrow = MakeLabel(pill, QStringLiteral("Expander%1Arrow").arg(k + 1), QStringLiteral("\u25B8"), 12, 0xFFB5B5B5);
        arrow->setGeometry(212, 0, 16, 35);
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        xv->addWidget(pill);
        auto* list = new QListWidget(exp);
        list->setObjectName(QStringLiteral("ListBox%1").arg(k + 1));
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
        Expanders[k] = exp;
        ListBoxes[k] = list;
        CategoryButtons[k] = btn;
        CategoryPills[k] = pill;
        ExpanderOpen[k] = false;
        ev->addWidget(exp);
    }
    FillEffectLists();
    left_->AddCategories(effects);
}

void MainWindow::FillEffectLists() {
    for (int k = 0; k < 6; ++k) {
        QListWidget* list = ListBoxes[k];
        list->clear();
        for (const QString& item : EffectListItems(k + 1)) list->addItem(Translate(item));
        list->setFixedHeight(list->count() * 30 + 4);
    }
}

void MainWindow::SetExpanderOpen(int index, bool open) {
    // Opening one category closes the others.
    for (int k = 0; k < 6; ++k) {
        const bool o = (k == index) && open;
        ExpanderOpen[k] = o;
        ListBoxes[k]->setVisible(o);
        if (auto* arrow = Expanders[k]->findChild<QLabel*>(QStringLiteral("Expander%1Arrow").arg(k + 1)))
            arrow->setText(o ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    }
    ScrollLeftPanelToCategory(index);
}

void MainWindow::BuildRightPanel() {
    QWidget* content = right_->content;
    // Preview box.
    auto* previewBox = new RoundedRect(content, QStringLiteral("PreviewRect"));
    previewBox->cornerRadius = 15;
    previewBox->SetFillColor(C(0xFF1E2A3C));
    previewBox->setFixedSize(232, 285);
    auto* pLabel = MakeLabel(previewBox, QStringLiteral("PreviewLabel"), Translate(QStringLiteral("PREVIEW")), 13,
                             0xFFB5B5B5, true);
    pLabel->setGeometry(12, 14, 200, 20);
    Image1 = new PreviewPaneBox(previewBox);
    Image1->setGeometry(4, 50, 225, 225);
    PreviewPC = Image1->PercentLabel();
    right_->AddBox(previewBox);

    // Parameters.
    ParamsRect = new RoundedRect(content, QStringLiteral("ParamsRect"));
    ParamsRect->cornerRadius = 15;
    ParamsRect->SetFillColor(C(0xFF1E2A3C));
    ParamsRect->setFixedSize(232, 435);
    auto* title = MakeLabel(ParamsRect, QStringLiteral("ParamsLabel"), Translate(QStringLiteral("PARAMETERS")), 13,
                            0xFFB5B5B5, true);
    title->setGeometry(12, 12, 120, 20);
    const char* const icons[4][2] = {{"SkSvgParamUndo", "undo"}, {"SkSvgParamRedo", "redo"},
                                     {"SkSvg44", "params_load"}, {"SkSvg45", "params_save"}};
    for (int i = 0; i < 4; ++i) {
        auto* ic = new QLabel(ParamsRect);
        ic->setObjectName(QString::fromLatin1(icons[i][0]));
        SetTintedIcon(ic, QString::fromLatin1(icons[i][1]), 0xFFD5D5D5, 16);
        ic->setGeometry(140 + i * 22, 14, 16, 16);
    }
    for (int k = 0; k < 5; ++k) {
        const int y = 44 + k * 52;
        ParamLabels[k] = MakeLabel(ParamsRect, QStringLiteral("Param%1Label").arg(k + 1), QString(), 14, 0xFFD5D5D5);
        ParamLabels[k]->setGeometry(12, y, 160, 20);
        ParamPercentLabels[k] = MakeLabel(ParamsRect, QStringLiteral("P%1labelpc").arg(k + 1), QStringLiteral("0"), 14,
                                          0xFFD5D5D5);
        ParamPercentLabels[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ParamPercentLabels[k]->setGeometry(170, y, 50, 20);
        TrackBars[k] = new QSlider(Qt::Horizontal, ParamsRect);
        TrackBars[k]->setObjectName(QStringLiteral("TrackBar%1").arg(k + 1));
        TrackBars[k]->setRange(0, 100);
        TrackBars[k]->setGeometry(12, y + 22, 208, 22);
        connect(TrackBars[k], &QSlider::valueChanged, ParamPercentLabels[k],
                [l = ParamPercentLabels[k]](int value) { l->setText(QString::number(value)); });
    }
    EraseBackgroundSwitch = new SwitchBox(Translate(QStringLiteral("Erase background")), ParamsRect);
    EraseBackgroundSwitch->setObjectName(QStringLiteral("EraseBackgroundSwitch"));
    EraseBackgroundSwitch->setGeometry(12, 308, 208, 22);
    EraseBackgroundSwitch->setChecked(options_.eraseBackground);
    connect(EraseBackgroundSwitch, &QCheckBox::toggled, this, [this](bool on) { options_.eraseBackground = on; });
    AddTextureSwitch = new SwitchBox(Translate(QStringLiteral("Add texture")), ParamsRect);
    AddTextureSwitch->setObjectName(QStringLiteral("AddTextureSwitch"));
    AddTextureSwitch->setGeometry(12, 334, 208, 22);
    AddTextureSwitch->setChecked(options_.addTexture);
    connect(AddTextureSwitch, &QCheckBox::toggled, this, [this](bool on) { options_.addTexture = on; });
    Button1 = new QPushButton(Translate(QStringLiteral("Apply effect")), ParamsRect);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    Button1->setGeometry(9, 374, 214, 44);
    right_->AddBox(ParamsRect);

    // Brush tool box (shown for the brush-based effects).
    LoadBrushesWindow = new RoundedRect(content, QStringLiteral("LoadBrushesWindow"));
    LoadBrushesWindow->cornerRadius = 15;
    LoadBrushesWindow->SetFillColor(C(0xFF1E2A3C));
    LoadBrushesWindow->setFixedSize(232, 64);
    ResetBrushesButton = new QPushButton(Translate(QStringLiteral("Reset brushes")), LoadBrushesWindow);
    ResetBrushesButton->setObjectName(QStringLiteral("ResetBrushesButton"));
    ResetBrushesButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    ResetBrushesButton->setGeometry(12, 66, 208, 40);
    ResetBrushesButton->hide();
    connect(ResetBrushesButton, &QPushButton::clicked, this, &MainWindow::ResetBrushesButtonClick);
    LoadBrushesWindow->hide();
    right_->AddBox(LoadBrushesWindow);
    right_->AddStretch();
}


} // namespace tq
