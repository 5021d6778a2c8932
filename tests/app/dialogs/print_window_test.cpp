// The print window on the real main window: opening and closing it, its controls,
// the page setup, and a print into a PDF file.
#include "main_window_test_support.h"

#include "app/dialogs/print_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QAbstractButton>

namespace tq {
namespace {

// Each channel follows its own formula, so the picture is not flat: pixel (10, 20) gets red 70,
// green 100 and blue 200. qRgb sets full alpha, so the premultiplied format needs no scaling of
// the channels.
QImage Pattern(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x * y) % 256));
    return img;
}

// The defaults stand when the file cannot be opened, so a missing PDF shows up as 0 pages and 0
// pictures in the expectations.
struct PdfFacts {
    int pages = 0;
    int images = 0;
    bool landscape = false;
    qint64 size = 0;
};

// Pages, embedded pictures and the first sheet's proportions, read from the PDF's
// object dictionaries (written uncompressed).
PdfFacts ReadPdf(const QString& path) {
    QFile f(path);
    PdfFacts facts;
    if (!f.open(QIODevice::ReadOnly)) return facts;
    // Latin-1 turns every byte into one character, so binary streams cannot break the search and
    // the text length equals the file size in bytes.
    const QString text = QString::fromLatin1(f.readAll());
    facts.size = text.size();
    // The lookahead refuses a letter after "Page"; without it the "/Type /Pages" node of the page
    // tree would be counted as a page too.
    facts.pages = int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"))));
    facts.images = int(text.count(QRegularExpression(QStringLiteral("/Subtype\\s*/Image"))));
    const QRegularExpressionMatch box = QRegularExpression(QStringLiteral(
        "/MediaBox\\s*\\[\\s*([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s*\\]")).match(text);
    // The box holds two opposite corners, so width is the third number minus the first and height
    // the fourth minus the second. [0 0 842 595] gives 842 > 595, landscape. With no box found the
    // flag stays false.
    if (box.hasMatch())
        facts.landscape = box.captured(3).toDouble() - box.captured(1).toDouble() >
                          box.captured(4).toDouble() - box.captured(2).toDouble();
    return facts;
}

// Puts the window's printer list and file question under the test's control, so no installed
// printer and no file dialog is involved.
class PrintWindowTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowSettled();
        win = &form->Printing();
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(outDir.isValid());
        // Both hooks read the members when they are called, so a test may change printers or
        // pdfName at any time after SetUp.
        win->InstalledPrinters = [this] { return printers; };
        win->AskPdfFileName = [this] {
            ++fileQuestions;
            return pdfName;
        };
    }
    // Sets result and source to one shared picture directly, so no file has to be opened and no
    // loading awaited.
    void ShowPicture(int w, int h) {
        const SharedPicture picture = MakeImage(Pattern(w, h));
        form->Pictures().result = form->Pictures().source = picture;
    }
    // Relies on the PDF entry being the last one. The list is filled when the window opens, so
    // call this after Print.
    void ChoosePdf() { win->cbPrinters->setCurrentIndex(win->cbPrinters->count() - 1); }
    QStringList Entries() const {
        QStringList items;
        for (int i = 0; i < win->cbPrinters->count(); ++i) items << win->cbPrinters->itemText(i);
        return items;
    }

    PrintWindow* win = nullptr;
    // Empty unless a test fills it; the list then holds the PDF entry alone.
    QStringList printers;
    QTemporaryDir outDir;
    QString pdfName;
    int fileQuestions = 0;
};

TEST_F(PrintWindowTest, ButtonMenuAndKeyOpenAndClose) {
    // Nothing to print: the window stays hidden.
    form->Commands().Print();
    EXPECT_FALSE(win->isVisible());
    ShowPicture(60, 40);
    form->Commands().Print();
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->pos(), QPoint(290, 130));
    // As designed, widened where a text of some language needs more room.
    EXPECT_EQ(win->height(), 400);
    EXPECT_GE(win->width(), 480);
    // A second press closes it; the menu item and Ctrl+P lead to the same place.
    form->Commands().Print();
    EXPECT_FALSE(win->isVisible());
    form->Commands().RunMenuItem(QStringLiteral("PrintMI"));
    EXPECT_TRUE(win->isVisible());
    win->PrintCloseBtn->click();
    EXPECT_FALSE(win->isVisible());
    form->Commands().KeyDown(Qt::Key_P, QString(), Qt::ControlModifier);
    EXPECT_TRUE(win->isVisible());
    win->bnCancel->click();
    EXPECT_FALSE(win->isVisible());
    // Covers the first Print as well: having no picture raises no message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PrintWindowTest, DraggedByItsBodyAndThePrinterListWidensUnderThePointer) {
    ShowPicture(60, 40);
    form->Commands().Print();
    const QPoint start = win->pos();
    // The local point stays the same in every event; only the global position changes, and the
    // expected movement is worked out from that.
    const QPointF body(220, 370);  // between Cancel and Print
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, body, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(win, &e);
    };
    send(QEvent::MouseButtonPress, QPointF(500, 500), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(530, 490), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(540, 520), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(540, 520), Qt::NoButton);
    // From press to last move the pointer goes from (500, 500) to (540, 520), hence 40 and 20.
    // Adding up both offsets from the press point would give 70 and 10 instead.
    EXPECT_EQ(win->pos(), start + QPoint(40, 20));
    // Moves after the release leave it where it is.
    send(QEvent::MouseMove, QPointF(600, 600), Qt::NoButton);
    EXPECT_EQ(win->pos(), start + QPoint(40, 20));

    // 70 wider than the column (130 as designed, more where a language needs it).
    const int column = win->cbScaleMode->width();
    EXPECT_GE(column, 130);
    EXPECT_EQ(win->cbPrinters->width(), column);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // sendEvent returns after the event has been handled, so the new width can be read on the next
    // line.
    QCoreApplication::sendEvent(win->cbPrinters, &enter);
    EXPECT_EQ(win->cbPrinters->width(), column + 70);
    QCoreApplication::sendEvent(win->cbPrinters, &leave);
    EXPECT_EQ(win->cbPrinters->width(), column);
}

TEST_F(PrintWindowTest, PrinterListEndsWithPdfAndKeepsTheChoice) {
    ShowPicture(60, 40);
    printers = {QStringLiteral("Office"), QStringLiteral("Studio")};
    form->Commands().Print();
    EXPECT_EQ(Entries(), (QStringList{"Office", "Studio", "PDF file"}));
    EXPECT_EQ(win->cbPrinters->currentIndex(), 0);
    ChoosePdf();
    form->Commands().Print();
    // Rebuilt at every opening; the active printer stays chosen.
    printers = {QStringLiteral("Studio")};
    form->Commands().Print();
    EXPECT_EQ(Entries(), (QStringList{"Studio", "PDF file"}));
    // "PDF file" has moved from index 2 to index 1, so the choice follows the entry and not its
    // position.
    EXPECT_EQ(win->cbPrinters->currentIndex(), 1);
    // Scaling items are there, "Best Fit" first.
    ASSERT_EQ(win->cbScaleMode->count(), 3);
    EXPECT_EQ(win->cbScaleMode->itemText(2), QStringLiteral("Original Size"));
    EXPECT_EQ(win->ScaleMode(), PrintScaleMode::BestFit);
}

TEST_F(PrintWindowTest, ImageDpiOnlyForOriginalSizeAndKept) {
    ShowPicture(60, 40);
    form->Commands().Print();
    EXPECT_FALSE(win->nbImageDPI->isEnabled());
    // Index 2 is "Original Size", the one scaling item for which this test expects the DPI field
    // to be enabled.
    win->cbScaleMode->setCurrentIndex(2);
    EXPECT_TRUE(win->nbImageDPI->isEnabled());
    win->nbImageDPI->setValue(150);
    win->cbScaleMode->setCurrentIndex(1);
    EXPECT_FALSE(win->nbImageDPI->isEnabled());
    EXPECT_EQ(win->nbImageDPI->value(), 150);
    // Kept for the next opening too.
    form->Commands().Print();
    // Print toggles the window: the first call closed it, this one opens it again.
    form->Commands().Print();
    EXPECT_EQ(win->cbScaleMode->currentIndex(), 1);
    EXPECT_EQ(win->nbImageDPI->value(), 150);
}

TEST_F(PrintWindowTest, OrientationSwitchAndPageSetup) {
    ShowPicture(60, 40);
    form->Commands().Print();
    ChoosePdf();
    ASSERT_TRUE(win->Problem().isEmpty()) << win->Problem().toStdString();
    EXPECT_LT(win->PageMm().width(), win->PageMm().height());
    win->swOrientation->click();
    EXPECT_TRUE(win->OrientationLandscape());
    EXPECT_GT(win->PageMm().width(), win->PageMm().height());
    // Back to portrait, so that the setup checks below start with the switch off.
    win->swOrientation->click();
    EXPECT_FALSE(win->OrientationLandscape());

    // A cancelled setup changes nothing.
    win->RunPageSetup = [](QPrinter&) { return false; };
    win->printerSetupButton->click();
    EXPECT_FALSE(win->swOrientation->isChecked());
    // Landscape chosen in the setup dialog turns the switch on.
    win->RunPageSetup = [](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    win->printerSetupButton->click();
    EXPECT_TRUE(win->swOrientation->isChecked());
    EXPECT_TRUE(win->OrientationLandscape());
    EXPECT_GT(win->PageMm().width(), win->PageMm().height());
}

TEST_F(PrintWindowTest, PrintsOnePageIntoAPdfFile) {
    ShowPicture(300, 200);
    struct Case {
        const char* name;
        bool landscape;
        // Index into cbScaleMode: 0 is "Best Fit", 2 is "Original Size".
        int mode;
    } cases[] = {{"portrait.pdf", false, 0}, {"landscape.pdf", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfName = outDir.filePath(QString::fromLatin1(c.name));
        // Opens the window in each round because the print at the end of the round before has
        // closed it; left open, it would be closed here.
        form->Commands().Print();
        ASSERT_TRUE(win->isVisible());
        ChoosePdf();
        // A click flips the switch instead of setting it, so it is clicked only when the
        // orientation differs from the wanted one.
        if (win->OrientationLandscape() != c.landscape) win->swOrientation->click();
        win->cbScaleMode->setCurrentIndex(c.mode);
        const int asked = fileQuestions;
        win->bnPrint->click();
        // Counted against the value before the click, since the counter runs on through both
        // rounds.
        EXPECT_EQ(fileQuestions, asked + 1);
        EXPECT_FALSE(win->isVisible());
        ASSERT_TRUE(QFile::exists(pdfName));
        const PdfFacts pdf = ReadPdf(pdfName);
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_EQ(pdf.images, 1);
        EXPECT_EQ(pdf.landscape, c.landscape);
        EXPECT_GT(pdf.size, 2000);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PrintWindowTest, NoFileNameNoPrintAndAFailedFileIsReported) {
    ShowPicture(30, 20);
    form->Commands().Print();
    ChoosePdf();
    // The file question given up: nothing is written and the window stays.
    pdfName.clear();
    win->bnPrint->click();
    EXPECT_TRUE(win->isVisible());
    EXPECT_TRUE(messages.isEmpty());
    // A file that cannot be written is reported once.
    pdfName = outDir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    // The folders in this path do not exist, so the file cannot be created.
    win->bnPrint->click();
    EXPECT_FALSE(QFile::exists(pdfName));
    // Comparing the whole list also catches a second message for the same failure.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Printing failed")});
}

} // namespace
} // namespace tq
