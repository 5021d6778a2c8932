/*
 * Saves the work result to a file and copies it to the clipboard. A save runs through three
 * prompts in turn: the format, the file name and the overwrite question; giving up at one of them
 * ends it with nothing written. The extension of the final file name then decides between the SVG
 * writer and the image encoder. Only a finished write clears the unsaved mark, remembers the
 * folder for the next save and emits saved.
 */
#include "app/canvas/picture_saving.h"

#include "app/shell/prompts.h"
#include "app/shell/theme.h"
#include "core/advanced_settings.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_run.h"
#include "workflow/default_save_name.h"
#include "workflow/effect_options.h"
#include "workspace/clipboard_rules.h"
#include "workspace/picture_files.h"
#include "workspace/save_formats.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <exception>

namespace tq {

PictureSaving::PictureSaving(QWidget* window, WorkPictures& pictures, const EffectOptions& options,
                             const VectorResultHooks& vector, Prompts& prompts)
    : QObject(window), window_(window), pictures_(pictures), options_(options), vector_(vector), prompts_(prompts) {}

void PictureSaving::Save() {
    if (!pictures_.result) return;
    // The picture carries a vector result; it can be saved as SVG once a writer is there.
    const bool owned = vector_.BelongsTo(pictures_.result);
    // SVG is offered only when the result belongs to a vector result and the writer hook is set;
    // the same flag guards the write below.
    const bool vector = owned && vector_.saveSvg;
    const EffectParams params = LastEffectParams();
    const DefaultSaveName proposed = MakeDefaultSaveName(pictures_.sourceFileName, LastEffectNumber(), params, vector);

    // The proposed name's suffix, lower-cased and with its dot, preselects the format: "photo.PNG"
    // gives ".png". AskFormat then overwrites it with the chosen one.
    QString extension = QFileInfo(proposed.fileName).suffix().toLower();
    extension = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString description;
    if (!AskFormat(vector, extension, description)) return;

    const QString title = Translate(QStringLiteral("Save image file"));
    const QString filter = Translate(description) + QStringLiteral("|*") + extension;
    // After a save the dialog starts in the folder saved to, while it exists.
    QString startPath = proposed.FilePath();
    if (!lastSaveFolder_.isEmpty() && QFileInfo(lastSaveFolder_).isDir())
        startPath = QDir(lastSaveFolder_).filePath(proposed.fileName);
    // The proposed name may carry another extension than the format just chosen, so it is
    // exchanged: "photo.png" with ".jpg" chosen is offered as "photo.jpg".
    const QString startName = ReplaceExtension(startPath, extension);
    const QString fileName = prompts_.SaveFile(title, startName, filter, extension.mid(1));
    if (fileName.isEmpty() || !prompts_.ConfirmOverwrite(fileName)) return;

    try {
        // Taken from the returned name, not from the format dialog, as the user may have typed
        // another extension. With PNG chosen and "a.svg" entered, the SVG branch runs.
        const QString chosen = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
        if (chosen == QLatin1String(".svg")) {
            if (!vector) {
                prompts_.ShowMessage(QStringLiteral(
                    "To save as SVG, apply the Vectorize effect (Stylize category) to this image first."));
                // Leaves before the lines after the try block, so the picture still counts as
                // unsaved and the folder is not remembered.
                return;
            }
            vector_.saveSvg(fileName, options_.svgAntiAlias);
        } else {
            SharedPicture picture = pictures_.result;
            // A vector result saved without anti-aliasing is rendered again that way.
            if (owned && !options_.svgAntiAlias && vector_.renderToImage) {
                // If the rendering comes back null, the result picture itself is encoded.
                if (SharedPicture rendered = vector_.renderToImage(pictures_.result->width(), pictures_.result->height(), false))
                    picture = rendered;
            }
            EncodeImageToFile(picture, fileName, AdvJpegQuality, AdvDpi);
        }
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error saving image: ")) + QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a write that did not throw.
    pictures_.unsavedChanges = false;
    lastSaveFolder_ = QFileInfo(fileName).absolutePath();
    emit saved();
}

// Asks for the file format in a small modal dialog. On entry extension holds the proposal to
// preselect; on true it and description hold the chosen row, on false both are unchanged.
bool PictureSaving::AskFormat(bool vectorAvailable, QString& extension, QString& description) {
    QDialog dialog(window_, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setObjectName(QStringLiteral("SaveFormatDialog"));
    dialog.setWindowTitle(Translate(QStringLiteral("Save image file")));
    dialog.setFixedSize(320, 142);
    auto* label = new QLabel(Translate(QStringLiteral("File format:")), &dialog);
    label->setGeometry(20, 16, 280, 22);
    auto* combo = new QComboBox(&dialog);
    combo->setObjectName(QStringLiteral("FormatCombo"));
    combo->setGeometry(20, 42, 280, 30);
    const auto rows = OfferedSaveFormats(vectorAvailable);
    // The combo is filled in the order of rows, so its index can be used on rows directly after
    // the dialog closes.
    for (const SaveFormat& row : rows) combo->addItem(Translate(QString::fromLatin1(row.description)));
    combo->setCurrentIndex(PreselectedSaveFormat(extension, vectorAvailable));
    auto* cancel = new QPushButton(Translate(QStringLiteral("Cancel")), &dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(20, 92, 130, 34);
    cancel->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    cancel->setCursor(Qt::PointingHandCursor);
    auto* ok = new QPushButton(Translate(QStringLiteral("Continue")), &dialog);
    ok->setObjectName(QStringLiteral("ContinueButton"));
    ok->setGeometry(170, 92, 130, 34);
    ok->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    MacThemeControls(&dialog, IsLightTheme());
    if (prompts_.ExecModal(dialog) != QDialog::Accepted) return false;
    const int row = combo->currentIndex();
    // The combo reports -1 when nothing is selected, which counts as a cancel here.
    if (row < 0 || row >= int(rows.size())) return false;
    extension = QString::fromLatin1(rows[row].extension);
    description = QString::fromLatin1(rows[row].description);
    return true;
}

// Copying does not count as saving: unsavedChanges stays as it was.
void PictureSaving::Copy() { CopyPictureToClipboard(QGuiApplication::clipboard(), pictures_.result); }

} // namespace tq
