// The main bar's icon buttons on the real main window: each says what it does when the
// pointer rests on it, in the language shown.
#include "main_window_test_support.h"

#include "workspace/image_history.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

namespace tq {
namespace {

// These tests press and hover the bar's own widgets on a shown window and compare the text that
// results with one worked out separately. Hints are checked against the translation table after
// each language switch, and the history readout against the byte count the history itself reports.
class MainBarTest : public testing::MainWindowTest {};

TEST_F(MainBarTest, EveryIconButtonHasItsHintInTheLanguageShown) {
    ShowSettled();
    MainBar& bar = form->Bar();
    // The split view's hint follows its state; the others are fixed.
    const std::pair<QToolButton*, const char*> hints[] = {
        {bar.menuButton, "Menu"},
        {bar.openButton, "Open image"},
        {bar.saveButton, "Save image"},
        {bar.copyButton, "Copy to clipboard"},
        {bar.pasteButton, "Paste from clipboard"},
        {bar.undoButton, "Undo"},
        {bar.redoButton, "Redo"},
        {bar.printButton, "Print"},
        {bar.clearCanvasButton, "Clear the canvas"},
        {bar.splitViewButton, "Split view on"},
        {bar.helpButton, "Help"},
        {bar.coffeeButton, "A cup of coffee?"},
        {bar.zoomOutButton, "Zoom out"},
        {bar.zoomFullButton, "100% zoom"},
        {bar.zoomInButton, "Zoom in"},
    };
    // One window goes through all three languages, so the later passes prove that a switch renews
    // the hints of buttons that already exist.
    for (const char* code : {"en", "de", "ja"}) {
        SCOPED_TRACE(code);
        form->Language().Switch(QString::fromLatin1(code));
        for (const auto& [button, english] : hints) {
            SCOPED_TRACE(button->objectName().toStdString());
            const QString expected = Translate(QString::fromLatin1(english));
            EXPECT_EQ(button->toolTip(), expected);
            // Without this, a translation that came back empty would match an empty hint and pass.
            EXPECT_FALSE(button->toolTip().isEmpty());
            // Sending the help event directly skips the hover delay; sendEvent returns after
            // handling, so the tip can be checked at once.
            QHelpEvent help(QEvent::ToolTip, QPoint(8, 8), button->mapToGlobal(QPoint(8, 8)));
            QCoreApplication::sendEvent(button, &help);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), expected);
            QToolTip::hideText();
        }
    }
}

// The hidden developer button shows what the undo history holds, in megabytes.
TEST_F(MainBarTest, TheHiddenMemoryButtonShowsTheHistorysSize) {
    ShowSettled();
    MainBar& bar = form->Bar();
    ASSERT_NE(bar.memoryUsageButton, nullptr);
    EXPECT_EQ(bar.memoryUsageButton->text(), QStringLiteral("Memory usage"));
    EXPECT_FALSE(bar.memoryUsageButton->isVisible());
    // click() works on a hidden button as long as it is enabled.
    bar.memoryUsageButton->click();
    EXPECT_EQ(bar.toastLabel->text(), QStringLiteral("History uses 0.00 MB"));
    ASSERT_TRUE(OpenFilledPicture(800, 600, Qt::red));
    // The history fills some time after the picture opens, so the size is read only once it is
    // above zero.
    ASSERT_TRUE(ServeUntil([&] { return form->Pictures().history->MemoryUsedBytes() > 0; }));
    // Read before the click to build the expected text: 1572864 bytes would give "1.50".
    const int64_t bytes = form->Pictures().history->MemoryUsedBytes();
    bar.memoryUsageButton->click();
    EXPECT_EQ(bar.toastLabel->text(),
              QStringLiteral("History uses %1 MB").arg(QString::number(bytes / 1048576.0, 'f', 2)));
}

} // namespace
} // namespace tq
