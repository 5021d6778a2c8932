/*
 * Loads brush files into a grid of tips and hands the checked ones on. LoadFiles runs the model's
 * loading in one call, whose progress callback adds cells and serves events, so the panel can be
 * cancelled meanwhile. A tip's index is the same in the model, in cells and in boxes. Changes of
 * the selection pass through the check boxes to CheckChanged, which updates the model, the fading
 * and the buttons. Confirm passes the checked tips to OnPicked, and closing goes through
 * RequestClose.
 */
#include "app/brushes/brush_picker_panel.h"

#include "app/shell/prompts.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "brushes/brush_png_export.h"
#include "core/debug_log.h"
#include "core/picture_repository.h"
#include "core/translation.h"
#include "workflow/run_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace tq {

namespace {

constexpr QRgb kCellFill = 0xFF2A3648;

// Buttons start hidden; LoadFiles shows them once there are tips to act on.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geometry, const char* look) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty(kStyleLookupProperty, QString::fromLatin1(look));
    b->hide();
    return b;
}

QLabel* MakeLine(QWidget* parent, const char* name, const QString& text, QRect geometry, int size) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #D5D5D5; font-family: Inter; font-size: %1px;").arg(size));
    return l;
}

} // namespace

BrushPickerPanel::BrushPickerPanel(QWidget* parent, RunState& run, Prompts& prompts)
    : QWidget(parent), run_(run), prompts_(prompts) {
    setObjectName(QStringLiteral("brushPickerPanel"));
    resize(kWidth, kHeight);
    setProperty("fillColor", QColor(0x11, 0x18, 0x27));
    setFocusPolicy(Qt::StrongFocus);
    titleLabel = MakeLine(this, "brushPickerTitle", Translate(QStringLiteral("Select brushes")), QRect(40, 20, 752, 17), 14);
    closeBox = new RoundedRect(this, QStringLiteral("brushPickerCloseBox"));
    closeBox->setGeometry(794, 12, 26, 26);
    closeBox->cornerRadius = 6;
    closeBox->setCursor(Qt::PointingHandCursor);
    closeBox->setProperty(kThemeSkipProperty, true);
    closeBox->installEventFilter(this);
    closeCross = new QLabel(QStringLiteral("\u00D7"), closeBox);
    closeCross->setObjectName(QStringLiteral("brushPickerCloseCross"));
    closeCross->setGeometry(closeBox->rect());
    closeCross->setAlignment(Qt::AlignCenter);
    closeCross->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sets the colours for the resting state, which CloseBoxHover picks by the theme in use at the
    // time of the call.
    CloseBoxHover(false);
    gridPanel = new RoundedRect(this, QStringLiteral("brushPickerGrid"));
    gridPanel->setGeometry(40, 50, 752, 350);
    gridPanel->SetFillColor(QColor(0x31, 0x41, 0x58));
    gridPanel->cornerRadius = 15;
    countLabel = MakeLine(this, "brushPickerCount", BrushPickerModel::LoadingText(0), QRect(40, 406, 752, 17), 13);
    selectAllButton = MakeButton(this, "brushPickerSelectAll", Translate(QStringLiteral("Select all")),
                                 QRect(40, 430, 150, 47), "ghostbuttonstyle");
    selectNoneButton = MakeButton(this, "brushPickerSelectNone", Translate(QStringLiteral("Select none")),
                                  QRect(200, 430, 150, 47), "ghostbuttonstyle");
    saveButton = MakeButton(this, "brushPickerSavePngs", Translate(QStringLiteral("Save PNGs")),
                            QRect(360, 430, 160, 47), "ghostbuttonstyle");
    cancelButton = MakeButton(this, "brushPickerCancel", Translate(QStringLiteral("Cancel")), QRect(542, 430, 120, 47),
                              "ghostbuttonstyle");
    okButton = MakeButton(this, "brushPickerOK", Translate(QStringLiteral("OK")), QRect(672, 430, 120, 47),
                          "primarybuttonstyle");
    connect(selectAllButton, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(selectNoneButton, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(saveButton, &QPushButton::clicked, this, &BrushPickerPanel::SavePngs);
    connect(cancelButton, &QPushButton::clicked, this, &BrushPickerPanel::Cancel);
    connect(okButton, &QPushButton::clicked, this, &BrushPickerPanel::Confirm);
    FitTextsWhenShown(this);
}

void BrushPickerPanel::paintEvent(QPaintEvent*) { PaintPanelPlate(this); }

void BrushPickerPanel::CloseBoxHover(bool over) {
    if (over) {
        closeBox->SetFillColor(QColor(0xFF, 0x00, 0x00));
        closeCross->setStyleSheet(QStringLiteral("color: #FFFFFF; font-family: Inter; font-size: 18px;"));
    } else {
        closeBox->SetFillColor(Qt::transparent);
        closeCross->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: 18px;")
                                      .arg(IsLightTheme() ? QStringLiteral("#2A3744") : QStringLiteral("#FFFFFF")));
    }
}

// Serves the close box and the cells. Hover events of the close box return false so that the
// widget still gets them, while a left release counts as a click and is taken. Any other watched
// RoundedRect is treated as a cell whose tag is its tip index, so a filter on a further
// RoundedRect would need its own branch.
bool BrushPickerPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == closeBox) {
        if (event->type() == QEvent::Enter) CloseBoxHover(true);
        else if (event->type() == QEvent::Leave) CloseBoxHover(false);
        else if (event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Cancel();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        if (auto* cell = qobject_cast<RoundedRect*>(watched)) {
            ToggleCell(cell->tag);
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

// Puts the fill back on cells that already exist; cells made later get the same colour in
// AddMissingCells.
void BrushPickerPanel::AfterShow() {
    for (RoundedRect* cell : cells) cell->SetFillColor(QColor::fromRgba(kCellFill));
}

// Adds cells only for tips that have none yet, so it can be called after each progress step and
// once more at the end. It starts at cells.size(), which works because cells are only appended and
// follow the order of the tips.
void BrushPickerPanel::AddMissingCells() {
    const BrushList& tips = model_.Tips();
    for (size_t i = cells.size(); i < tips.size(); ++i) {
        const int index = int(i);
        auto* cell = new RoundedRect(content, QStringLiteral("brushCell%1").arg(index));
        // Cells fill rows from the left: index kColumns is the first cell of the second row, at x
        // = 48 and y = kCellPitch.
        cell->setGeometry(48 + (index % kColumns) * kCellPitch, (index / kColumns) * kCellPitch, kCellSide, kCellSide);
        cell->SetFillColor(QColor::fromRgba(kCellFill));
        cell->cornerRadius = 8;
        cell->tag = index;
        cell->setCursor(Qt::PointingHandCursor);
        cell->setProperty(kThemeSkipProperty, true);
        cell->installEventFilter(this);
        auto* image = new QLabel(cell);
        image->setObjectName(QStringLiteral("brushCellImage"));
        image->setGeometry(8, 8, kCellSide - 16, kCellSide - 16);
        image->setAlignment(Qt::AlignCenter);
        // Lets a click on the picture reach the cell, whose event filter toggles the tip.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A missing or empty tip still gets a cell, without a picture, so that the later indexes
        // stay in step.
        if (tips[i] && !tips[i]->isNull())
            image->setPixmap(QPixmap::fromImage(
                tips[i]->scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        auto* box = new QCheckBox(cell);
        box->setObjectName(QStringLiteral("brushCellCheck"));
        box->setGeometry(4, 4, 22, 22);
        // Set before the connect, so that taking over the model's state does not call
        // CheckChanged.
        box->setChecked(model_.IsChecked(index));
        connect(box, &QCheckBox::toggled, this, [this, index](bool checked) { CheckChanged(index, checked); });
        cells.push_back(cell);
        boxes.push_back(box);
        cell->show();
    }
    // Counts the rows from the last index: kColumns cells give a height of kCellSide, and one more
    // cell gives kCellPitch + kCellSide. The scroll area does not resize its content, so without
    // this the new rows could not be reached.
    if (!cells.empty()) content->resize(content->width(), ((int(cells.size()) - 1) / kColumns) * kCellPitch + kCellSide);
}

// A content height of 1000 in a viewport of 334 scrolls to 666; a content that fits gives 0
// instead of a negative value.
void BrushPickerPanel::ScrollToEnd() {
    scroll->verticalScrollBar()->setValue(std::max(0, content->height() - scroll->viewport()->height()));
}

// Builds the scroll area, loads the files and then either offers the tips or closes the panel. It
// returns only when loading has ended, but serves events in between, so other methods of the panel
// can run during the call; those that must not act yet test model_.Loading().
void BrushPickerPanel::LoadFiles(const QStringList& files) {
    if (scroll) return;  // one loading per panel
    scroll = new QScrollArea(gridPanel);
    scroll->setObjectName(QStringLiteral("brushPickerScroll"));
    scroll->setGeometry(gridPanel->rect().adjusted(8, 8, -8, -8));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QString::fromLatin1(kTransparentScrollSheet));
    content = new QWidget;
    content->setObjectName(QStringLiteral("brushPickerContent"));
    // The grid panel is 752 wide and the scroll area is inset by 8 on both sides, which leaves
    // 736. The height grows with the cells.
    content->setGeometry(0, 0, 736, 0);
    // The scroll area takes ownership of content and switches its auto fill on, so the fill can
    // only be turned off after this call.
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    // The grid's panel shows through (the scroll area fills its widget otherwise).
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->show();

    std::shared_ptr<PictureRepository> repo = Repository();
    if (!repo) repo = CreateRepository();
    // The loader's own messages (a pack in a format it cannot read) reach the user.
    const auto shown = repo->ShowMessage;
    // The handler captures this panel, so it must not stay in the repository after loading; the
    // guard below puts the earlier one back.
    repo->ShowMessage = [this](const QString& text) { prompts_.ShowPlainMessage(text); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A close of the window meanwhile waits for the loading and stops it.
    run_.BeginBackgroundWorker();
    // Undoes the three changes made above on every way out, including an exception from the
    // loading. It also runs after a RequestClose at the end of this method and still uses the
    // panel then, so OnClose must not delete the panel at once.
    struct EndOfLoading {
        BrushPickerPanel* panel;
        std::shared_ptr<PictureRepository> repo;
        std::function<void(const QString&)> shown;
        ~EndOfLoading() {
            QApplication::restoreOverrideCursor();
            repo->ShowMessage = shown;
            panel->run_.EndBackgroundWorker();
        }
    } end{this, repo, shown};
    // Called by the model with the number of tips so far. The cells come first, since ScrollToEnd
    // needs the new content height, and events are served last so that the new state is painted. A
    // close request noticed there asks the model to stop.
    model_.Load(*repo, files, [this](int count) {
        AddMissingCells();
        ScrollToEnd();
        countLabel->setText(BrushPickerModel::LoadingText(count));
        QCoreApplication::processEvents();
        if (run_.closeRequested) model_.RequestStop();
    });
    // Catches tips that were added after the last progress call.
    AddMissingCells();
    if (model_.Count() > 0) {
        scroll->verticalScrollBar()->setValue(0);
        for (QPushButton* b : {selectAllButton, selectNoneButton, saveButton, cancelButton, okButton}) b->show();
        UpdateCount();
        okButton->setFocus();
    } else {
        // The general message is left out when the repository has already shown an error of its
        // own.
        if (!repo->BrushErrorShown) prompts_.ShowMessage(QStringLiteral("Error loading custom brushes"));
        RequestClose();
    }
}

// Does nothing during loading, when the label shows the progress text. Afterwards the enabled
// state set here is also what Confirm and SavePngs test, so Enter cannot confirm an empty
// selection.
void BrushPickerPanel::UpdateCount() {
    if (model_.Loading()) return;
    countLabel->setText(model_.SelectionText());
    const bool any = model_.CanUseSelection();
    okButton->setEnabled(any);
    saveButton->setEnabled(any);
}

// Reached through the toggled signal of a check box, whether a click, ToggleCell or SelectAll
// changed it. An unchecked cell is faded to 0.35 opacity.
void BrushPickerPanel::CheckChanged(int index, bool checked) {
    model_.SetChecked(index, checked);
    if (index >= 0 && size_t(index) < cells.size()) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(cells[size_t(index)]->graphicsEffect());
        if (checked) {
            // The widget owns its effect, so setting null deletes it and the cell is drawn in full
            // again.
            if (fade) cells[size_t(index)]->setGraphicsEffect(nullptr);
        } else if (!fade) {
            fade = new QGraphicsOpacityEffect(cells[size_t(index)]);
            fade->setOpacity(0.35);
            cells[size_t(index)]->setGraphicsEffect(fade);
        }
    }
    UpdateCount();
}

void BrushPickerPanel::ToggleCell(int index) {
    if (model_.Loading() || index < 0 || size_t(index) >= boxes.size()) return;
    // Toggles the box instead of the model, so that the box, the model and the fading change
    // together.
    boxes[size_t(index)]->toggle();
}

void BrushPickerPanel::SelectAll(bool checked) {
    if (model_.Loading()) return;
    // Boxes already in the wanted state emit no signal, so CheckChanged runs only for those that
    // change.
    for (QCheckBox* box : boxes) box->setChecked(checked);
}

// Writes the checked tips as PNG files and leaves the panel open, so that the user can still
// confirm or cancel. An empty folder name or a refused overwrite ends it before anything is
// written.
void BrushPickerPanel::SavePngs() {
    if (model_.Loading() || !saveButton->isEnabled()) return;
    const QString folder = prompts_.ChooseFolder(Translate(QStringLiteral("Select a folder for the PNG files")));
    if (folder.isEmpty()) return;
    const BrushList tips = model_.CheckedTips();
    // Files of the same names are replaced only when the user agrees, once.
    for (const QString& path : BrushPngPaths(folder, int(tips.size())))
        if (QFileInfo::exists(path)) {
            // With three tips whose second and third files exist, the user is asked about the
            // second only, and a yes covers the third as well.
            if (!prompts_.ConfirmOverwrite(path)) return;
            break;
        }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BrushPngExport result = ExportBrushPngs(folder, tips);
    QApplication::restoreOverrideCursor();
    const QString saved = FormatCounts(Translate(QStringLiteral("%d brushes saved")), {result.written});
    // An export may stop partway, so the message gives the error together with the number of files
    // written before it.
    if (!result.error.isEmpty()) {
        DebugLog(QStringLiteral("Brush picker: saving stopped after %1 files: %2").arg(result.written).arg(result.error));
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error saving image: ")) + result.error + QLatin1Char('\n') +
                                  saved);
        return;
    }
    prompts_.ShowPlainMessage(saved);
}

void BrushPickerPanel::Confirm() {
    // The Enter key calls this directly, without the button, so the button's enabled state has to
    // be tested here.
    if (model_.Loading() || !okButton->isEnabled()) return;
    const BrushList& kept = model_.KeepChecked();
    // Called before the close, while the panel and its model still hold the tips.
    if (OnPicked) OnPicked(kept);
    RequestClose();
}

// During loading this only asks the model to stop. LoadFiles then carries on by what has been
// loaded: with tips it shows the buttons, without any it closes the panel. Otherwise the panel
// closes right away.
void BrushPickerPanel::Cancel() {
    if (model_.Loading()) {
        model_.RequestStop();
        return;
    }
    RequestClose();
}

bool BrushPickerPanel::PanelKeyDown(int qtKey) {
    if (qtKey == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
        Confirm();
        return true;
    }
    return false;
}

void BrushPickerPanel::RequestClose() {
    // Esc, the buttons and LoadFiles can each ask for the close, but OnClose is called only once.
    if (closeRequested_) return;
    closeRequested_ = true;
    if (OnClose) OnClose();
}

} // namespace tq
