// The brush import on the real main window: PNG tips straight in and stored for the
// selected effect, brush files of other programs through the picker, nothing loaded
// said so.
#include "main_window_test_support.h"

#include "app/brushes/brush_import.h"
#include "app/brushes/brush_optimizer_panel.h"
#include "app/brushes/brush_picker_panel.h"
#include "app/panels/side_panel_host.h"
#include "app/effects/brush_tool_box.h"
#include "core/picture_repository.h"
#include "workflow/custom_brushes.h"

#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace tq {
namespace {

using testing::MainWindowTest;

class BrushImportTest : public MainWindowTest {
protected:
    QString Tip(const QString& name) {
        QImage tip(64, 64, QImage::Format_ARGB32);
        tip.fill(Qt::transparent);
        QPainter p(&tip);
        p.setBrush(Qt::black);
        p.drawEllipse(QPoint(32, 32), 20, 20);
        p.end();
        const QString path = pictureDir.filePath(name);
        EXPECT_TRUE(tip.save(path, "PNG"));
        return path;
    }
};

TEST_F(BrushImportTest, PngTipsAreStoredForTheSelectedEffect) {
    ShowSettled();
    CreateRepository();
    form->Selection().selectedEffectNumber = 302;
    const QStringList files = {Tip("a.png"), Tip("b.png")};
    QString title;
    form->BrushImports().chooseFiles = [&](const QString& t, const QString&) {
        title = t;
        return files;
    };
    form->BrushBox().loadButton->click();
    EXPECT_EQ(title, "Select brush files");
    EXPECT_TRUE(form->Brushes().on302);
    EXPECT_EQ(form->Brushes().globalCount, 2);
    EXPECT_TRUE(form->BrushBox().resetButton->isVisibleTo(&form->BrushBox()));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(BrushImportTest, OtherProgramsBrushFilesGoThroughThePicker) {
    form->Selection().selectedEffectNumber = 302;
    const QStringList files = {Tip("a.png"), pictureDir.filePath("set.ABR")};
    form->BrushImports().chooseFiles = [&](const QString&, const QString&) { return files; };
    QStringList picked;
    form->BrushImports().showPicker = [&](const QStringList& f) { picked = f; };
    form->BrushImports().LoadClicked();
    EXPECT_EQ(picked, files);
    EXPECT_FALSE(form->Brushes().on302);
}

TEST_F(BrushImportTest, NoTipSaysSoAndKeepsTheBrushes) {
    CreateRepository();
    form->Selection().selectedEffectNumber = 303;
    form->BrushImports().ApplyLoaded({});
    EXPECT_EQ(messages, QStringList{"Error loading custom brushes"});
    EXPECT_FALSE(form->Brushes().on303);
    // 309: the optimizer prepares the tips; its end stores them.
    const QStringList files = {Tip("a.png")};
    form->Selection().selectedEffectNumber = 309;
    form->BrushImports().chooseFiles = [&](const QString&, const QString&) { return files; };
    size_t tips = 0;
    form->BrushImports().showOptimizer = [&](std::vector<std::vector<uint8_t>> t) { tips = t.size(); };
    form->BrushImports().LoadClicked();
    EXPECT_EQ(tips, 1u);
    EXPECT_FALSE(form->Brushes().on309);
    form->BrushImports().OptimizerDone(OPBrushList(1));
    EXPECT_TRUE(form->Brushes().on309);
}

// The whole way for the palette knife: the picker (the window's own), OK, then the
// optimizer once the picker has closed, and its stamps stored for 309.
TEST_F(BrushImportTest, PickedTipsForThePaletteKnifeGoThroughTheOptimizerAfterThePickerCloses) {
    ShowSettled();
    CreateRepository();
    form->Selection().selectedEffectNumber = 309;
    form->BrushImports().showPicker({Tip("a.png"), Tip("b.png")});
    auto* picker = qobject_cast<BrushPickerPanel*>(form->SidePanels().Panel());
    ASSERT_NE(picker, nullptr);
    // The optimizer works through its tips inside its own call, serving the event loop
    // between them: a probe on a timer sees its panel.
    bool optimizerShown = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        optimizerShown |= qobject_cast<BrushOptimizerPanel*>(form->SidePanels().Panel()) != nullptr;
    });
    probe.start();
    picker->okButton->click();
    for (int i = 0; i < 20 && !form->Brushes().on309; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(form->Brushes().on309);
    EXPECT_EQ(form->Brushes().brushes309.size(), 2u);
    EXPECT_TRUE(optimizerShown);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace tq
