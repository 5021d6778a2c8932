// The print window's controls, its page preview and the print job.
#include "app/dialogs/print_window.h"

#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/file_dialog_filter.h"
#include "core/translation.h"
#include "gfx/resample.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// A printer's key carries a prefix, so a printer named "pdf" becomes "printer:pdf" and is not
// mistaken for the PDF entry.
const QString kPdfKey = QStringLiteral("pdf");
const QString kPrinterKeyPrefix = QStringLiteral("printer:");
// What ReadPrinter asks for; the layouts use the resolution it then reads back from the printer.
constexpr int kAskedDpi = 300;
constexpr double kMmPerInch = 25.4;
constexpr double kDragOpacity = 0.75;
// The left column as designed; it widens for texts that need more in some language.
constexpr int kColumnWidth = 130;
constexpr int kPrinterListHoverWidth = 200;

// What a combo box keeps around the text of its entry (frame, arrow, padding).
int ComboChrome(QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // The box's own width cancels out and only the chrome remains: a box 130 wide with a text
    // field of 104 gives 26, plus 4 to spare, so 30.
    return box->width() - field.width() + 4;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QPoint at) {
    auto* l = new QLabel(Translate(QString::fromLatin1(text)), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: #D5D5D5;"));
    l->adjustSize();
    l->move(at);
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QRect geometry, const char* style) {
    auto* b = new QPushButton(Translate(QString::fromLatin1(text)), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    if (style) b->setProperty(kStyleLookupProperty, QString::fromLatin1(style));
    return b;
}

QSpinBox* MakeNumberBox(QWidget* parent, const char* name, QPoint at, int low, int high, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(at.x(), at.y(), kColumnWidth, 24);
    // The range has to come before the value: a spin box starts with 0 to 99 and clamps, so 300
    // dpi set first would be kept as 99.
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

// Returns an empty name when the user cancels, which bnPrintClick takes as giving up. A name
// without a suffix gets one, so "page" becomes "page.pdf"; a name that already has a suffix stays
// as typed.
QString DefaultPdfFileName(QWidget* parent) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = QFileDialog::getSaveFileName(parent, Translate(QStringLiteral("Print")),
                                                QDir(folder).filePath(QStringLiteral("Tintoramique.pdf")),
                                                QtFileDialogFilter(QStringLiteral("PDF|*.pdf")));
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".pdf");
    return name;
}

// A line icon as a button, drawn in its "tintColor" (which the theme maps); the
// close cross turns red under the pointer.
class IconButton : public QAbstractButton {
public:
    IconButton(QWidget* parent, const char* name, const char* icon, int iconSize, bool redHover)
        : QAbstractButton(parent), FIcon(QString::fromLatin1(icon)), FIconSize(iconSize), FRedHover(redHover) {
        setObjectName(QString::fromLatin1(name));
        setProperty("tintColor", QColor::fromRgba(0xFFD5D5D5));
        setCursor(Qt::PointingHandCursor);
        // Has Qt send hover events when the pointer enters or leaves; event() repaints the button
        // on them.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (FRedHover && underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF, 0, 0));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QColor tint = FRedHover && underMouse() ? QColor(Qt::white) : property("tintColor").value<QColor>();
        const QPixmap icon = SvgIconPixmap(FIcon, tint.rgba(), FIconSize, devicePixelRatioF());
        // Centred in whole units: the close icon of 18 in its button of 26 starts at 4.
        const QRect at((width() - FIconSize) / 2, (height() - FIconSize) / 2, FIconSize, FIconSize);
        p.drawPixmap(at, icon);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QAbstractButton::event(e);
    }

private:
    QString FIcon;
    int FIconSize;
    bool FRedHover;
};

} // namespace

// The page preview: painted by the window, which knows the printer and the picture.
class PrintPreviewBox : public QWidget {
public:
    // Keeps no printing state of its own. It handles no mouse events either, so Qt passes a press
    // on the preview to the window, and dragging the page moves the window too.
    PrintPreviewBox(PrintWindow* owner) : QWidget(owner), FOwner(owner) {
        setObjectName(QStringLiteral("pbPreview"));
        setProperty("textColor", QColor::fromRgba(0xFFD5D5D5));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FOwner->PaintPreview(p);
    }

private:
    PrintWindow* FOwner;
};

// Stays in English because Translate and WidestTranslation both look it up by this text. The entry
// itself is recognised by kPdfKey, so its title may change with the language.
QString PrintWindow::PdfEntryTitle() { return QStringLiteral("PDF file"); }

// Places the controls for a column of 130; FitEveryLanguage moves and widens them later. Both
// lists stay empty and no printer is created until Toggle runs InitPrintUI. The signals are
// connected last, so the starting values of the number boxes do not set off UpdatePreview.
PrintWindow::PrintWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PrintWindow"));
    setFixedSize(480, 400);
    setProperty("fillColor", QColor::fromRgba(0xFF314158));
    setCursor(Qt::SizeAllCursor);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 3);
    shadow->setBlurRadius(16);
    shadow->setColor(QColor(0, 0, 0, 110));
    setGraphicsEffect(shadow);

    printerLabel = MakeLabel(this, "PrinterLabel", "Printer", QPoint(16, 26));
    printerSetupButton = new IconButton(this, "printerSetupButton", "gear", 14, false);
    printerSetupButton->setGeometry(16 + printerLabel->width() + 6, 26 + (printerLabel->height() - 18) / 2, 18, 18);
    cbPrinters = new QComboBox(this);
    cbPrinters->setObjectName(QStringLiteral("cbPrinters"));
    cbPrinters->setGeometry(16, 51, kColumnWidth, 24);
    cbPrinters->installEventFilter(this);

    QLabel* landscapeLabel = MakeLabel(this, "LandscapeLabel", "Landscape", QPoint(16, 81));
    swOrientation = new QCheckBox(this);
    swOrientation->setObjectName(QStringLiteral("swOrientation"));
    swOrientation->setGeometry(16, 106, 38, 18);
    swOrientation->setCursor(Qt::PointingHandCursor);

    QLabel* scalingLabel = MakeLabel(this, "ScalingLabel", "Scaling", QPoint(16, 134));
    cbScaleMode = new QComboBox(this);
    cbScaleMode->setObjectName(QStringLiteral("cbScaleMode"));
    cbScaleMode->setGeometry(16, 159, kColumnWidth, 24);

    QLabel* dpiLabel = MakeLabel(this, "ImageDPILabel", "Image DPI", QPoint(16, 196));
    nbImageDPI = MakeNumberBox(this, "nbImageDPI", QPoint(16, 221), 10, 2400, 300);
    nbImageDPI->setEnabled(false);
    QLabel* marginLabel = MakeLabel(this, "MarginLabel", "Margin (mm)", QPoint(16, 269));
    nbMargin = MakeNumberBox(this, "nbMargin", QPoint(16, 294), 0, 100, 10);
    // The "Printer" label is in this list as well: FitEveryLanguage first gives it the column's
    // width, then narrows it to its text so that the setup icon has room.
    FColumnLabels = {{printerLabel, QStringLiteral("Printer")},
                     {landscapeLabel, QStringLiteral("Landscape")},
                     {scalingLabel, QStringLiteral("Scaling")},
                     {dpiLabel, QStringLiteral("Image DPI")},
                     {marginLabel, QStringLiteral("Margin (mm)")}};

    pbPreview = new PrintPreviewBox(this);
    pbPreview->setGeometry(161, 10, 309, 323);
    // Below its siblings, because the printer list, when widened to 200, reaches x = 216 and so
    // runs over the preview, which starts at 161.
    pbPreview->lower();

    bnCancel = MakeButton(this, "printCancelButton", "Cancel", QRect(80, 348, 98, 40), "mybuttonstyle");
    bnPrint = MakeButton(this, "startPrintButton", "Print", QRect(260, 348, 150, 40), "primarybuttonstyle");
    PrintCloseBtn = new IconButton(this, "PrintCloseBtn", "close", 18, true);
    PrintCloseBtn->setGeometry(446, 8, 26, 26);

    // Printers, file name and page setup are reached through these three functions, which can be
    // replaced after construction. Their callers test them first: an empty one means no installed
    // printers, no file name or no page setup.
    InstalledPrinters = [] { return QPrinterInfo::availablePrinterNames(); };
    AskPdfFileName = [this] { return DefaultPdfFileName(window()); };
    RunPageSetup = [this](QPrinter& printer) {
        QPageSetupDialog dialog(&printer, window());
        return dialog.exec() == QDialog::Accepted;
    };

    // This signal also comes when code changes the index, which is why the methods that fill the
    // lists block it.
    connect(cbPrinters, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(cbScaleMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        nbImageDPI->setEnabled(index == int(PrintScaleMode::OriginalSize));
        UpdatePreview();
    });
    connect(nbMargin, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(nbImageDPI, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    // clicked does not come from setChecked, so SetOrientationLandscape can set the box without
    // ending up here again. The field is what gets flipped; the box is then made to agree with it.
    connect(swOrientation, &QCheckBox::clicked, this, [this] {
        SetOrientationLandscape(!FOrientationLandscape);
        UpdatePreview();
    });
    connect(printerSetupButton, &QAbstractButton::clicked, this, [this] { PrinterSetupClick(); });
    connect(bnPrint, &QPushButton::clicked, this, [this] { bnPrintClick(); });
    connect(bnCancel, &QPushButton::clicked, this, [this] { bnCancelClick(); });
    connect(PrintCloseBtn, &QAbstractButton::clicked, this, [this] { bnCancelClick(); });
}

// The combo box is a child, deleted only in the QWidget destructor, when this class's part of the
// object is already gone. The filter is taken off while eventFilter and FColumnWidth still exist.
PrintWindow::~PrintWindow() { cbPrinters->removeEventFilter(this); }

// The list index is cast straight to the enum, so the entries in InitPrintUI must keep the order
// of PrintScaleMode. An unfilled list has index -1 and counts as BestFit.
PrintScaleMode PrintWindow::ScaleMode() const {
    const int i = cbScaleMode->currentIndex();
    return i < 0 ? PrintScaleMode::BestFit : PrintScaleMode(i);
}

int PrintWindow::MarginMm() const { return nbMargin->value(); }
int PrintWindow::ImageDpi() const { return nbImageDPI->value(); }

// Horizontal places and widths start from the design's numbers and not from the current geometry,
// so calling this at each opening does not add the growth up.
void PrintWindow::FitEveryLanguage() {
    // Sized once its style has set the fonts; the texts of every language are measured,
    // so a language switch while the window is open finds room too.
    for (QWidget* w : findChildren<QWidget*>()) w->ensurePolished();
    int column = kColumnWidth;
    for (const auto& [label, english] : FColumnLabels) column = std::max(column, WidestTranslation(english, label->font()) + 2);
    const int printerSetupRoom = 6 + printerSetupButton->width();
    column = std::max(column, WidestTranslation(QStringLiteral("Printer"), printerLabel->font()) + 2 + printerSetupRoom);
    // The texts are repeated here instead of read from the list, which is still empty at the first
    // opening. They must match those in InitPrintUI, or an entry could be cut off.
    int scaleItems = 0;
    for (const char* item : {"Best Fit", "Stretch to Fill", "Original Size"})
        scaleItems = std::max(scaleItems, WidestTranslation(QString::fromLatin1(item), cbScaleMode->font()));
    column = std::max(column, scaleItems + ComboChrome(cbScaleMode));
    // Printer names are not measured; the list widens under the pointer for them.
    column = std::max(column, WidestTranslation(PdfEntryTitle(), cbPrinters->font()) + ComboChrome(cbPrinters));
    FColumnWidth = column;
    for (const auto& [label, english] : FColumnLabels) label->resize(column, label->height());
    for (QWidget* w : std::initializer_list<QWidget*>{cbPrinters, cbScaleMode, nbImageDPI, nbMargin})
        w->resize(column, w->height());
    // The setup icon right of the longest "Printer".
    const int printerText = WidestTranslation(QStringLiteral("Printer"), printerLabel->font());
    printerLabel->resize(printerText + 2, printerLabel->height());
    printerSetupButton->move(16 + printerText + 6, printerSetupButton->y());
    // The preview keeps its size right of the column; the window grows by what the
    // column grew.
    const int grown = column - kColumnWidth;
    pbPreview->move(161 + grown, pbPreview->y());
    const int cancelWidth = std::max(98, ButtonWidthForEveryLanguage(bnCancel, QStringLiteral("Cancel")));
    const int printWidth = std::max(150, ButtonWidthForEveryLanguage(bnPrint, QStringLiteral("Print")));
    // A column of 170 with "Cancel" still at 98 gives grown = 40: the preview starts at 201, the
    // window is 520 wide, "Cancel" starts at 100, "Print" at 100 + 98 + 82 = 280 and the close
    // cross at 486.
    const int width = 480 + grown + std::max(0, cancelWidth - 98);
    setFixedSize(width, height());
    bnCancel->setGeometry(80 + grown / 2, bnCancel->y(), cancelWidth, bnCancel->height());
    bnPrint->setGeometry(bnCancel->x() + cancelWidth + 82, bnPrint->y(), printWidth, bnPrint->height());
    PrintCloseBtn->move(width - 34, PrintCloseBtn->y());
    // A caption that a language switch shrank while the column was narrower gets its
    // size back.
    FitTranslatedTexts(this);
}

// The printer list is read anew each time, while the scaling list is filled once, so the user's
// scaling choice outlasts closing and reopening the window.
void PrintWindow::InitPrintUI() {
    FillPrinterList();
    if (cbScaleMode->count() == 0) {
        const QSignalBlocker block(cbScaleMode);
        for (const char* item : {"Best Fit", "Stretch to Fill", "Original Size"})
            cbScaleMode->addItem(Translate(QString::fromLatin1(item)));
        cbScaleMode->setCurrentIndex(0);
        // With the signals blocked the handler of the list does not run, so the box is disabled
        // here to match "Best Fit".
        nbImageDPI->setEnabled(false);
    }
    pbPreview->update();
}

// Rebuilds the list and selects the active printer again by its key, since its index may have
// changed. The signals stay blocked because clear and addItem change the index on their way, which
// would make other printers active. The caller has to run UpdatePreview afterwards.
void PrintWindow::FillPrinterList() {
    const QSignalBlocker block(cbPrinters);
    cbPrinters->clear();
    const QStringList names = InstalledPrinters ? InstalledPrinters() : QStringList();
    for (const QString& name : names) cbPrinters->addItem(name, kPrinterKeyPrefix + name);
    cbPrinters->addItem(Translate(PdfEntryTitle()), kPdfKey);
    if (!FPrinter) MakeActive(0);
    int selected = cbPrinters->findData(FPrinterKey);
    // The active printer is no longer installed. Entry 0 always exists, as the PDF entry is added
    // even when there are no printers.
    if (selected < 0) {
        selected = 0;
        MakeActive(0);
    }
    cbPrinters->setCurrentIndex(selected);
}

// Creates the QPrinter for a list entry and replaces the active one. An index outside the list,
// such as -1 for no selection, leaves the active printer as it is.
void PrintWindow::MakeActive(int index) {
    if (index < 0 || index >= cbPrinters->count()) return;
    const QString key = cbPrinters->itemData(index).toString();
    // Choosing the same entry again keeps the QPrinter, and with it the paper chosen in the page
    // setup; a new object would start from its defaults.
    if (FPrinter && key == FPrinterKey) return;
    std::unique_ptr<QPrinter> printer;
    if (key == kPdfKey) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(key.mid(kPrinterKeyPrefix.size())),
                                             QPrinter::HighResolution);
    }
    // Drawing covers the whole sheet: the margins are the window's own.
    printer->setFullPage(true);
    FPrinter = std::move(printer);
    FPrinterKey = key;
}

// The order matters: a newly created printer does not know the orientation yet, and ReadPrinter
// measures the page as it is turned at that moment. The page in pixels is not needed here; the
// call is made for FPageMm and FProblem, which PaintPreview uses.
void PrintWindow::UpdatePreview() {
    MakeActive(cbPrinters->currentIndex());
    if (FPrinter)
        FPrinter->setPageOrientation(FOrientationLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    int dpiX = 0, dpiY = 0;
    QSizeF page;
    ReadPrinter(dpiX, dpiY, page);
    pbPreview->update();
}

// Clears its results first, so with a problem the caller gets an empty page and not the size of
// the previous printer. On success FProblem is empty and both resolutions can be divided by.
void PrintWindow::ReadPrinter(int& dpiX, int& dpiY, QSizeF& pagePixels) {
    dpiX = dpiY = 0;
    pagePixels = {};
    FPageMm = {};
    if (FPrinter) {
        FPrinter->setResolution(kAskedDpi);
        dpiX = FPrinter->logicalDpiX();
        dpiY = FPrinter->logicalDpiY();
    }
    FProblem = PrintProblem(FPrinter ? cbPrinters->count() : 0, dpiX, dpiY);
    if (!FProblem.isEmpty()) return;
    const QPageLayout layout = FPrinter->pageLayout();
    // Each side is taken at the resolution of its own axis, as the two may differ. In millimetres,
    // a width of 2400 pixels at 300 dpi is 8 inches, or 203.2 mm.
    pagePixels = QSizeF(layout.fullRectPixels(dpiX).width(), layout.fullRectPixels(dpiY).height());
    FPageMm = QSizeF(pagePixels.width() / dpiX * kMmPerInch, pagePixels.height() / dpiY * kMmPerInch);
}

// Changes only the field and the check box; the printer follows at the next UpdatePreview.
void PrintWindow::SetOrientationLandscape(bool landscape) {
    FOrientationLandscape = landscape;
    const QSignalBlocker block(swOrientation);
    swOrientation->setChecked(landscape);
}

// Draws from FProblem and FPageMm as the last ReadPrinter left them and does not touch the
// printer, so a repaint stays cheap and reports nothing.
void PrintWindow::PaintPreview(QPainter& p) {
    const QSizeF size = pbPreview->size();
    const SharedPicture picture = Picture ? Picture() : nullptr;
    if (size.width() < 1 || size.height() < 1 || !picture) return;
    if (FIsDraggingPrintWindow) p.setOpacity(kDragOpacity);
    p.fillRect(pbPreview->rect(), QColor::fromRgba(0x01314158));
    if (!FProblem.isEmpty()) {
        p.setPen(pbPreview->property("textColor").value<QColor>());
        p.drawText(pbPreview->rect(), Qt::AlignCenter | Qt::TextWordWrap, Translate(FProblem));
        return;
    }
    const PrintPreviewLayout l =
        LayOutPrintPreview(ScaleMode(), size, FPageMm, MarginMm(), picture->size(), ImageDpi());
    if (l.paper.isEmpty()) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(l.paper, Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(l.paper);
    if (l.picture.isEmpty()) return;
    QPainterPath clip;
    clip.addRect(l.area);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A smaller copy with cubic sampling, kept while picture and size stay; a picture
    // shown larger than its pixels is drawn as it is.
    const qreal dpr = pbPreview->devicePixelRatioF();
    // Counted in device pixels, so the copy is sharp on scaled displays: 200.4 units at a ratio of
    // 1.5 are 300.6, rounded to 301. At least 1 keeps a very thin picture from getting a size of
    // 0.
    const int tw = std::max(1, int(std::lround(l.picture.width() * dpr)));
    const int th = std::max(1, int(std::lround(l.picture.height() * dpr)));
    // Compared as 64-bit products, since the pixel count of a large picture can exceed an int.
    if (qint64(tw) * th >= qint64(picture->width()) * picture->height()) {
        p.drawImage(l.picture, *picture);
        return;
    }
    // The picture is compared by pointer, not by content, so changed pixels are noticed only when
    // they arrive as a new picture.
    if (FScaledFrom != picture || FScaled.size() != QSize(tw, th)) {
        FScaled = ResizeImage(*picture, tw, th, ResampleFilter::Mitchell);
        FScaledFrom = picture;
    }
    p.drawImage(l.picture, FScaled);
}

// Checks everything that can stop the job before hiding the window: without a picture, with a
// printer problem or with no file name, it returns and the window stays open.
void PrintWindow::bnPrintClick() {
    const SharedPicture picture = Picture ? Picture() : nullptr;
    if (!picture) return;
    int dpiX = 0, dpiY = 0;
    QSizeF page;
    // Reads the printer again instead of relying on the last preview, since the layout needs the
    // page in the printer's pixels and the preview keeps only millimetres.
    ReadPrinter(dpiX, dpiY, page);
    if (!FProblem.isEmpty()) {
        pbPreview->update();
        if (ReportError) ReportError(Translate(FProblem));
        return;
    }
    const bool toPdf = FPrinterKey == kPdfKey;
    if (toPdf) {
        const QString name = AskPdfFileName ? AskPdfFileName() : QString();
        if (name.isEmpty()) return;
        FPrinter->setOutputFileName(name);
    }
    hide();
    const PrintPageLayout l =
        LayOutPrintPage(ScaleMode(), page, dpiX, dpiY, MarginMm(), picture->size(), ImageDpi());
    QPainter painter;
    // A failed begin and a failed end are reported alike. If the layout leaves no room for the
    // picture, nothing is drawn but the job still runs to its end.
    bool printed = painter.begin(FPrinter.get());
    if (printed) {
        if (!l.picture.isEmpty()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The picture may be larger than the area inside the margins; the clip keeps the
            // margins white, as in the preview.
            painter.setClipRect(l.area);
            painter.drawImage(l.picture, *picture);
        }
        printed = painter.end();
    }
    if (toPdf) FPrinter->setOutputFileName(QString());
    if (!printed && ReportError) ReportError(Translate(QStringLiteral("Printing failed")));
}

void PrintWindow::bnCancelClick() { hide(); }

void PrintWindow::PrinterSetupClick() {
    if (!FPrinter || !RunPageSetup || !RunPageSetup(*FPrinter)) return;
    FillPrinterList();
    // The dialog may have turned the page. The field has to take that over before UpdatePreview,
    // which would otherwise write the old orientation back to the printer.
    if (FPrinter) SetOrientationLandscape(FPrinter->pageLayout().orientation() == QPageLayout::Landscape);
    UpdatePreview();
}

void PrintWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = property("fillColor").value<QColor>();
    // Multiplies the fill's own alpha, so a fill that is already translucent stays in proportion.
    // The preview applies the same factor through the painter's opacity.
    if (FIsDraggingPrintWindow) fill.setAlphaF(fill.alphaF() * kDragOpacity);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 15, 15);
}

// The window is moved by dragging its body, 75 % opaque meanwhile.
void PrintWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FIsDraggingPrintWindow = true;
    // Global coordinates, because the window moves under the pointer and local ones would shift
    // along with it.
    FPrintWindowLastPos = event->globalPosition();
    raise();
    update();
    // The preview is a widget of its own and fades its own content, so it is repainted at the
    // start and the end of a drag.
    pbPreview->update();
}

void PrintWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!FIsDraggingPrintWindow) return;
    const QPointF d = event->globalPosition() - FPrintWindowLastPos;
    FPrintWindowLastPos = event->globalPosition();
    move(pos() + d.toPoint());
}

void PrintWindow::mouseReleaseEvent(QMouseEvent*) {
    if (!FIsDraggingPrintWindow) return;
    FIsDraggingPrintWindow = false;
    update();
    pbPreview->update();
}

// The printer list widens while the pointer is over it, so long names can be read.
bool PrintWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbPrinters) {
        if (event->type() == QEvent::Enter) {
            // Adds the same 70 units to the column at whatever width: 130 becomes 200, 170 becomes
            // 240. FColumnWidth is never below 130, so the result is at least 200.
            cbPrinters->resize(std::max(kPrinterListHoverWidth, FColumnWidth + kPrinterListHoverWidth - kColumnWidth),
                               cbPrinters->height());
            cbPrinters->raise();
        } else if (event->type() == QEvent::Leave) {
            cbPrinters->resize(FColumnWidth, cbPrinters->height());
        }
    }
    // The event goes on to the combo box, whose own hover look depends on it.
    return QWidget::eventFilter(watched, event);
}

// Hiding keeps the printer and all settings for the next opening. When opening, the widths are
// fitted first and the lists filled next; UpdatePreview comes last because filling blocks the
// signals that would otherwise call it.
void PrintWindow::Toggle() {
    if (isVisible()) {
        bnCancelClick();
        return;
    }
    show();
    raise();
    FitEveryLanguage();
    InitPrintUI();
    UpdatePreview();
}

} // namespace tq
