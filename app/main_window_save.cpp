// Saving the result picture from the window (format chooser, save dialog, overwrite
// question, the write itself) and the clipboard commands: copy the result, paste a
// picture or SVG text as the new source and result.
#include "app/main_window.h"
#include "app/dialogs/donation_box.h"

#include "app/canvas/canvas_box.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/theme.h"
#include "core/advanced_settings.h"
#include "core/settings.h"
#include "core/translation.h"
#include "engine/effect_run.h"
#include "workflow/default_save_name.h"
#include "workspace/clipboard_rules.h"
#include "workspace/image_history.h"
#include "workspace/picture_files.h"
#include "workspace/save_formats.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <exception>

namespace tq {

// Connects the save, copy and paste buttons to their commands. A save asks for a format, then a
// file name, then writes pictures_.result; a cancelled or refused step ends it before the write. A
// paste replaces source and result together, then brings the canvas, the preview pane and the
// history in line with them. Both look at vector_.owner to learn whether vector data belongs to
// the picture in hand, and both settle pictures_.unsavedChanges: a finished save clears it, a
// paste sets it.
void MainWindow::WireSaveCommands() {
    connect(mainBar_->saveButton, &QToolButton::clicked, this, &MainWindow::SpeedButton2Click);
    connect(mainBar_->copyButton, &QToolButton::clicked, this, &MainWindow::SpeedButton3Click);
    connect(mainBar_->pasteButton, &QToolButton::clicked, this, &MainWindow::SpeedButton4Click);
}

// Vector data counts only while its owner is the very picture held as the result. Once another
// picture takes that place, saving offers and writes raster formats only.
bool MainWindow::VectorResultAvailable() {
    if (!pictures_.result || !vector_.owner) return false;
    return vector_.owner() == pictures_.result;
}

// ---------------------------------------------------------------------------------
// Saving

void MainWindow::SpeedButton2Click() { SaveImageFile(); }

// The format is asked before the name so that the save dialog can start with a name that already
// carries the chosen extension.
void MainWindow::SaveImageFile() {
    if (!pictures_.result) return;
    const bool vector = VectorResultAvailable();
    const EffectParams params = LastEffectParams();
    const DefaultSaveName proposed = MakeDefaultSaveName(pictures_.sourceFileName, LastEffectNumber(), params, vector);

    // Lower case with a leading dot is the form AskSaveFormat takes and returns: a proposed
    // "photo.PNG" gives ".png", and a name without a suffix gives an empty string.
    QString extension = QFileInfo(proposed.fileName).suffix().toLower();
    extension = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString description;
    if (!AskSaveFormat(vector, extension, description)) return;

    const QString title = Translate(QStringLiteral("Save image file"));
    const QString filter = Translate(description) + QStringLiteral("|*") + extension;
    const QString startName = ReplaceExtension(proposed.FilePath(), extension);
    const QString fileName = prompts_.saveFileDialog ? prompts_.saveFileDialog(title, startName, filter)
                                            : AskSaveFileName(title, startName, description, extension);
    // An empty name means the dialog was cancelled. The overwrite question comes last, when the
    // final path is known.
    if (fileName.isEmpty() || !ConfirmOverwrite(fileName)) return;

    try {
        // The ending of the final name decides what is written, not the row picked earlier:
        // choosing PNG but typing "a.svg" leads into the SVG branch.
        const QString chosen = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
        if (chosen == QLatin1String(".svg")) {
            if (!vector) {
                ShowMessage(QStringLiteral(
                    "To save as SVG, apply the Vectorize effect (Stylize category) to this image first."));
                // Nothing was written, so unsavedChanges keeps its value.
                return;
            }
            vector_.saveSvg(fileName, options_.svgAntiAlias);
        } else {
            SharedPicture picture = pictures_.result;
            // A vector result saved without anti-aliasing is rendered again that way.
            if (vector && !options_.svgAntiAlias && vector_.renderToImage) {
                // If the new rendering comes back null, the result picture itself is saved
                // instead.
                if (SharedPicture rendered = vector_.renderToImage(pictures_.result->width(), pictures_.result->height(), false))
                    picture = rendered;
            }
            EncodeImageToFile(picture, fileName, AdvJpegQuality, AdvDpi);
        }
    } catch (const std::exception& e) {
        // A failed write arrives here as an exception. Returning skips the two lines below, so the
        // picture does not count as saved.
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error saving image: ")) + QString::fromUtf8(e.what()));
        return;
    }
    pictures_.unsavedChanges = false;
    donationBox_->NoteImageSaved();
}

// Used when prompts_ supplies no dialog of its own. Returns an empty string on cancel, which the
// caller takes as the end of the save.
QString MainWindow::AskSaveFileName(const QString& title, const QString& startName, const QString& description,
                                const QString& extension) {
    QFileDialog dialog(this, title, startName, Translate(description) + QStringLiteral(" (*") + extension + u')');
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Completes a name typed without a suffix: mid(1) turns ".png" into "png".
    dialog.setDefaultSuffix(extension.mid(1));
    // The window asks about an existing file itself, once.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// The extension goes in as the format to preselect and comes out as the one chosen. Both output
// strings are written only after Continue, so a cancel leaves them untouched.
bool MainWindow::AskSaveFormat(bool vectorAvailable, QString& extension, QString& description) {
    QDialog dialog(this, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setObjectName(QStringLiteral("SaveFormatDialog"));
    dialog.setWindowTitle(Translate(QStringLiteral("Save image file")));
    dialog.setFixedSize(320, 142);
    auto* label = new QLabel(Translate(QStringLiteral("File format:")), &dialog);
    label->setGeometry(20, 16, 280, 22);
    auto* combo = new QComboBox(&dialog);
    combo->setObjectName(QStringLiteral("FormatCombo"));
    combo->setGeometry(20, 42, 280, 30);
    // The combo is filled in the order of rows, which lets its current index address rows directly
    // after the dialog closes.
    const auto rows = OfferedSaveFormats(vectorAvailable);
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
    // The index is -1 when the combo has no selection, for instance when no format was offered.
    if (row < 0 || row >= int(rows.size())) return false;
    extension = QString::fromLatin1(rows[row].extension);
    description = QString::fromLatin1(rows[row].description);
    return true;
}

// True means the write may go ahead, which includes a file that does not exist yet.
bool MainWindow::ConfirmOverwrite(const QString& fileName) {
    const QFileInfo file(fileName);
    if (!file.exists()) return true;
    // The name goes in after translation, so each language can place it where its sentence needs
    // it. Only the file name is shown, without its folder.
    const QString text =
        Translate(QStringLiteral("The file \"%s\" already exists. Replace it?")).replace(QStringLiteral("%s"), file.fileName());
    return prompts_.AskYesNo(text);
}


// ---------------------------------------------------------------------------------
// Clipboard

void MainWindow::SpeedButton3Click() { CopyPictureToClipboard(QGuiApplication::clipboard(), pictures_.result); }

// On failure the image is null and the drop zone stays visible. Each successful call reads the
// clipboard afresh, which SpeedButton4Click uses to get a second picture.
bool MainWindow::PasteFromClipboardToTQKSourceImage(SharedPicture& image) {
    image = nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const PasteContent content = ReadPasteContent(clipboard->mimeData());
    switch (content.kind) {
        case PasteContent::Kind::Nothing: return false;
        case PasteContent::Kind::SvgText:
            // SVG text never falls through to a picture the clipboard also holds.
            try {
                image = vector_.loadSvgText ? vector_.loadSvgText(content.svgText) : nullptr;
            } catch (const std::exception&) {
                // Unreadable SVG text ends like an empty clipboard: the caller gets false and the
                // paste changes no picture.
                image = nullptr;
            }
            break;
        case PasteContent::Kind::Bitmap: image = PicturesFromPastedBitmap(content.bitmap).source; break;
    }
    if (!image) return false;
    DropZoneRect->hide();
    return true;
}

void MainWindow::SpeedButton4Click() {
    if (IsEffectRunning()) return;
    SharedPicture source;
    if (!PasteFromClipboardToTQKSourceImage(source)) return;
    // A paste that left a vector result shows that very picture as the result; any
    // other gives the result a picture of its own, from a second reading.
    SharedPicture result = source;
    if (!(vector_.owner && vector_.owner() == source)) {
        SharedPicture second;
        // If the second reading yields nothing, source and result share one picture.
        if (PasteFromClipboardToTQKSourceImage(second)) result = second;
    }
    DropPendingLoad();
    // The default save name is built from this field, so a pasted picture must not inherit the
    // name of the file opened before it.
    pictures_.sourceFileName.clear();
    // The parameters are read before SetLastEffect and handed back unchanged; only the effect
    // number is replaced, by -1.
    const EffectParams params = LastEffectParams();
    SetLastEffect(-1, params[0], params[1], params[2], params[3], params[4]);
    pictures_.source = source;
    pictures_.result = result;
    // Ends pointer work begun on the old pictures before the canvas receives the new ones.
    SkPaintBox1->EndPointerWork();
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    // Fit, then 100 % and centred; split view stays as it was, its divider centred.
    CanvasView& view = SkPaintBox1->View();
    view.FZoomFactor = 1.0;
    view.FPanOffset = QPointF(0, 0);
    SkPaintBox1->CalculateBestFitAndCenter();
    SkPaintBox1->FullSizeAndCenter();
    if (view.SplitView()) view.CenterDivider();
    SkPaintBox1->SetSplitView(view.SplitView());
    Image1->SetPictures(pictures_.result, pictures_.source);
    Image1->ShowNewPicture(100);
    // Runs after ShowNewPicture so that the window's copies of zoom and start come from the pane's
    // new state.
    SyncPreviewFields();
    RedrawCanvas();
    // Needs both new pictures in place, since the history state records the pair.
    pictures_.history->Save(pictures_.result, pictures_.source);
    // A pasted picture counts as unsaved.
    pictures_.unsavedChanges = true;
    SourceImageChanged();
}

} // namespace tq
