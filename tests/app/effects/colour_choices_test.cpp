// The main window's LUT choice and palette reference: the defaults that picking 404
// and 406 loads, the built-in looks by name, reference pictures from files, and what
// a running effect reads of them on its worker.
#include "main_window_test_support.h"

#include "effects/photolab/photolab_effects.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_host.h"
#include "engine/effect_run.h"
#include "workspace/image_history.h"

#include <QFile>
#include <QListWidget>

#include <mutex>

namespace tq {
namespace {

using testing::MainWindowTest;

std::mutex g_seenLock;
LutChoice g_seenLut;
SharedPicture g_seenReference;

// Records what the window supplies to a run, as an effect on its worker sees it.
void RecordingEffect(const SharedPicture& source, QImage& dest, int, int, int, int, int, bool) {
    const LutChoice lut = HostGet(LutChoice{}, [](IEffectHost& h) { return h.CurrentLut(); });
    const SharedPicture ref = HostGet(SharedPicture{}, [](IEffectHost& h) { return h.PaletteReference(); });
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        g_seenLut = lut;
        g_seenReference = ref;
    }
    CopyIntoSurface(dest, *source);
}

class ColourChoicesTest : public MainWindowTest {
protected:
    void TearDown() override {
        for (int n : {404, 406}) SetTestEffectProc(n, nullptr);
        MainWindowTest::TearDown();
    }
};

TEST_F(ColourChoicesTest, PickingTheLutEffectLoadsTheFirstBuiltInLook) {
    EXPECT_TRUE(form->Host().CurrentLut().name.isEmpty());
    form->Chooser().Pick(4, 4);
    EXPECT_EQ(form->Selection().selectedEffectNumber, 404);
    const LutChoice first = form->Host().CurrentLut();
    EXPECT_EQ(first.name, "Architecture");
    EXPECT_TRUE(first.data.contains("LUT_3D_SIZE 33"));
    EXPECT_TRUE(first.filePath.isEmpty());
    EXPECT_TRUE(form->EffectRuns().previewTimer->isActive());

    // A look chosen by name (ASCII case ignored) stays when 404 is picked again.
    EXPECT_TRUE(form->Colours().LoadEmbeddedLUT("kodachrome"));
    EXPECT_EQ(form->Host().CurrentLut().name, "Kodachrome");
    EXPECT_FALSE(form->Colours().LoadEmbeddedLUT("No such look"));
    EXPECT_EQ(form->Host().CurrentLut().name, "Kodachrome");
    form->Chooser().Pick(4, 0);
    form->Chooser().Pick(4, 4);
    EXPECT_EQ(form->Host().CurrentLut().name, "Kodachrome");
    EXPECT_NE(form->Host().CurrentLut().data, first.data);

    // A file replaces the text; a text replaces the file.
    form->Colours().SetLutChoice("mine", {}, "/tmp/mine.cube");
    EXPECT_EQ(form->Host().CurrentLut().filePath, "/tmp/mine.cube");
    EXPECT_TRUE(form->Host().CurrentLut().data.isEmpty());
    form->Colours().SetLutChoice("text", "LUT_3D_SIZE 2\n", {});
    EXPECT_TRUE(form->Host().CurrentLut().filePath.isEmpty());
    EXPECT_EQ(form->Host().CurrentLut().data, "LUT_3D_SIZE 2\n");

    // A full reset forgets the choice; picking 404 loads the first look again.
    form->Colours().Clear();
    EXPECT_TRUE(form->Host().CurrentLut().data.isEmpty());
    form->Chooser().Pick(4, 4);
    EXPECT_EQ(form->Host().CurrentLut().name, "Architecture");
}

TEST_F(ColourChoicesTest, PickingPaletteTransferLoadsTheBuiltInReference) {
    EXPECT_FALSE(form->Host().PaletteReference());
    form->Chooser().Pick(4, 6);
    EXPECT_EQ(form->Selection().selectedEffectNumber, 406);
    const SharedPicture builtIn = form->Host().PaletteReference();
    ASSERT_TRUE(builtIn);
    EXPECT_LE(std::max(builtIn->width(), builtIn->height()), 512);
    EXPECT_TRUE(form->Colours().PaletteReferencePath().isEmpty());

    // A reference from a file: reduced to 512 on its longer side, kept with its path.
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.png");
    QImage wide(1200, 600, QImage::Format_RGB32);
    wide.fill(QColor(10, 200, 90));
    ASSERT_TRUE(wide.save(path));
    form->Colours().SetSwatches({1, 2, 3});
    ASSERT_TRUE(form->Colours().LoadPaletteReference(path));
    EXPECT_EQ(form->Host().PaletteReference()->size(), QSize(512, 256));
    EXPECT_EQ(form->Colours().PaletteReferencePath(), path);
    EXPECT_TRUE(form->Colours().Swatches().empty());
    // Picking 406 again keeps it; a missing file changes nothing.
    form->Chooser().Pick(4, 6);
    EXPECT_EQ(form->Host().PaletteReference()->size(), QSize(512, 256));
    EXPECT_FALSE(form->Colours().LoadPaletteReference(dir.filePath("missing.png")));
    EXPECT_EQ(form->Colours().PaletteReferencePath(), path);

    form->Host().ShowPaletteSwatches({0x102030u, 0xFFFFFFu});
    EXPECT_EQ(form->Colours().Swatches(), (std::vector<uint32_t>{0x102030u, 0xFFFFFFu}));
}

TEST_F(ColourChoicesTest, ARunReadsTheChoicesOnItsWorker) {
    ShowSettled();
    SetTestEffectProc(406, RecordingEffect);
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(90, 60, 30));
    ASSERT_TRUE(picture.save(path));
    ASSERT_TRUE(OpenAndWait(path));
    ASSERT_TRUE(WaitForEffectWorkers(10000));
    ASSERT_TRUE(form->Colours().LoadEmbeddedLUT("Blues"));
    form->Chooser().Pick(4, 6);
    form->EffectRuns().previewTimer->stop();
    const SharedPicture reference = form->Host().PaletteReference();
    ASSERT_TRUE(reference);
    form->EffectRuns().Apply();
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
    std::lock_guard<std::mutex> lock(g_seenLock);
    EXPECT_EQ(g_seenReference, reference);
    EXPECT_EQ(g_seenLut.name, "Blues");
    EXPECT_FALSE(g_seenLut.data.isEmpty());
}

// A damaged .cube file chosen for the LUT effect is not applied as "no change": the
// run says what is wrong with the file and the picture stays as it was.
TEST_F(ColourChoicesTest, ADamagedLutFileIsReportedAndChangesNothing) {
    ShowSettled();
    QTemporaryDir dir;
    const QString picturePath = dir.filePath("picture.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(90, 60, 30));
    ASSERT_TRUE(picture.save(picturePath));
    ASSERT_TRUE(OpenAndWait(picturePath));
    SetTestEffectProc(404, ApplyLUT);
    form->Chooser().Pick(4, 4);
    ASSERT_TRUE(ServeUntil([&] { return !form->Runs().IsEffectRunning() && ActiveEffectWorkers() == 0; }));
    form->Pictures().history->Flush();
    const int states = form->Pictures().history->Count();
    const SharedPicture before = form->Pictures().result;

    struct Case {
        const char* name;
        QByteArray text;
        const char* problem;
    };
    const QByteArray rows = QByteArray("1 0 0\n").repeated(7);  // all red, one row short
    const Case cases[] = {
        {"a row count that lies", "LUT_3D_SIZE 2\n" + rows, "the LUT file has 7 rows where 8 were announced"},
        {"size 0", "LUT_3D_SIZE 0\n" + rows, "the LUT file's size \"0\" is not a whole number from 2 to 256"},
        {"NaN domain", "DOMAIN_MIN nan nan nan\nLUT_3D_SIZE 2\n" + rows + "1 0 0\n",
         "the LUT file's DOMAIN_MIN is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("damaged.cube");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        form->Colours().SetLutChoice("damaged", {}, path);
        form->EffectRuns().previewTimer->stop();
        messages.clear();
        form->EffectRuns().Apply();
        ASSERT_TRUE(ServeUntil([&] { return !messages.isEmpty() && !form->Runs().IsEffectRunning(); }));
        EXPECT_EQ(messages, QStringList{QStringLiteral("The effect could not be completed.\n(Exception: ") +
                                        QString::fromUtf8(c.problem) + u')'});
        EXPECT_EQ(form->Pictures().result, before);
        form->Pictures().history->Flush();
        EXPECT_EQ(form->Pictures().history->Count(), states);
    }
}

} // namespace
} // namespace tq
