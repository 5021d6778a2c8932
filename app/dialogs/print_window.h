#pragma once
// The print window: printer, orientation, scaling, the picture's resolution for
// "Original Size", the margin, and a live preview of the page. One picture on one
// page. The printer list always ends with "PDF file" (a PDF at 300 dpi under a
// name asked for), so printing works without a print server.
//
// What cannot be printed ("No printers", "Invalid DPI") is written inside the
// preview and reported once when Print is pressed, never while painting.
#include "gfx/image.h"
#include "workspace/print_layout.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace tq {

class PrintWindow : public QWidget {
    Q_OBJECT
public:
    explicit PrintWindow(QWidget* parent);
    ~PrintWindow() override;

    // The picture to print, asked at every paint and print (nil: nothing to do).
    std::function<SharedPicture()> Picture;
    // Shows a problem to the user (the text untranslated).
    std::function<void(const QString& text)> ReportError;
    // The PDF file to write; empty when the user gives up. Tests replace it.
    std::function<QString()> AskPdfFileName;
    // The installed printers' names in the service's order. Tests replace it.
    std::function<QStringList()> InstalledPrinters;
    // The page setup dialog on `printer`; true when confirmed. Tests replace it.
    std::function<bool(QPrinter& printer)> RunPageSetup;

    // Refills the printer list, fills the scaling list when empty, repaints.
    // The print button: the window opens (with its page set up and previewed), or
    // closes when it is open.
    void Toggle();
    void InitPrintUI();
    // The left column as wide as its widest text in any language (labels, list
    // entries), the preview right of it, the buttons as wide as their captions.
    void FitEveryLanguage();
    // Makes the chosen printer active with the chosen orientation; repaints.
    void UpdatePreview();
    void bnPrintClick();
    void bnCancelClick();
    // The printer setup dialog.
    void PrinterSetupClick();
    void SetOrientationLandscape(bool landscape);

    bool OrientationLandscape() const { return FOrientationLandscape; }
    PrintScaleMode ScaleMode() const;
    QPrinter* ActivePrinter() const { return FPrinter.get(); }
    // What the preview shows instead of the page; empty when the printer is usable.
    QString Problem() const { return FProblem; }
    // The page of the active printer in millimetres (current orientation).
    QSizeF PageMm() const { return FPageMm; }
    int MarginMm() const;
    int ImageDpi() const;

    QComboBox* cbPrinters = nullptr;
    QComboBox* cbScaleMode = nullptr;
    QCheckBox* swOrientation = nullptr;
    QSpinBox* nbImageDPI = nullptr;
    QSpinBox* nbMargin = nullptr;
    QWidget* pbPreview = nullptr;
    QLabel* printerLabel = nullptr;
    QAbstractButton* printerSetupButton = nullptr;
    QAbstractButton* PrintCloseBtn = nullptr;
    QPushButton *bnCancel = nullptr, *bnPrint = nullptr;

    // The title of the last entry of the printer list.
    static QString PdfEntryTitle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillPrinterList();
    void MakeActive(int index);
    // Asks the active printer for 300 dpi and reads its page; sets FProblem.
    void ReadPrinter(int& dpiX, int& dpiY, QSizeF& pagePixels);
    void PaintPreview(QPainter& p);

    std::vector<std::pair<QLabel*, QString>> FColumnLabels;  // with their English texts
    int FColumnWidth = 130;
    std::unique_ptr<QPrinter> FPrinter;
    QString FPrinterKey;  // the entry's key of the active printer
    QString FProblem;
    QSizeF FPageMm;
    bool FOrientationLandscape = false;
    bool FIsDraggingPrintWindow = false;
    QPointF FPrintWindowLastPos;
    // The preview's scaled copy of the picture and what it was made from.
    SharedPicture FScaledFrom;
    QImage FScaled;
    friend class PrintPreviewBox;
};

} // namespace tq
