/*
 * Collects what a batch needs, a list of picture paths, a destination and optionally a parsed
 * script, and hands it to the batch run as one Setup. The constructor builds the controls and the
 * default dialogs once, and Open resets list, script and texts for each use. The add buttons and
 * drops lead to AddSources, which appends to files_ and the visible list in the same order, so one
 * row index serves both. Script files and embedded scripts both pass through TakeScript, which
 * sets script mode. StartBatch checks the destination, stores it in the settings, hides the panel
 * and starts the run.
 */
#include "app/batch/batch_panel.h"

#include "app/batch/batch_run.h"
#include "app/canvas/picture_opening.h"
#include "app/effects/parameter_panel.h"
#include "app/shell/prompts.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/settings.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "scripting/batch_report.h"
#include "scripting/batch_sources.h"
#include "scripting/script_examples_list.h"
#include "scripting/script_files.h"
#include "scripting/script_parser.h"
#include "workflow/effect_catalogue.h"
#include "workflow/effect_selection.h"
#include "workflow/run_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace tq {

namespace {

// Creates a widget of type T with a fixed place and the hand cursor. The parent owns it, so nobody
// deletes it by hand. The object name lets style sheets and findChild address it.
template <typename T>
T* Placed(QWidget* parent, const char* name, QRect geometry) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setCursor(Qt::PointingHandCursor);
    return widget;
}

// The look is stored as a dynamic property, which style sheet rules can select on, so the button
// needs no sheet of its own.
QPushButton* StyledButton(QWidget* parent, const char* name, QRect geometry, const char* look) {
    QPushButton* button = Placed<QPushButton>(parent, name, geometry);
    button->setProperty(kStyleLookupProperty, QString::fromLatin1(look));
    return button;
}

// A thin line across the panel.
void Separator(QWidget* parent, int top) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("batchSeparator"));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setStyleSheet(QStringLiteral("background: #40FFFFFF;"));
    line->setGeometry(40, top, 580, 1);
}

QLabel* Hint(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* hint = new QLabel(parent);
    hint->setObjectName(QString::fromLatin1(name));
    hint->setGeometry(geometry);
    hint->setAlignment(Qt::AlignCenter);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint->setStyleSheet(QStringLiteral("color: #9CA3AF; font-size: 12px;"));
    hint->setText(text);
    return hint;
}

} // namespace

BatchPanel::BatchPanel(QWidget* window, const Parts& parts) : QWidget(window), p_(parts) {
    setObjectName(QStringLiteral("batchPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#batchPanel { background: #314158; border-radius: 15px; } "
                                 "#batchPanel QLabel, #batchPanel QCheckBox, #batchPanel QRadioButton, "
                                 "#batchPanel QPushButton[styleLookup=\"ghostbuttonstyle\"] { color: #D5D5D5; }"));
    // Without this Qt calls neither dragEnterEvent nor dropEvent.
    setAcceptDrops(true);
    resize(660, 664);
    Build();
    hide();
    // The click handlers connected in Build look up chooseFiles and chooseFolder only when
    // clicked, so it is enough to assign them after Build, and a later replacement takes effect
    // too.
    chooseFiles = [this] {
        const QString filter = Translate(QStringLiteral("Image files")) +
                               QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.webp *.avif *.heic *.heif *.tif *.tiff *.svg);;") +
                               Translate(QStringLiteral("All files")) + QStringLiteral(" (*)");
        return QFileDialog::getOpenFileNames(this, Translate(QStringLiteral("Select images for batch processing")),
                                             QString(), filter);
    };
    chooseFolder = [this](const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(this, title, start);
    };
}

// Creates the controls at fixed positions inside the 660 by 664 panel and connects them. Most
// texts are left to Open, which sets them again at each opening so that they match the current
// language.
void BatchPanel::Build() {
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("batchMessage"));
    message->setGeometry(50, 20, 560, 60);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    closeBox = Placed<QPushButton>(this, "batchCloseBox", QRect(624, 10, 26, 26));
    closeBox->setText(QStringLiteral("x"));
    closeBox->setFocusPolicy(Qt::NoFocus);
    // Its colours follow the theme at each opening; the hover is red in both themes.
    closeBox->setProperty(kThemeSkipProperty, true);
    addFilesButton = StyledButton(this, "batchAddFiles", QRect(40, 88, 186, 34), "ghostbuttonstyle");
    addFolderButton = StyledButton(this, "batchAddFolder", QRect(237, 88, 186, 34), "ghostbuttonstyle");
    clearButton = StyledButton(this, "batchClear", QRect(434, 88, 186, 34), "ghostbuttonstyle");
    subfolders = Placed<QCheckBox>(this, "batchSubfolders", QRect(40, 136, 280, 22));
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("batchCount"));
    count->setGeometry(340, 136, 280, 22);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("batchList"));
    list->setGeometry(40, 166, 580, 148);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    removeButton = StyledButton(this, "batchRemove", QRect(420, 322, 200, 30), "ghostbuttonstyle");
    besideRadio = Placed<QRadioButton>(this, "batchBeside", QRect(40, 362, 580, 22));
    toFolderRadio = Placed<QRadioButton>(this, "batchToFolder", QRect(40, 396, 190, 22));
    destination = new QLineEdit(this);
    destination->setObjectName(QStringLiteral("batchDestination"));
    destination->setGeometry(236, 392, 256, 30);
    chooseButton = StyledButton(this, "batchChoose", QRect(500, 392, 120, 30), "ghostbuttonstyle");
    Separator(this, 436);
    cancelButton = StyledButton(this, "batchCancelBefore", QRect(40, 452, 280, 40), "ghostbuttonstyle");
    startButton = StyledButton(this, "batchStart", QRect(340, 452, 280, 40), "primarybuttonstyle");
    Separator(this, 512);
    Hint(this, "batchScriptHint", QRect(40, 524, 580, 18),
         Translate(QStringLiteral("Advanced: run a script instead of the current effect")));
    loadScriptButton = StyledButton(this, "batchLoadScript", QRect(230, 548, 200, 32), "ghostbuttonstyle");
    Hint(this, "batchEmbeddedHint", QRect(40, 590, 580, 16), Translate(QStringLiteral("...or pick an embedded script:")));
    embeddedScripts = Placed<QComboBox>(this, "batchEmbeddedScripts", QRect(170, 612, 320, 28));
    LoadEmbeddedScripts();
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // resetting the box to -1 loads nothing. It also comes when the same entry is picked again.
    connect(embeddedScripts, &QComboBox::activated, this, &BatchPanel::ChooseEmbeddedScript);

    connect(addFilesButton, &QPushButton::clicked, this, [this] { AddSources(chooseFiles()); });
    connect(addFolderButton, &QPushButton::clicked, this, [this] {
        // The dialog starts where the last listed file lies: with /a/b/c.png at the end of files_
        // it opens in /a/b.
        const QString start = files_.isEmpty() ? QString() : QFileInfo(files_.back()).absolutePath();
        const QString folder = chooseFolder(Translate(QStringLiteral("Select a folder of images")), start);
        if (!folder.isEmpty()) AddSources({folder});
    });
    connect(clearButton, &QPushButton::clicked, this, &BatchPanel::ClearList);
    connect(removeButton, &QPushButton::clicked, this, &BatchPanel::RemoveSelected);
    connect(chooseButton, &QPushButton::clicked, this, [this] {
        const QString folder = chooseFolder(Translate(QStringLiteral("Select the folder for the results")),
                                            destination->text().trimmed());
        if (!folder.isEmpty()) {
            destination->setText(folder);
            // The setText call emits textChanged only if the text differs, so choosing the folder
            // already shown needs this line to select the option.
            toFolderRadio->setChecked(true);
        } else if (destination->text().trimmed().isEmpty()) {
            // After a cancelled dialog with no folder typed in, the choice falls back to saving
            // beside the sources, because StartBatch refuses an empty folder.
            besideRadio->setChecked(true);
        }
    });
    connect(destination, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Typing a folder selects the folder option. Emptying the field leaves the selected option
        // as it is.
        if (!text.trimmed().isEmpty()) toFolderRadio->setChecked(true);
    });
    connect(cancelButton, &QPushButton::clicked, this, &BatchPanel::CloseWithoutRunning);
    connect(closeBox, &QPushButton::clicked, this, &BatchPanel::CloseWithoutRunning);
    connect(startButton, &QPushButton::clicked, this, &BatchPanel::StartBatch);
    connect(loadScriptButton, &QPushButton::clicked, this, [this] {
        // This dialog gets its filter as names and patterns separated by "|", unlike the ";;" form
        // that QFileDialog takes in chooseFiles.
        const QString filter = Translate(QStringLiteral("Tintoramique scripts")) + QStringLiteral(" (*.tqs)|*.tqs|") +
                               Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
        const QString path = p_.prompts.OpenFile(Translate(QStringLiteral("Select script for batch processing")), filter);
        if (!path.isEmpty()) LoadScript(path);
    });
}

void BatchPanel::SetMessage(const QString& text) {
    // 14 pixels, or down to 12 where the wrapped text needs more than its three lines.
    const QString colour = QColor::fromRgba(ThemeTextColor(0xFFFFFFFFu)).name(QColor::HexArgb);
    // Sizes 14 and 13 are measured. At 12 the loop ends without measuring, so a text too long even
    // for that size is still shown at 12.
    int pixels = 14;
    for (; pixels > 12; --pixels) {
        QFont font = message->font();
        font.setPixelSize(pixels);
        // The huge height lets the text wrap freely within the label's width, so the result tells
        // the height it really needs. The width is compared as well because a single word longer
        // than the line cannot wrap.
        const QRectF needed = QFontMetricsF(font).boundingRect(QRectF(0, 0, message->contentsRect().width(), 1e6),
                                                               Qt::TextWordWrap, text);
        if (needed.height() <= message->contentsRect().height() && needed.width() <= message->contentsRect().width())
            break;
    }
    message->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colour).arg(pixels));
    message->setText(text);
}

void BatchPanel::LoadEmbeddedScripts() {
    // A damaged archive leaves the list short, without a message.
    ScriptList scripts;
    scripts.LoadEmbedded();
    embeddedScripts->clear();
    embeddedTexts_.clear();
    // Name and text are added in the same step, so that an index in the box is also the index in
    // embeddedTexts_, which ChooseEmbeddedScript relies on.
    for (const ScriptEntry& entry : scripts.Entries()) {
        embeddedScripts->addItem(entry.Name);
        embeddedTexts_ << entry.Text;
    }
    // Adding to an empty box selects its first entry. Setting -1 shows that no script has been
    // chosen yet.
    embeddedScripts->setCurrentIndex(-1);
}

void BatchPanel::Open() {
    // While a batch runs the call does nothing, without a message. A running effect or script is
    // answered with a message instead, and in both cases the panel's earlier state stays
    // untouched.
    if (p_.run.batchRunning.load()) return;
    if (p_.run.IsEffectRunning() || p_.run.scriptRunning.load()) {
        p_.prompts.ShowMessage(QStringLiteral("Please wait for the current effect to finish."));
        return;
    }
    files_.clear();
    scriptMode_ = false;
    script_.clear();
    embeddedScripts->setCurrentIndex(-1);
    const QString white = QColor::fromRgba(ThemeTextColor(0xFFFFFFFFu)).name(QColor::HexArgb);
    closeBox->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                                           "font-size: 18px; border-radius: 6px; padding: 0px; }"
                                           "QPushButton:hover { background: #E81123; color: #FFFFFF; }")
                                .arg(white));
    count->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(white));
    SetMessage(Translate(QStringLiteral(
        "Add the images to process: pick single files, whole folders, or any mix of both (you can also drop them "
        "here). Then choose the effect and parameters, and press 'Start batch'.")));
    for (auto [button, text] :
         {std::pair{addFilesButton, "Add files..."}, {addFolderButton, "Add folder..."}, {clearButton, "Clear"},
          {removeButton, "Remove from list"}, {chooseButton, "Choose..."}, {cancelButton, "Cancel batch"},
          {startButton, "Start batch"}, {loadScriptButton, "Load script..."}})
        button->setText(Translate(QString::fromLatin1(text)));
    subfolders->setText(Translate(QStringLiteral("Include subfolders")));
    for (auto [name, text] : {std::pair{"batchScriptHint", "Advanced: run a script instead of the current effect"},
                              {"batchEmbeddedHint", "...or pick an embedded script:"}})
        if (auto* hint = findChild<QLabel*>(QString::fromLatin1(name))) hint->setText(Translate(QString::fromLatin1(text)));
    besideRadio->setText(Translate(QStringLiteral("Save in the same folder")));
    toFolderRadio->setText(Translate(QStringLiteral("Save in this folder:")));
    const QString folder = GetSetting(QStringLiteral("batchfolder"));
    // With signals blocked, filling in the stored folder does not trigger the textChanged handler,
    // which would select the folder option. The option is set from the settings just below.
    destination->blockSignals(true);
    destination->setText(folder);
    destination->blockSignals(false);
    // The stored choice counts only together with a folder: "1" with a blank folder still selects
    // saving beside the sources.
    const bool toFolder = GetSetting(QStringLiteral("batchtofolder"), QStringLiteral("0")) == QLatin1String("1") &&
                          !folder.trimmed().isEmpty();
    (toFolder ? toFolderRadio : besideRadio)->setChecked(true);
    list->clear();
    ShowCount();
    for (QWidget* control : std::initializer_list<QWidget*>{addFilesButton, addFolderButton, clearButton, removeButton,
                                                           cancelButton, startButton, subfolders, besideRadio,
                                                           toFolderRadio, chooseButton})
        FitControl(control);
    // The position is worked out at opening only. A window of 1000 by 800 puts the panel at ((1000
    // - 660) / 2, (800 - 664) / 2) = (170, 68).
    if (QWidget* window = parentWidget()) move((window->width() - width()) / 2, (window->height() - height()) / 2);
    show();
    raise();
}

// Names the effect and parameters as they are set at the moment of the call, so a later change in
// the parameter panel gives another suffix.
QString BatchPanel::CurrentSuffix() const {
    return EffectSuffix(p_.selection.selectedEffectNumber, p_.params.Values());
}

void BatchPanel::AddSources(const QStringList& paths) {
    const bool wasEmpty = files_.isEmpty();
    // The subfolder box is read at each addition, so ticking it later does not change what an
    // earlier folder contributed. Only the paths reported back as added enter the list and files_.
    const BatchAddition addition = AddBatchSources(files_, paths, subfolders->isChecked(), CurrentSuffix());
    for (const QString& file : addition.added) {
        // Passing the list as parent appends the item and makes the list its owner. The row shows
        // the bare file name, and the tooltip with the full path tells apart files of the same
        // name from different folders.
        auto* item = new QListWidgetItem(QFileInfo(file).fileName(), list);
        item->setToolTip(file);
    }
    files_ += addition.added;
    ShowCount();
    // The first picture shows while the user chooses the effect.
    if (wasEmpty && !files_.isEmpty()) {
        // Only the addition that fills an empty list loads a picture. Later additions leave the
        // shown picture alone.
        p_.opening.Load(files_.front());
        if (isVisible()) raise();
    }
    // Reported last, so the files that were found are already listed when the message appears.
    if (!addition.folderErrors.isEmpty()) p_.prompts.ShowPlainMessage(FolderErrorsMessage(addition.folderErrors));
}

void BatchPanel::RemoveSelected() {
    // Rows are visited from the last to the first because a removal shifts only the rows after it.
    // With rows 1 and 3 selected, 3 goes first and 1 keeps its index, while going upwards would
    // make the second removal hit the wrong row.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (!list->item(row)->isSelected()) continue;
        // The takeItem call gives up the list's ownership, so the item must be deleted here. The
        // same row then leaves files_ to keep both in step.
        delete list->takeItem(row);
        files_.removeAt(row);
    }
    ShowCount();
}

void BatchPanel::ClearList() {
    files_.clear();
    list->clear();
    ShowCount();
}

void BatchPanel::ShowCount() {
    count->setText(BatchCountText(int(files_.size())));
    // The button cannot be pressed with an empty list. StartBatch checks for that itself as well,
    // since it can be called without the button.
    startButton->setEnabled(!files_.isEmpty());
}

void BatchPanel::LoadScript(const QString& path) {
    QStringList lines;
    QString error;
    // TakeScript treats an empty error as a successful read, so a failure that gave no reason is
    // given the path as its error text.
    if (!ReadScriptFile(path, lines, error) && error.isEmpty()) error = path;
    TakeScript(lines, error, QFileInfo(path).fileName());
}

void BatchPanel::ChooseEmbeddedScript(int index) {
    // Covers -1, the index of a box without a selection, as well as any index past the last text.
    if (index < 0 || index >= embeddedTexts_.size()) return;
    QString text = embeddedTexts_[index];
    // Without this, splitting at the line feed would leave a carriage return at the end of each
    // line of a script with CR LF line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    TakeScript(text.split(u'\n'), QString(), embeddedScripts->itemText(index));
}

void BatchPanel::TakeScript(const QStringList& lines, const QString& readError, const QString& name) {
    QStringList errors;
    std::vector<ScriptCommand> commands;
    if (!readError.isEmpty()) {
        errors << readError;
    } else if (!ParseScript(lines, commands, errors) && errors.isEmpty()) {
        // A parse that fails without naming an error is reported as an empty script, so that
        // errors is filled for every failure and the check below catches it.
        errors << Translate(QStringLiteral("Script is empty"));
    }
    if (!errors.isEmpty()) {
        // A script taken earlier is dropped as well, so after a failed load the batch uses the
        // current effect and not the previous script.
        scriptMode_ = false;
        script_.clear();
        p_.prompts.ShowPlainMessage(Translate(QStringLiteral("Script has errors:")) + u'\n' + errors.front());
        return;
    }
    scriptMode_ = true;
    script_ = commands;
    SetMessage(Translate(QStringLiteral("Batch will run script: %s")).replace(QLatin1String("%s"), name));
}

bool BatchPanel::StartBatch() {
    // Open made the same check, but an effect or script may have begun since the panel appeared.
    if (p_.run.scriptRunning.load() || p_.run.IsEffectRunning()) {
        p_.prompts.ShowMessage(QStringLiteral("Please wait for the current effect to finish."));
        return false;
    }
    const QString text = destination->text().trimmed();
    QString destDir;
    if (toFolderRadio->isChecked()) {
        // Only an absolute path is accepted, since a relative one would depend on the working
        // directory. The mkpath call creates missing parent folders too and also succeeds if the
        // folder exists. A refusal returns before hide(), so the panel stays open for a
        // correction.
        if (!text.startsWith(u'/') || !QDir().mkpath(text)) {
            p_.prompts.ShowPlainMessage(text.isEmpty() ? Translate(QStringLiteral("Choose the folder for the results."))
                                                       : Translate(QStringLiteral("This folder could not be created:")) +
                                                             u'\n' + text);
            return false;
        }
        // The folder is passed on with a closing slash: "/out" becomes "/out/", and "/out/" stays
        // as it is.
        destDir = text.endsWith(u'/') ? text : text + u'/';
    }
    // The folder text is stored even if the results go beside the sources, so it is filled in
    // again at the next opening.
    SetSetting(QStringLiteral("batchfolder"), text);
    SetSetting(QStringLiteral("batchtofolder"), toFolderRadio->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    hide();
    if (files_.isEmpty()) return false;
    // The setup holds copies of the list and the script, so the panel can be reset or reopened
    // without touching the run.
    BatchRun::Setup setup{files_, destDir, scriptMode_, script_};
    return p_.batch.Start(setup);
}

// Only files_ is emptied here. The visible rows, the script and the texts are reset by the next
// Open.
void BatchPanel::CloseWithoutRunning() {
    hide();
    files_.clear();
}

void BatchPanel::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without URLs, such as plain text, is not accepted.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void BatchPanel::dropEvent(QDropEvent* event) {
    QStringList paths;
    // URLs that do not name a local file are skipped, because AddSources works on paths.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    // After the drop has returned: an addition may load a picture or show a message.
    QTimer::singleShot(0, this, [this, paths] { AddSources(paths); });
}

void BatchPanel::keyPressEvent(QKeyEvent* event) {
    // Keys that a child control leaves unhandled arrive here too. The focus check keeps Delete on
    // another control from removing pictures.
    if (event->key() == Qt::Key_Delete && list->hasFocus()) {
        RemoveSelected();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tq
