// Colour profiles in the real main window: a wide-gamut photograph opens as its sRGB
// colours, and saving it as JPEG keeps them.
#include "main_window_test_support.h"

#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_saving.h"
#include "core/settings.h"
#include "wide_gamut_pictures.h"

#include <QComboBox>
#include <QDialog>
#include <QImageReader>
#include <QImageWriter>

namespace tq {
namespace {

using namespace widegamut;

class PictureColoursTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The format chooser answers JPEG, the save dialog `answerPath`.
        form->UserPrompts().runModal = [](QDialog& dialog) {
            // Index 0 is taken to be JPEG, and the text check below reports it if the order of the
            // formats changes. A missing box rejects the dialog, so the save ends instead of using
            // a null pointer.
            auto* combo = dialog.findChild<QComboBox*>("FormatCombo");
            EXPECT_NE(combo, nullptr);
            if (!combo) return int(QDialog::Rejected);
            combo->setCurrentIndex(0);
            EXPECT_EQ(combo->currentText(), "JPEG image (*.jpg)");
            return int(QDialog::Accepted);
        };
        // The path is read when the save asks for it, so a test can set answerPath long after
        // SetUp.
        form->UserPrompts().saveFileDialog = [this](const QString&, const QString&, const QString&) {
            return answerPath;
        };
    }
    QString Path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    QString answerPath;
};

TEST_F(PictureColoursTest, AnAdobeRgbPhotographOpensAndSavesAsItsSrgbColours) {
    ShowSettled();
    QImageWriter writer(Path("adobe.jpg"), "jpg");
    writer.setQuality(95);
    ASSERT_TRUE(writer.write(WidePicture(QColorSpace::AdobeRgb)));
    // Proves that the file on disk really carries the Adobe RGB profile. Without it the opening
    // would have nothing to convert and the checks below would lose their meaning.
    ASSERT_EQ(QImageReader(Path("adobe.jpg")).read().colorSpace(), QColorSpace(QColorSpace::AdobeRgb));

    ASSERT_TRUE(OpenAndWait(Path("adobe.jpg")));
    ASSERT_TRUE(form->Pictures().source);
    ExpectSrgbTruth(*form->Pictures().source, QColorSpace::AdobeRgb, 3, "the opened picture");

    answerPath = Path("saved.jpg");
    form->Saving().Save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    const QImage saved = QImageReader(answerPath).read();
    // The pixels are sRGB by now, so the profile must say so too; the old one would make a reader
    // convert them a second time.
    EXPECT_EQ(saved.colorSpace(), QColorSpace(QColorSpace::SRgb)) << "the saved file says what its pixels are";
    ExpectSrgbTruth(saved, QColorSpace::AdobeRgb, 4, "the saved file");

    // The round trip through the application's own opening shows that the saved colours are not
    // converted again.
    ASSERT_TRUE(OpenAndWait(answerPath));
    ExpectSrgbTruth(*form->Pictures().source, QColorSpace::AdobeRgb, 4, "the saved file opened again");
}

} // namespace
} // namespace tq
