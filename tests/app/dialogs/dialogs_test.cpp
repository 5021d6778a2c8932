// The main window's code-built dialogs (advanced settings, canvas colour), the update
// check's box and notice, the donation box, the coffee-cup steam and help, on the
// real main window.
#include "main_window_test_support.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/update_box.h"

#include "app/dialogs/advanced_settings_dialog.h"
#include "app/effects/contour_color_window.h"
#include "app/dialogs/canvas_colour_dialog.h"
#include "app/shell/hsb_color_panel.h"
#include "app/shell/screen_pipette.h"
#include "core/settings.h"
#include "engine/effect_context.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace tq {
namespace {

// Drives the dialogs of a real main window with no person at the keyboard. The window's modal
// runner and address opener are swapped for callbacks, so a test plays the user inside the
// callback, inspects the dialog's widgets and returns the result code that ends it. What came of
// it is then read from the `Adv` globals, the settings file, the window's own state and the
// `opened` list. SetUp runs the base set-up first, because the callbacks are hung on the `form` it
// provides.
class ShellDialogsTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Fixed to false so that field widths and the presence of a pipette do not depend on the
        // machine running the tests. A test that wants a pipette turns the sampler on before it
        // opens its dialog.
        SetColorSamplerAvailableForTesting(false);
        // Records the address instead of starting a browser, and reports `browser` as the outcome,
        // so a test can act out a failed start by setting that flag to false.
        form->UserPrompts().openUrl = [this](const QUrl& url) {
            opened << url;
            return browser;
        };
    }
    void TearDown() override {
        // An empty optional rather than true, so that neither answer stays forced on the tests
        // that follow.
        SetColorSamplerAvailableForTesting(std::nullopt);
        MainWindowTest::TearDown();
    }
    // Opens the advanced settings dialog; `act` looks at it and answers.
    void WithAdvancedSettings(const std::function<int(AdvancedSettingsDialog&)>& act) {
        // Shows that the runner was reached. Without it, a command that opened no dialog would
        // skip every check inside `act` and still pass.
        bool ran = false;
        form->UserPrompts().runModal = [&](QDialog& d) {
            ran = true;
            // Another kind of dialog gives null here, which fails the test and cancels instead of
            // being dereferenced. It is an EXPECT because a fatal ASSERT returns without a value,
            // which a lambda returning int cannot do.
            auto* f = dynamic_cast<AdvancedSettingsDialog*>(&d);
            EXPECT_NE(f, nullptr);
            return f ? act(*f) : int(DialogCard::kCancel);
        };
        form->Commands().AdvancedSettings();
        EXPECT_TRUE(ran);
    }
    // Runs the window's own canvas colour question and passes on its answer. `colour` is filled in
    // by the call, and after a cancel it holds the colour in force, as the cancel test below
    // checks.
    bool AskCanvas(uint32_t& colour, const std::function<int(CanvasColourDialog&)>& act) {
        form->UserPrompts().runModal = [&](QDialog& d) {
            auto* f = dynamic_cast<CanvasColourDialog*>(&d);
            EXPECT_NE(f, nullptr);
            return f ? act(*f) : int(DialogCard::kCancel);
        };
        return form->QuickCommands().askCanvasColour(colour);
    }
    // A file that cannot be opened gives the same empty array as an empty file, so two equal
    // results do not by themselves prove that the file exists.
    static QByteArray FileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Sends a press and a release straight to the widget's centre. `sendEvent` returns only after
    // the handlers have run, so the effect can be checked on the next line without an event loop.
    static void Click(QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The state of held buttons is empty on a release, since the left button is already up by
        // then.
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    QList<QUrl> opened;
    bool browser = true;  // whether a browser starts for an opened address
};

// ---------------------------------------------------------------------------------
// Advanced settings

TEST_F(ShellDialogsTest, AdvancedSettingsRowsFollowTheLayoutRules) {
    // Both rounds use the same table of rows, because a pipette may change only the colour row.
    for (bool pipette : {false, true}) {
        SetColorSamplerAvailableForTesting(pipette);
        WithAdvancedSettings([&](AdvancedSettingsDialog& f) {
            // The width can grow beyond 168, so everything on the right is derived from it. With a
            // field width of 168 the card is 540 wide, and the fields and the OK button all end at
            // 516, 24 short of its edge.
            const int fw = int(f.FFieldW), dw = int(f.FDlgW);
            EXPECT_GE(f.FFieldW, 168);
            EXPECT_EQ(f.FDlgW, f.FFieldW + 372);
            // Rows 34 apart from 86; each section adds 12 (after the first) and 28.
            struct Row {
                QWidget* w;
                QRect r;
            };
            // A check box is 22 high in a 28-high row, so it sits 3 lower. The second section's
            // first row starts at 188 + 34 + 12 + 28 = 262, which puts the box at 265 and the next
            // field at 262 + 34 = 296.
            const Row rows[] = {
                {f.QualityEdit, {348, 86, fw, 28}},   {f.DpiEdit, {348, 120, fw, 28}},
                {f.SuffixEdit, {348, 154, fw, 28}},   {f.FormatCombo, {348, 188, fw, 28}},
                {f.AACheck, {24, 265, dw - 48, 22}},  {f.SizeCombo, {348, 296, fw, 28}},
                {f.WidthEdit, {348, 364, fw, 28}},    {f.UpdateCheck, {24, 441, dw - 48, 22}},
                {f.SeedEdit, {348, 472, fw, 28}},     {f.CoresCombo, {348, 506, fw, 28}},
                {f.CancelButton, {dw - 300, 554, 130, 34}}, {f.OkButton, {dw - 154, 554, 130, 34}},
            };
            for (const Row& row : rows) EXPECT_EQ(row.w->geometry(), row.r) << row.w->objectName().toStdString();
            // The colour row: edit, swatch and pipette; without a pipette the edit and
            // the swatch take its room.
            EXPECT_EQ(f.ColorEdit->geometry(), QRect(348, 330, pipette ? fw - 68 : fw - 34, 28));
            // Neighbours stand 6 apart. At a card width of 540 with a pipette, the edit ends at
            // 448, the swatch spans 454 to 482 and the pipette 488 to 516. Without one, the edit
            // ends at 482 and the swatch takes the pipette's place.
            EXPECT_EQ(f.Swatch->geometry(), QRect(pipette ? dw - 86 : dw - 52, 330, 28, 28));
            EXPECT_EQ(f.FPipette != nullptr, pipette);
            if (f.FPipette) {
                EXPECT_EQ(f.FPipette->geometry(), QRect(dw - 52, 330, 28, 28));
            }
            // The colour pop-up, hidden, under the swatch.
            EXPECT_TRUE(f.FPicker->isHidden());
            // The right edge is dw - 209 + 185 = dw - 24, in line with the fields, and the top is
            // 4 below the swatch, which ends at 358.
            EXPECT_EQ(f.FPicker->geometry(), QRect(dw - 209, 362, 185, 171));
            // Card 612 high in a window with a 12-pixel margin all round.
            EXPECT_EQ(f.FBack->geometry(), QRect(12, 12, dw, 612));
            EXPECT_EQ(f.size(), QSize(dw + 24, 636));
            // Captions end where their text ends; the hint icon follows its caption.
            for (QLabel* l : f.FBack->findChildren<QLabel*>(QStringLiteral("HintIcon"))) {
                // Each icon is tried against every caption, and one must end 4 to the left of it
                // with its top 6 higher.
                bool follows = false;
                for (QLabel* c : f.FBack->findChildren<QLabel*>())
                    if (c->objectName().startsWith(QLatin1String("Caption_")) && c->y() + 6 == l->y() &&
                        c->x() + c->width() + 4 == l->x())
                        follows = true;
                EXPECT_TRUE(follows);
            }
            // The loop above would pass with no icons at all, so their number is checked too.
            EXPECT_EQ(f.FBack->findChildren<QLabel*>(QStringLiteral("HintIcon")).size(), 2);
            return int(DialogCard::kCancel);
        });
    }
}

// The values are set straight in the globals before the dialog opens, to show that it fills its
// fields from them.
TEST_F(ShellDialogsTest, AdvancedSettingsShowTheCurrentValues) {
    AdvJpegQuality = 77;
    AdvBatchFormat = QStringLiteral(".png");
    // 300 is not among the listed sizes, so the dialog has to choose "Other" and show the number
    // in the extra field.
    AdvSvgOpenSize = 300;
    AdvContourColor = 0xFFFF0000u;
    SetFixedSeed(true, 42);
    WithAdvancedSettings([&](AdvancedSettingsDialog& f) {
        EXPECT_EQ(f.QualityEdit->text(), "77");
        EXPECT_EQ(f.FormatCombo->currentIndex(), 2);
        EXPECT_EQ(f.FormatCombo->itemText(0), "Same as source");
        EXPECT_EQ(f.SizeCombo->currentIndex(), 5);  // "Other"
        EXPECT_FALSE(f.SizeEdit->isHidden());
        EXPECT_EQ(f.SizeEdit->text(), "300");
        // The size field's 64 pixels and a gap of 6 come out of the combo's width, and the combo
        // takes them back once the field is hidden.
        EXPECT_EQ(f.SizeCombo->width(), int(f.FFieldW) - 64 - 6);
        f.SizeCombo->setCurrentIndex(1);  // 1024 px: the size field goes
        EXPECT_TRUE(f.SizeEdit->isHidden());
        EXPECT_EQ(f.SizeCombo->width(), int(f.FFieldW));
        EXPECT_EQ(f.ColorEdit->text(), "#FF0000");
        EXPECT_EQ(f.Swatch->FillColor(), QColor(255, 0, 0));
        f.ColorEdit->setText(QStringLiteral("#12"));  // not a colour: no fill
        EXPECT_EQ(f.Swatch->FillColor().alpha(), 0);
        EXPECT_EQ(f.SeedEdit->text(), "42");
        return int(DialogCard::kCancel);
    });
    // The seed is set through free functions and is not part of the fixture, so it is put back
    // here to keep 42 out of later tests.
    SetFixedSeed(false, 0);
}

TEST_F(ShellDialogsTest, AdvancedSettingsOkStoresAndAppliesAtOnce) {
    WithAdvancedSettings([&](AdvancedSettingsDialog& f) {
        f.QualityEdit->setText(QStringLiteral(" 0 "));   // clamped to 1
        f.DpiEdit->setText(QStringLiteral("600"));
        // The slash and the colon are dropped, as neither can stand in a file name on Windows,
        // while the braces of the placeholder stay: the result is "_ab{effect}".
        f.SuffixEdit->setText(QStringLiteral("_a/b:{effect}"));
        f.FormatCombo->setCurrentIndex(3);
        f.AACheck->setChecked(false);
        f.SizeCombo->setCurrentIndex(5);
        f.SizeEdit->setText(QString());               // "Other" without a size: 1024
        f.ColorEdit->setText(QStringLiteral("#00ff80"));
        // A decimal comma is accepted, yet the value is stored with a point, as "2.5".
        f.WidthEdit->setText(QStringLiteral("2,5"));
        f.UpdateCheck->setChecked(false);
        f.SeedEdit->setText(QStringLiteral("1234"));
        f.CoresCombo->setCurrentIndex(1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(AdvJpegQuality, 1);
    EXPECT_EQ(AdvDpi, 600);
    EXPECT_EQ(AdvSuffix, "_ab{effect}");
    EXPECT_EQ(AdvBatchFormat, ".webp");
    EXPECT_FALSE(AdvAntialiasing);
    EXPECT_EQ(AdvSvgOpenSize, 1024);
    // The six typed digits carry no alpha, so the stored number gets FF in front. The settings
    // text leaves the alpha out again and uses capitals.
    EXPECT_EQ(AdvContourColor, 0xFF00FF80u);
    EXPECT_FLOAT_EQ(AdvContourWidth, 2.5f);
    EXPECT_FALSE(AdvUpdateCheck);
    EXPECT_EQ(AdvCores, 1);
    EXPECT_TRUE(FixedSeedOn());
    EXPECT_EQ(FixedSeed(), 1234);
    // Applied at once: the window's SVG fields follow.
    EXPECT_FALSE(form->Options().svgAntiAlias);
    EXPECT_EQ(form->Options().svgPathColor, 0xFF00FF80u);
    // Written to the settings file.
    const struct {
        const char* key;
        const char* value;
    } stored[] = {{"jpegquality", "1"},      {"dpi", "600"},          {"suffix", "_ab{effect}"},
                  {"batchformat", ".webp"},  {"antialiasing", "0"},   {"svgopensize", "1024"},
                  {"contourcolor", "#00FF80"}, {"contourwidth", "2.5"}, {"updatecheck", "0"},
                  {"cores", "1"},            {"seed", "1234"}};
    for (const auto& s : stored) EXPECT_EQ(GetSetting(QString::fromLatin1(s.key)), s.value) << s.key;
    // The raw file is read as well, to show that the value reached the disk and not just what
    // GetSetting returns.
    const QByteArray file = FileBytes(SettingsFileName());
    EXPECT_TRUE(file.contains("contourcolor=#00FF80")) << file.constData();
    // Opening again shows what was stored.
    WithAdvancedSettings([&](AdvancedSettingsDialog& f) {
        EXPECT_EQ(f.QualityEdit->text(), "1");
        EXPECT_EQ(f.SuffixEdit->text(), "_ab{effect}");
        EXPECT_EQ(f.FormatCombo->currentIndex(), 3);
        EXPECT_FALSE(f.AACheck->isChecked());
        // The size was left empty under "Other" and became 1024, which is a listed size, so it
        // comes back as entry 1 and not as "Other".
        EXPECT_EQ(f.SizeCombo->currentIndex(), 1);
        EXPECT_EQ(f.ColorEdit->text(), "#00FF80");
        EXPECT_EQ(f.WidthEdit->text(), "2.5");
        EXPECT_EQ(f.SeedEdit->text(), "1234");
        EXPECT_EQ(f.CoresCombo->currentIndex(), 1);
        f.SeedEdit->setText(QString());  // empty: automatic
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(FixedSeedOn());
    // Automatic is stored as a word of its own, so it cannot be confused with a seed number.
    EXPECT_EQ(GetSetting(QStringLiteral("seed")), "auto");
    SetFixedSeed(false, 0);
}

TEST_F(ShellDialogsTest, AdvancedSettingsCancelWritesNothing) {
    // Writes one setting so that the file exists. The assertion below matters because two
    // unreadable files would compare as equal.
    SetSetting(QStringLiteral("jpegquality"), QStringLiteral("90"));
    const QByteArray before = FileBytes(SettingsFileName());
    ASSERT_FALSE(before.isEmpty());
    WithAdvancedSettings([&](AdvancedSettingsDialog& f) {
        f.QualityEdit->setText(QStringLiteral("50"));
        f.ColorEdit->setText(QStringLiteral("#123456"));
        f.SeedEdit->setText(QStringLiteral("9"));
        return int(DialogCard::kCancel);
    });
    EXPECT_EQ(FileBytes(SettingsFileName()), before);
    EXPECT_EQ(AdvJpegQuality, 90);
    EXPECT_EQ(AdvContourColor, 0u);
    EXPECT_FALSE(FixedSeedOn());
}

// Calls ShowAdvancedSettings directly, since its last argument is the preview request that has to
// be counted. Every case ends with OK, so the edits alone decide the count.
TEST_F(ShellDialogsTest, AdvancedSettingsAskForAPreviewOnlyWhenTheLookChanges) {
    struct Case {
        const char* what;
        std::function<void(AdvancedSettingsDialog&)> edit;
        bool preview;
    };
    // The order matters: each accepted case leaves its values in force for the next. "nothing"
    // comes last, when seed, colour and width are already changed, and so shows that the
    // comparison is with the values in force and not with the defaults.
    const Case cases[] = {
        {"quality only", [](AdvancedSettingsDialog& f) { f.QualityEdit->setText(QStringLiteral("55")); }, false},
        {"seed", [](AdvancedSettingsDialog& f) { f.SeedEdit->setText(QStringLiteral("7")); }, true},
        {"contour colour", [](AdvancedSettingsDialog& f) { f.ColorEdit->setText(QStringLiteral("#010203")); }, true},
        {"contour width", [](AdvancedSettingsDialog& f) { f.WidthEdit->setText(QStringLiteral("3")); }, true},
        {"nothing", [](AdvancedSettingsDialog&) {}, false},
    };
    for (const Case& c : cases) {
        int previews = 0;
        ShowAdvancedSettings(form.get(),
                             [&](QDialog& d) {
                                 // A cast to a reference throws on the wrong dialog type, so the
                                 // test fails there instead of going on with a null pointer.
                                 c.edit(dynamic_cast<AdvancedSettingsDialog&>(d));
                                 return int(QDialog::Accepted);
                             },
                             [&] { ++previews; });
        EXPECT_EQ(previews, c.preview ? 1 : 0) << c.what;
    }
    SetFixedSeed(false, 0);
}

TEST_F(ShellDialogsTest, AdvancedSettingsSwatchOpensThePanelWhichWritesTheField) {
    WithAdvancedSettings([&](AdvancedSettingsDialog& f) {
        f.ColorEdit->setText(QStringLiteral("#204060"));
        f.SwatchClick();
        EXPECT_FALSE(f.FPicker->isHidden());
        // The panel starts from the colour in the field, which gives the pick below its hue.
        EXPECT_EQ(f.FColorPanel->Color(), QColor(0x20, 0x40, 0x60));
        // A pick on the panel's top-right corner: full saturation and brightness.
        const QPointF at(f.FColorPanel->width() - 1, 0);
        // The press alone is sent, with no release: the field must follow as soon as the button
        // goes down.
        QMouseEvent press(QEvent::MouseButtonPress, at, f.FColorPanel->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(f.FColorPanel, &press);
        // The pick may change saturation and brightness but not the hue. #204060 has a hue of 210
        // degrees, so the corner gives roughly #0080FF. The expected value is worked out through
        // the same HSV conversion to keep rounding out of the comparison.
        const QColor picked = QColor(0x20, 0x40, 0x60).toHsv();
        const QColor expected = QColor::fromHsvF(picked.hsvHueF(), 1.0, 1.0);
        EXPECT_EQ(f.ColorEdit->text(), expected.name().toUpper());
        // Compared as rgba because `expected` was built as HSV, and QColor's own comparison treats
        // equal colours in different models as different.
        EXPECT_EQ(f.Swatch->FillColor().rgba(), expected.rgba());
        f.SwatchClick();
        EXPECT_TRUE(f.FPicker->isHidden());
        return int(DialogCard::kCancel);
    });
}

// ---------------------------------------------------------------------------------
// Canvas colour dialog

TEST_F(ShellDialogsTest, CanvasColourDialogHexFieldTakesOnlyWholeColours) {
    uint32_t colour = 0;
    const bool ok = AskCanvas(colour, [&](CanvasColourDialog& f) {
        EXPECT_EQ(f.Color, 0xFFFFFFFFu);  // the white default
        EXPECT_EQ(f.FHexEdit->text(), "#FFFFFF");
        // 112 is the 78 of the narrow field plus the gap of 6 and the pipette's 28.
        EXPECT_EQ(f.FHexEdit->width(), 112);  // no pipette here
        f.FHexEdit->setText(QStringLiteral("#12"));
        EXPECT_EQ(f.Color, 0xFFFFFFFFu);
        f.FHexEdit->setText(QStringLiteral("#123456"));
        EXPECT_EQ(f.Color, 0xFF123456u);
        // A whole colour moves the number, the preview and the panel together, while the
        // unfinished "#12" before it left the last good colour standing.
        EXPECT_EQ(f.FPreview->FillColor(), QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(f.FColorPanel->Color(), QColor(0x12, 0x34, 0x56));
        // The hash sign may be missing. The alpha is filled in as FF, so black becomes 0xFF000000
        // and stays distinct from plain 0.
        f.FHexEdit->setText(QStringLiteral("000000"));  // six zeros: opaque black
        EXPECT_EQ(f.Color, 0xFF000000u);
        Click(f.Cells[2]);  // the second preset
        EXPECT_EQ(f.Color, 0xFFF5EEDCu);
        EXPECT_EQ(f.FHexEdit->text(), "#F5EEDC");
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ok);
    // An accepted colour has to arrive in three places: the caller's variable, the global, and the
    // settings, where it is text without alpha.
    EXPECT_EQ(colour, 0xFFF5EEDCu);
    EXPECT_EQ(AdvCanvasColor, 0xFFF5EEDCu);
    EXPECT_EQ(GetSetting(QStringLiteral("canvascolor")), "#F5EEDC");
}

// While the hex field has the focus, a preset changes the colour, the preview and the panel but
// leaves the half-typed text alone. OK then returns the preset's black, not anything made from
// "#AB".
TEST_F(ShellDialogsTest, CanvasColourPresetDoesNotOverwriteWhatIsBeingTyped) {
    uint32_t colour = 0;
    AskCanvas(colour, [&](CanvasColourDialog& f) {
        // The dialog is really shown and activated here because `hasFocus` holds only in the
        // active window. The events are processed so that the activation can take effect before
        // the check.
        f.show();
        f.activateWindow();
        f.FHexEdit->setFocus();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.FHexEdit->hasFocus());
        f.FHexEdit->setText(QStringLiteral("#AB"));
        Click(f.Cells[8]);  // black
        EXPECT_EQ(f.FHexEdit->text(), "#AB");
        EXPECT_EQ(f.Color, 0xFF000000u);
        EXPECT_EQ(f.FPreview->FillColor(), QColor(Qt::black));
        EXPECT_EQ(f.FColorPanel->Color(), QColor(Qt::black));
        f.hide();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(colour, 0xFF000000u);
}

TEST_F(ShellDialogsTest, CanvasColourCancelKeepsThePreviousColour) {
    // Set directly in the global, so the settings file is not touched before its bytes are read
    // for the comparison.
    AdvCanvasColor = 0xFF808080u;
    const QByteArray before = FileBytes(SettingsFileName());
    uint32_t colour = 0;
    const bool ok = AskCanvas(colour, [&](CanvasColourDialog& f) {
        EXPECT_EQ(f.FHexEdit->text(), "#808080");
        // Picks another colour first, so that the cancel has a change to throw away.
        Click(f.Cells[1]);
        return int(DialogCard::kCancel);
    });
    EXPECT_FALSE(ok);
    // The answer is false, but the variable that went in as 0 still receives the colour in force.
    EXPECT_EQ(colour, 0xFF808080u);
    EXPECT_EQ(AdvCanvasColor, 0xFF808080u);
    EXPECT_EQ(FileBytes(SettingsFileName()), before);
}

TEST_F(ShellDialogsTest, CanvasColourDialogLayout) {
    uint32_t colour = 0;
    // Must come before the dialog is opened, because the callback already expects the pipette to
    // be there.
    SetColorSamplerAvailableForTesting(true);
    AskCanvas(colour, [&](CanvasColourDialog& f) {
        // The positions below are measured from the top of the picker card, so they do not depend
        // on how much room is taken above it.
        const int top = f.FBack->findChild<QWidget*>(QStringLiteral("PickerCard"))->y();
        // The preview takes the first cell, which shifts the presets by one: cell 2 shows
        // `kPresets[1]`.
        EXPECT_EQ(f.Cells[0], f.FPreview);
        // Three columns and three rows, 40 apart. Cell 5 is in column 2 and row 1, so it lies at x
        // = 313, y = top + 46.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(f.Cells[i]->geometry(), QRect(233 + 40 * (i % 3), top + 6 + 40 * (i / 3), 32, 32)) << i;
        for (int i = 1; i < 9; ++i) EXPECT_EQ(AlphaColor(f.Cells[i]->FillColor().rgba()), CanvasColourDialog::kPresets[i - 1]);
        EXPECT_EQ(f.FHexEdit->geometry(), QRect(233, top + 136, 78, 28));  // beside the pipette
        EXPECT_NE(f.FPipette, nullptr);
        if (f.FPipette) {
            // 233 + 78 + 6 = 317, and the pipette ends at 345, level with the right edge of the
            // third column of cells.
            EXPECT_EQ(f.FPipette->geometry(), QRect(317, top + 136, 28, 28));
        }
        EXPECT_EQ(f.FCancelBtn->geometry(), QRect(100, top + 195, 130, 34));
        EXPECT_EQ(f.FClearBtn->geometry(), QRect(246, top + 195, 130, 34));
        EXPECT_EQ(f.size(), QSize(424, top + 195 + 58 + 24));
        return int(DialogCard::kCancel);
    });
}

// The fixture's window is checked with the sampler off. The sampler is then turned on before a
// second main window is built, so that this window's contour colour window is made with sampling
// available.
TEST_F(ShellDialogsTest, ContourColourWindowHasAPipetteWhereThePlatformCanSample) {
    EXPECT_EQ(form->ParamPanel().contourWindow->findChild<PipetteButton*>(), nullptr);
    SetColorSamplerAvailableForTesting(true);
    MainWindow sampling;
    auto* pipette = sampling.ParamPanel().contourWindow->findChild<PipetteButton*>();
    ASSERT_NE(pipette, nullptr);
    EXPECT_EQ(pipette->geometry(), QRect(12, 8, 26, 26));
}

// ---------------------------------------------------------------------------------
// Update check

TEST_F(ShellDialogsTest, UpdateCheckShowsTheBoxForANewerVersion) {
    // Stands in for the download, so no network is needed. The first member says whether the fetch
    // failed, and the line break after the number must not reach the message.
    form->UpdateCheck().fetcher = [] { return VersionFetch{false, "4.71\n"}; };
    form->UpdateCheck().Check(false);
    // Two waits: the first lets the background fetch finish, the second serves events until its
    // result has brought up the box.
    ASSERT_TRUE(ServeUntilPoolIdle());
    // `isVisibleTo` asks whether the box would show along with its window, so it works even when
    // the main window itself has not been shown.
    ASSERT_TRUE(ServeUntil([&] { return form->UpdateCheck().isVisibleTo(form.get()); }));
    EXPECT_EQ(form->UpdateCheck().message->text(),
              "Version 4.71 is available.\r\nYou are currently using 4.70.\r\n\r\n"
              "Would you like to visit tintoramique.example to download it?");
    EXPECT_EQ(form->UpdateCheck().pos(),
              QPoint((form->width() - 369) / 2, (form->height() - 210) / 2));
    form->UpdateCheck().visitButton->click();
    EXPECT_FALSE(form->UpdateCheck().isVisibleTo(form.get()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(opened[0].host(), "tintoramique.example");
}

TEST_F(ShellDialogsTest, UpdateCheckNoticesAndSilence) {
    struct Case {
        const char* what;
        VersionFetch fetch;
        bool manual;
        const char* notice;  // null: nothing at all
    };
    // The parts of a version are compared as whole numbers: 4.8 is older than 4.70 because 8 is
    // less than 70, although as a decimal it would be larger. A failed fetch is reported only for
    // a manual check, and an unreadable answer is passed over even then.
    const Case cases[] = {
        {"same, manual", {false, "4.70"}, true, "Tintoramique Maquetta is up to date"},
        {"same, silent", {false, "4.70"}, false, "Tintoramique Maquetta is up to date"},
        {"older, manual", {false, "4.8"}, true, "Tintoramique Maquetta is up to date"},
        {"failed, manual", {true, {}}, true, "Could not check for updates. Check the Internet connection."},
        {"failed, silent", {true, {}}, false, nullptr},
        {"garbage, manual", {false, "<html>"}, true, nullptr},
    };
    for (const Case& c : cases) {
        // Emptied so that the wait below cannot be satisfied by the previous case's notice.
        form->Bar().toastLabel->clear();
        const VersionFetch fetch = c.fetch;
        // Captures its own copy, so the fetcher does not refer to a variable of this loop while it
        // runs in the background.
        form->UpdateCheck().fetcher = [fetch] { return fetch; };
        form->UpdateCheck().Check(c.manual);
        ASSERT_TRUE(ServeUntilPoolIdle());
        // A silent case has no event to wait for, so the pending events are served once to give an
        // unwanted notice its chance to appear.
        if (c.notice) ASSERT_TRUE(ServeUntil([&] { return !form->Bar().toastLabel->text().isEmpty(); })) << c.what;
        else QCoreApplication::processEvents();
        EXPECT_EQ(form->Bar().toastLabel->text(), c.notice ? QString::fromLatin1(c.notice) : QString()) << c.what;
        EXPECT_FALSE(form->UpdateCheck().isVisibleTo(form.get())) << c.what;
        if (c.notice) {
            // The same notice is bold when the user asked for the check and plain when it ran by
            // itself.
            EXPECT_EQ(form->Bar().toastLabel->font().bold(), c.manual) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------
// Donation box, steam, help

TEST_F(ShellDialogsTest, DonationBoxOpensCentredAndBuyOpensThePage) {
    // The window has to be on screen, since the checks use `isVisible` and take the box's position
    // from the laid-out workspace.
    ShowSettled();
    form->Commands().Coffee();
    ASSERT_TRUE(form->Donation().isVisible());
    EXPECT_TRUE(form->Donation().message->text().startsWith("Tintoramique Maquetta is free"));
    EXPECT_TRUE(form->Donation().message->text().endsWith("\n\nHappy Tintoramiquing!"));
    // 420 x 300, wider when a caption needs it in some language.
    EXPECT_EQ(form->Donation().height(), 300);
    EXPECT_GE(form->Donation().width(), 420);
    // Centred in the workspace host, not in the whole window; 150 is half the fixed height of 300.
    EXPECT_EQ(form->Donation().pos(), QPoint(form->Workspace().host->width() / 2 - form->Donation().width() / 2,
                                             form->Workspace().host->height() / 2 - 150));
    form->Donation().donateButton->click();
    EXPECT_FALSE(form->Donation().isVisible());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "https");
    // Cancel and the close box hide it without opening anything.
    form->Commands().Coffee();
    form->Donation().cancelButton->click();
    EXPECT_FALSE(form->Donation().isVisible());
    form->Commands().Coffee();
    Click(form->Donation().closeBox);
    EXPECT_FALSE(form->Donation().isVisible());
    // Still the single address from the first round, so neither way of closing opened another.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ShellDialogsTest, TwentiethSaveStartsTheSteamAndHoverDoesNotShortenIt) {
    QToolButton* cup = form->Bar().plate->findChild<QToolButton*>(QStringLiteral("coffeeButton"));
    ASSERT_NE(cup, nullptr);
    // The number of saves is kept in the settings, so starting from 18 brings the twentieth within
    // two calls.
    SetSetting(QStringLiteral("saves"), QStringLiteral("18"));
    form->Donation().NoteImageSaved();  // 19th
    EXPECT_FALSE(form->Donation().steamClock.Running());
    EXPECT_FALSE(form->Donation().steamTimer->isActive());
    form->Donation().NoteImageSaved();  // 20th: 30 s
    EXPECT_EQ(GetSetting(QStringLiteral("saves")), "20");
    // 300 ticks for 30 seconds makes a tick a tenth of a second.
    EXPECT_EQ(form->Donation().steamClock.TicksLeft(), 300);
    EXPECT_TRUE(form->Donation().steamTimer->isActive());
    EXPECT_TRUE(form->Donation().steam->isVisibleTo(form.get()));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(cup, &enter);  // hover asks for 10 s: no shorter
    EXPECT_EQ(form->Donation().steamClock.TicksLeft(), 300);
    // The ticks count down and the steam ends when they run out.
    for (int i = 0; i < 300; ++i) form->Donation().SteamTick();
    // The ticks are called by hand, and no events are served in between, so the running timer adds
    // none. After 300 the steam still shows; the next tick finds none left and ends it.
    EXPECT_TRUE(form->Donation().steam->isVisibleTo(form.get()));
    form->Donation().SteamTick();
    EXPECT_FALSE(form->Donation().steam->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Donation().steamTimer->isActive());
    // Hover first (10 s), then the 40th save lengthens it to 30 s.
    QApplication::sendEvent(cup, &enter);
    // Hover on an idle cup gives 10 seconds, or 100 ticks. A new request only ever lengthens the
    // steam, so the save below raises it to 300, whereas the earlier hover left 300 as it was.
    EXPECT_EQ(form->Donation().steamClock.TicksLeft(), 100);
    SetSetting(QStringLiteral("saves"), QStringLiteral("39"));
    form->Donation().NoteImageSaved();
    EXPECT_EQ(form->Donation().steamClock.TicksLeft(), 300);
}

TEST_F(ShellDialogsTest, HelpIsUnpackedIntoDocumentsAndOpened) {
    form->Commands().Help();
    ASSERT_EQ(opened.size(), 1);
    // Checked first because `toLocalFile` gives an empty string for an address that is not a local
    // file.
    ASSERT_TRUE(opened[0].isLocalFile());
    const QString page = opened[0].toLocalFile();
    EXPECT_EQ(page, settingsDir.path() + QStringLiteral("/Tintoramique/Help/index.html"));
    EXPECT_TRUE(FileBytes(page).contains("<html"));
    // Every page the index links to came along.
    for (const char* linked : {"effects.html", "tools.html", "keys.html", "style.css"})
        EXPECT_TRUE(QFileInfo::exists(settingsDir.path() + QStringLiteral("/Tintoramique/Help/") + linked)) << linked;
}

TEST_F(ShellDialogsTest, HelpAndAboutSaySoWhenNoBrowserStarts) {
    // With a browser: the page opens and nothing is said.
    form->Commands().Help();
    form->Commands().About();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // Without one: each says so and gives the address to open by hand.
    browser = false;
    opened.clear();
    form->Commands().Help();
    form->Commands().About();
    // Both addresses are still handed over; the flag changes only the answer, and it is the answer
    // that brings up the messages.
    ASSERT_EQ(opened.size(), 2);
    // Fatal, because the messages are indexed below: help comes first, then about.
    ASSERT_EQ(messages.size(), 2);
    const QString page = settingsDir.path() + QStringLiteral("/Tintoramique/Help/index.html");
    EXPECT_TRUE(messages[0].contains(page)) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains("https://tintoramique.example/")) << messages[1].toStdString();
    for (const QString& m : messages) EXPECT_TRUE(m.contains("browser")) << m.toStdString();
}

// A plain file already has the name of the product's folder, so the help pages cannot be unpacked
// below it and the online address is opened instead.
TEST_F(ShellDialogsTest, HelpFallsBackOnlineWhenTheProductFolderIsAFile) {
    QTemporaryDir other;
    QFile blocker(other.filePath(QStringLiteral("Tintoramique")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetSettingsBaseFolderForTesting(other.path());
    form->Commands().Help();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(opened[0].host(), "tintoramique.example");
    // The fallback must leave the user's file in place and not swap it for a folder.
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
}

} // namespace
} // namespace tq
