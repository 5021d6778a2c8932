// The main window: creation (FormCreate) and the layout of its regions.
#include "app/main_window.h"

#include "app/shell/brand_pictures.h"
#include "app/canvas/canvas_box.h"
#include "app/gallery/gallery_lens_popup.h"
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

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize, uint32_t colour,
                  bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, C(colour));
    l->setPalette(pal);
    return l;
}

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

// The drop zone: dashed rounded rectangle with its icon and texts.
void BuildDropZone(RoundedRect* zone) {
    zone->setObjectName(QStringLiteral("DropZoneRect"));
    zone->cornerRadius = 20;
    zone->dashed = true;
    zone->SetStrokeColor(C(0xFF4B5563));
    zone->SetStrokeWidth(2);
    zone->setFixedSize(350, 250);
    auto* v = new QVBoxLayout(zone);
    v->setContentsMargins(20, 36, 20, 36);
    v->setSpacing(8);
    auto* icon = new QLabel(zone);
    icon->setObjectName(QStringLiteral("DropZoneIcon"));
    icon->setPixmap(SvgIconPixmap(QStringLiteral("image"), 0xFF6B7280, 48));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* title = MakeLabel(zone, QStringLiteral("DropZoneLabel"), Translate(QStringLiteral("No image loaded")), 18,
                            0xFFD5D5D5, true);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* hint = MakeLabel(zone, QStringLiteral("DropZoneHint"), Translate(QStringLiteral("Drop image here or")), 14,
                           0xFF9CA3AF);
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint);
    auto* link = MakeLabel(zone, QStringLiteral("BrowseLabel"), Translate(QStringLiteral("Browse files")), 14,
                           0xFF61B9D2, true);
    link->setAlignment(Qt::AlignCenter);
    link->setCursor(Qt::PointingHandCursor);
    v->addWidget(link);
}

} // namespace

MainWindow* MainWindowInstance() { return g_form1; }

void detail::ForgetMainWindow(MainWindow* form) {
    if (g_form1 == form) g_form1 = nullptr;
}

// ---------------------------------------------------------------------------------
QToolButton* MainWindow::MainBarButton(const QString& name) const {
    for (QToolButton* b : MainBarButtons)
        if (b->objectName() == name) return b;
    return nullptr;
}

QToolButton* MainWindow::MakeSpeedButton(QWidget* parent, const QString& name, const QString& icon, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setProperty("iconName", icon);
    b->setAutoRaise(true);
    b->setFixedSize(34, 34);
    b->setIconSize(QSize(22, 22));
    SetTintedIcon(b, icon, 0xFFD5D5D5, 22);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    if (!hint.isEmpty()) b->setToolTip(Translate(hint));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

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

    BuildFrame();
    BuildTopRows();

    // 9. Size and place: 0.98 of the screen, centred in its work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry(), wa = screen->availableGeometry();
        const int w = std::max(kMinWidth, int(std::nearbyint(s.width() * 0.98)));
        const int h = std::max(kMinHeight, int(std::nearbyint(s.height() * 0.98)));
        setGeometry(wa.left() + (wa.width() - w) / 2, wa.top() + (wa.height() - h) / 2, w, h);
    }
    FMonitorCheckTimer = new QTimer(this);
    FMonitorCheckTimer->setObjectName(QStringLiteral("FMonitorCheckTimer"));
    FMonitorCheckTimer->setInterval(500);
    FMonitorCheckTimer->start();

    // 11. The empty preview picture is the default preview.
    FDefaultPreviewBitmap = QImage(450, 450, QImage::Format_ARGB32_Premultiplied);
    PaintEmptyPreviewBg(FDefaultPreviewBitmap, QSizeF(225, 225));
    Image1->ShowPicture(FDefaultPreviewBitmap);

    // 13. The canvas view starts at 100 % with the divider hidden.
    Splitter->hide();

    // Timers of the window.
    InitializationTimer = new QTimer(this);
    InitializationTimer->setObjectName(QStringLiteral("InitializationTimer"));
    InitializationTimer->setSingleShot(true);
    InitializationTimer->setInterval(10);
    connect(InitializationTimer, &QTimer::timeout, this, &MainWindow::InitializationTimerTimer);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    MoveWinTimer = new QTimer(this);
    MoveWinTimer->setObjectName(QStringLiteral("MoveWinTimer"));
    MoveWinTimer->setInterval(200);
    connect(MoveWinTimer, &QTimer::timeout, MoveWinTimer, &QTimer::stop);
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

    // 14-15. Hover handlers, window edges and corner grips; the open and canvas commands.
    WireHoverHandlers();
    WireOpenCommands();
    WireCanvasCommands();
    WireSaveCommands();
    WireUndoCommands();
    WirePanelCommands();
    WireCropCommands();
    WireFullScreenView();
    WireFineRotation();
    WirePrinting();
    WireTextTool();
    WirePreviewPane();
    WireKeys();
    CreateWindowCornerGrips();
    WireFramePress();

    // 17. Window mode: the drawn window buttons stay hidden (the platform's frame is kept).
    MinSpeedButton->hide();
    MaxSpeedButton->hide();
    CloseSpeedButton->hide();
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
    PlaceOverlays();
    BuildGallery();

    // 23. Theme: the window is built in its designed (dark) colours; the light theme
    // maps them.
    CreateThemeSwitch();
    LoadTheme();
    if (IsLightTheme()) {
        SetLightMode(true);
    } else {
        ApplyStyle(this);
        RecolorSignature(signature, false);
        UpdateThemeIcons();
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

void MainWindow::BuildFrame() {
    // The background rectangle spans the window; the regions are laid out on it.
    MainFormRect = new RoundedRect(this, QStringLiteral("MainFormRect"));
    MainFormRect->setProperty(kThemeFrameProperty, true);
    MainFormRect->cornerRadius = 0;
    MainFormRect->SetFillColor(C(0xF0314158));
    for (auto [ptr, name, tag] : {std::tuple{&TopRect, "TopRect", 1}, std::tuple{&BottomRect, "BottomRect", 2},
                                  std::tuple{&LeftRect, "LeftRect", 3}, std::tuple{&RightRect, "RightRect", 4}}) {
        *ptr = new RoundedRect(this, QString::fromLatin1(name));
        (*ptr)->tag = tag;
        // Hit testing off: the platform frame and the corner grips resize the window.
        (*ptr)->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void MainWindow::BuildTopRows() {
    auto* column = new QVBoxLayout(MainFormRect);
    column->setContentsMargins(5, 0, 5, 5);
    column->setSpacing(0);

    // ---- Title strip ----
    ProgramBarRect = new RoundedRect(MainFormRect, QStringLiteral("ProgramBarRect"));
    ProgramBarRect->setFixedHeight(34);
    auto* bar = new QHBoxLayout(ProgramBarRect);
    bar->setContentsMargins(12, 4, 12, 0);
    bar->setSpacing(10);
    TQLogo = new QLabel(ProgramBarRect);
    TQLogo->setObjectName(QStringLiteral("TQLogo"));
    {
        QImage logo = LogoPicture();
        const QImage small = logo.scaledToHeight(44, Qt::SmoothTransformation);
        QPixmap pm = QPixmap::fromImage(small.copy(0, 0, std::min(small.width(), 260), small.height()));
        pm.setDevicePixelRatio(2.0);
        TQLogo->setPixmap(pm);
    }
    TQLogo->setToolTip(QStringLiteral("Tintoramique 4.70"));
    TQLogo->setCursor(Qt::PointingHandCursor);
    TQLogo->installEventFilter(this);
    bar->addWidget(TQLogo);
    signature = new QLabel(ProgramBarRect);
    signature->setObjectName(QStringLiteral("signature"));
    {
        QPixmap pm = QPixmap::fromImage(SignaturePicture(240, 48));
        pm.setDevicePixelRatio(2.0);
        signature->setPixmap(pm);
    }
    bar->addWidget(signature);
    bar->addStretch(1);
    Sunsvg = MakeSpeedButton(ProgramBarRect, QStringLiteral("Sunsvg"), QStringLiteral("sun"), QString());
    moonsvg = MakeSpeedButton(ProgramBarRect, QStringLiteral("moonsvg"), QStringLiteral("moon"), QString());
    Sunsvg->setFixedSize(26, 26);
    moonsvg->setFixedSize(26, 26);
    bar->addWidget(Sunsvg);
    bar->addWidget(moonsvg);
    // Progress pill and pause button: laid over the strip, hidden while idle.
    ProgressBarRect = new RoundedRect(ProgramBarRect, QStringLiteral("ProgressBarRect"));
    ProgressBarRect->SetFillColor(QColor(255, 255, 255, 128));
    ProgressBarRect->cornerRadius = 12.5;
    ProgressBarRect->setGeometry(12, 5, 0, 25);
    ProgressBarRect->hide();
    ProgressLabel = MakeLabel(ProgramBarRect, QStringLiteral("ProgressLabel"), QString(), 13, 0xFFFFFFFF);
    ProgressLabel->setFixedWidth(60);
    ProgressLabel->hide();
    PauseRect = new RoundedRect(ProgramBarRect, QStringLiteral("PauseRect"));
    PauseRect->SetFillColor(QColor(255, 255, 255, 0x26));
    PauseRect->cornerRadius = 11.5;
    PauseRect->hide();
    column->addWidget(ProgramBarRect);

    // ---- Main bar ----
    Layout1 = new QWidget(MainFormRect);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    Layout1->setFixedHeight(46);
    auto* l1 = new QHBoxLayout(Layout1);
    l1->setContentsMargins(0, 0, 0, 0);
    MainBarRect = new RoundedRect(Layout1, QStringLiteral("MainBarRect"));
    l1->addWidget(MainBarRect);
    bnMainMenu = MakeSpeedButton(MainBarRect, QStringLiteral("bnMainMenu"), QStringLiteral("menu"), QString());
    bnMainMenu->setFocusPolicy(Qt::StrongFocus);
    bnMainMenu->move(9, 6);
    struct B {
        const char* name;
        const char* icon;
        const char* hint;
        int gapBefore;
    };
    const B buttons[] = {
        {"SpeedButton1", "open", "", 16},  {"SpeedButton2", "save", "", 6},   {"SpeedButton3", "copy", "", 16},
        {"SpeedButton4", "paste", "", 6},  {"SpeedButton5", "undo", "", 6},   {"SpeedButton6", "redo", "", 6},
        {"SpeedButton7", "print", "", 16}, {"SpeedButtonClearCanvas", "clear", "", 6},
        {"SpeedButton24", "split", "", 16}, {"SpeedButton8", "help", "", 16},
        {"SpeedButton9", "coffee", "A cup of coffee?", 6},
    };
    int x = 9 + 34;
    for (const B& b : buttons) {
        x += b.gapBefore;
        QToolButton* tb = MakeSpeedButton(MainBarRect, QString::fromLatin1(b.name), QString::fromLatin1(b.icon),
                                          QString::fromLatin1(b.hint));
        tb->move(x, 6);
        x += 34;
        MainBarButtons.push_back(tb);
    }
    DebugLabel = MakeLabel(MainBarRect, QStringLiteral("DebugLabel"), QString(), 14, 0xFFD5D5D5);
    DebugLabel->setGeometry(x + 24, 0, 420, 46);
    ZoomLabel = MakeLabel(MainBarRect, QStringLiteral("ZoomLabel"), QStringLiteral("100%"), 14, 0xFFD5D5D5);
    ZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ZoomLabel->setFixedSize(60, 34);
    SpeedButton10 = MakeSpeedButton(MainBarRect, QStringLiteral("SpeedButton10"), QStringLiteral("zoom_out"), QString());
    SpeedButton11 = MakeSpeedButton(MainBarRect, QStringLiteral("SpeedButton11"), QStringLiteral("zoom_100"), QString());
    SpeedButton12 = MakeSpeedButton(MainBarRect, QStringLiteral("SpeedButton12"), QStringLiteral("zoom_in"), QString());
    SpeedButton23 = MakeSpeedButton(MainBarRect, QStringLiteral("SpeedButton23"), QStringLiteral("close"),
                                    QStringLiteral("Close Tintoramique (right-click: reset to defaults)"));
    SpeedButton23->installEventFilter(this);
    connect(SpeedButton23, &QToolButton::clicked, this, [this] { close(); });
    MinSpeedButton = MakeSpeedButton(this, QStringLiteral("MinSpeedButton"), QStringLiteral("zoom_out"), QString());
    MaxSpeedButton = MakeSpeedButton(this, QStringLiteral("MaxSpeedButton"), QStringLiteral("frame"), QString());
    CloseSpeedButton = MakeSpeedButton(this, QStringLiteral("CloseSpeedButton"), QStringLiteral("close"), QString());
    column->addWidget(Layout1);

    // ---- Three columns ----
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);
    Layout3 = new QWidget(MainFormRect);
    Layout3->setObjectName(QStringLiteral("Layout3"));
    Layout3->setFixedWidth(260);
    row->addWidget(Layout3);
    BuildLeftPanel(Layout3);
    auto* centre = new QWidget(MainFormRect);
    centre->setObjectName(QStringLiteral("WorkspaceColumn"));
    row->addWidget(centre, 1);
    BuildWorkspace(centre);
    RightPanelRect = new RoundedRect(MainFormRect, QStringLiteral("RightPanelRect"));
    RightPanelRect->setFixedWidth(250);
    row->addWidget(RightPanelRect);
    BuildRightPanel(RightPanelRect);
}

void MainWindow::BuildLeftPanel(QWidget* host) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RoundedRect(host, QStringLiteral("LeftPanelRect"));
    outer->addWidget(panel);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(8, 8, 0, 0);
    PresentedScrollBox2 = new QScrollArea(panel);
    PresentedScrollBox2->setObjectName(QStringLiteral("PresentedScrollBox2"));
    PresentedScrollBox2->setFrameShape(QFrame::NoFrame);
    PresentedScrollBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox2->setWidgetResizable(true);
    PresentedScrollBox2->viewport()->setAutoFillBackground(false);
    PresentedScrollBox2->setStyleSheet(QStringLiteral(
        "QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#LeftPanelContent, QWidget#Layout4"
        " { background: transparent; }"));
    pl->addWidget(PresentedScrollBox2);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("LeftPanelContent"));
    content->setAutoFillBackground(false);
    PresentedScrollBox2->setWidget(content);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 12, 15);
    v->setSpacing(4);

    v->addWidget(MakeLabel(content, QStringLiteral("ToolsLabel"), Translate(QStringLiteral("TOOLS")), 13, 0xFFB5B5B5, true));
    struct Tool {
        const char* label;
        const char* icon;
        const char* text;
        const char* svg;
    };
    const Tool tools[] = {{"Label5", "SkSvg13", "Crop", "crop"},
                          {"Label6", "SkSvg14", "Resize", "resize"},
                          {"LabelFineRotate", "SkSvg17", "Rotation", "rotate"},
                          {"Label9", "SkSvgText", "Add text/watermark", "text"},
                          {"Label10", "SkSvg18", "Add texture", "texture"},
                          {"Label21", "SkSvg42", "Add a frame", "frame"}};
    for (const Tool& t : tools) {
        auto* rowRect = new RoundedRect(content, QStringLiteral("%1Row").arg(QLatin1String(t.label)));
        rowRect->cornerRadius = 10;
        rowRect->setFixedSize(232, 34);
        rowRect->setCursor(Qt::PointingHandCursor);
        auto* icon = new QLabel(rowRect);
        icon->setObjectName(QString::fromLatin1(t.icon));
        SetTintedIcon(icon, QString::fromLatin1(t.svg), 0xFFD5D5D5, 20);
        icon->setGeometry(14, 7, 20, 20);
        auto* label = MakeLabel(rowRect, QString::fromLatin1(t.label), Translate(QString::fromLatin1(t.text)), 16,
                                0xFFD5D5D5);
        label->setGeometry(44, 0, 186, 34);
        label->setProperty("pairedIcon", QVariant::fromValue<QObject*>(icon));
        v->addWidget(rowRect);
    }
    v->addSpacing(10);
    v->addWidget(MakeLabel(content, QStringLiteral("FiltersLabel"), Translate(QStringLiteral("ARTISTIC FILTERS")), 13,
                           0xFFB5B5B5, true));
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
        auto* btn = MakeSpeedButton(pill, QString::fromLatin1(kCategoryButtons[k]), QString::fromLatin1(kCategoryIcons[k]),
                                    QString());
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
    v->addWidget(effects);
    // The two bottom buttons: 48 below the categories, or at the bottom of the panel
    // when the categories leave room; the content ends 15 below them (RepositionPictos).
    auto* bottom = new QWidget(content);
    bottom->setObjectName(QStringLiteral("BottomButtons"));
    auto* bv = new QVBoxLayout(bottom);
    bv->setContentsMargins(0, 48 - v->spacing(), 0, 0);  // the column's spacing is the rest
    bv->setSpacing(10);
    v->addStretch(1);
    v->addWidget(bottom);
    Button3 = new QPushButton(Translate(QStringLiteral("Manual brush")), content);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    Button3->setFixedSize(232, 40);
    DefaultImageButton = new QPushButton(Translate(QStringLiteral("Default Image")), content);
    DefaultImageButton->setObjectName(QStringLiteral("DefaultImageButton"));
    DefaultImageButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    DefaultImageButton->setFixedSize(232, 40);
    bv->addWidget(Button3);
    bv->addWidget(DefaultImageButton);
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

void MainWindow::BuildWorkspace(QWidget* host) {
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(6, 10, 6, 5);
    WorskpaceRect = new RoundedRect(host, QStringLiteral("WorskpaceRect"));
    WorskpaceRect->cornerRadius = 15;
    WorskpaceRect->SetFillColor(C(0xFF111827));
    v->addWidget(WorskpaceRect);
    auto* wv = new QVBoxLayout(WorskpaceRect);
    wv->setContentsMargins(0, 0, 0, 0);
    Layout2 = new QWidget(WorskpaceRect);
    Layout2->setObjectName(QStringLiteral("Layout2"));
    Layout2->installEventFilter(this);
    wv->addWidget(Layout2);
    auto* l2 = new QVBoxLayout(Layout2);
    l2->setContentsMargins(0, 0, 0, 0);
    PresentedScrollBox1 = new QScrollArea(Layout2);
    PresentedScrollBox1->setObjectName(QStringLiteral("PresentedScrollBox1"));
    PresentedScrollBox1->setFrameShape(QFrame::NoFrame);
    PresentedScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox1->setWidgetResizable(true);
    PresentedScrollBox1->setStyleSheet(QStringLiteral(
        "QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#LeftPanelContent, QWidget#Layout4"
        " { background: transparent; }"));
    PresentedScrollBox1->viewport()->setAutoFillBackground(false);
    l2->addWidget(PresentedScrollBox1);
    SkPaintBox1 = new CanvasBox();
    SkPaintBox1->setObjectName(QStringLiteral("SkPaintBox1"));
    PresentedScrollBox1->setWidget(SkPaintBox1);
    // The scroll area fills its widget's square background; the rounded work area must show.
    SkPaintBox1->setAutoFillBackground(false);
    Splitter = SkPaintBox1->SplitterBar();

    DropZoneRect = new RoundedRect(Layout2);
    BuildDropZone(DropZoneRect);

    HistoryRect = new RoundedRect(Layout2, QStringLiteral("HistoryRect"));
    HistoryRect->cornerRadius = 10;
    HistoryRect->SetFillColor(C(0x40111827));
    HistoryRect->setProperty("tagSkip", 128704705);
    HistoryToggle = new QPushButton(Translate(QStringLiteral("Show gallery")) + QStringLiteral("  \u25B2"), Layout2);
    HistoryToggle->setObjectName(QStringLiteral("HistoryToggle"));
    HistoryToggle->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgba(17, 24, 39, 160); color: #D5D5D5; border-radius: 10px; padding: 0 10px;"
        " font-size: 12px; } QPushButton:hover { color: #FFFFFF; }"));
    HistoryToggle->setFixedHeight(20);
}

void MainWindow::BuildRightPanel(QWidget* host) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 10, 0, 5);
    PresentedScrollBox3 = new QScrollArea(host);
    PresentedScrollBox3->setObjectName(QStringLiteral("PresentedScrollBox3"));
    PresentedScrollBox3->setFrameShape(QFrame::NoFrame);
    PresentedScrollBox3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox3->setWidgetResizable(true);
    PresentedScrollBox3->viewport()->setAutoFillBackground(false);
    PresentedScrollBox3->setStyleSheet(QStringLiteral(
        "QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#LeftPanelContent, QWidget#Layout4"
        " { background: transparent; }"));
    outer->addWidget(PresentedScrollBox3);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("Layout4"));
    content->setAutoFillBackground(false);
    PresentedScrollBox3->setWidget(content);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(9, 0, 9, 8);
    v->setSpacing(8);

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
    v->addWidget(previewBox);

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
    v->addWidget(ParamsRect);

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
    v->addWidget(LoadBrushesWindow);
    v->addStretch(1);
}

void MainWindow::PlaceOverlays() {
    if (!Layout2) return;
    const int w = Layout2->width(), h = Layout2->height();
    DropZoneRect->move((w - DropZoneRect->width()) / 2, (h - DropZoneRect->height()) / 2);
    DropZoneRect->raise();
    RepositionGalleryToggle();
}

} // namespace tq
