// The batch on the real main window: files loaded one by one as the window's picture,
// treated, written under names no file has, and the closing message.
#include "app/batch/batch_run.h"

#include "app/batch/batch_overlay.h"
#include "app/script_editor/script_runner.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "effects/vectorize/vectorize_effect.h"
#include "engine/effect_context.h"
#include "engine/jpeg_fixtures.h"
#include "gfx/main_thread.h"
#include "main_window_test_support.h"
#include "scripting/script_parser.h"
#include "vector/pending_vector_result.h"
#include "workflow/effect_catalogue.h"
#include "workspace/vector_result_hooks.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>

namespace tq {
namespace {

// Ignores the picture and the parameters. None of the source pictures here is blue, so a blue
// pixel in a written file proves that the effect's result was saved and not its input.
void PaintBlue(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) { dest.fill(QColor(0, 0, 255)); }

// Atomic because the effect polls it while the handler of the batch's signal sets it, possibly on
// another thread.
std::atomic<bool> g_batchEnded{false};
// Pushes its last progress, which ends the window's running state, before its picture
// is done, as effects may: it finishes once the batch has ended, or after a second.
void BlueAfterTheLastProgress(const SharedPicture&, QImage& dest, int, int, int, int, int, bool preview) {
    // The push comes while dest is still unpainted: a batch that took the end of the running state
    // for the result would finish too early.
    FinalEffectPush(dest, preview);
    // The limit of 1000 sleeps of 1 ms is needed: a batch that rightly waits for the result ends
    // only after this function returns, so without it the two would wait for each other for ever.
    for (int i = 0; i < 1000 && !g_batchEnded.load(); ++i) QThread::msleep(1);
    dest.fill(QColor(0, 0, 255));
}

class BatchRunTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        // The base part goes first, because form and pictureDir are used right below.
        MainWindowTest::SetUp();
        SetTestEffectProc(401, PaintBlue);
        form->Selection().selectedEffectNumber = 401;
        d = pictureDir.path();
        AdvBatchFormat = ".png";
    }
    void TearDown() override {
        AdvBatchFormat = "";
        SetTestEffectProc(401, nullptr);
        MainWindowTest::TearDown();
    }
    // The file is closed when f goes out of scope, so the bytes are on disk by the time the caller
    // has the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(d + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QString Picture(const QString& name, QColor colour) {
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(colour);
        // The format follows from the ending of the name.
        EXPECT_TRUE(picture.save(d + "/" + name));
        return d + "/" + name;
    }
    // A drawing of another program: a green field with a red square.
    QString Drawing(const QString& name) {
        return Write(name, "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" "
                           "height=\"32\"><rect width=\"48\" height=\"32\" fill=\"#00ff00\"/>"
                           "<rect x=\"8\" y=\"8\" width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>\n");
    }
    // The five files: the second damaged, one a drawing, two sharing a base name.
    QStringList FiveFiles() {
        // The first tenth of the JPEG is kept, so b.jpg has the right ending but cannot be
        // decoded. a.jpg and a.png differ only in the ending, so their results compete for one
        // name.
        const QByteArray jpeg = testing::PhotoAsJpeg();
        return {Write("a.jpg", jpeg), Write("b.jpg", jpeg.left(jpeg.size() / 10)), Picture("c.png", Qt::red),
                Drawing("d.svg"), Picture("a.png", Qt::white)};
    }
    // The suffix results of effect 401 carry with the window's slider values.
    QString Suffix() { return EffectSuffix(401, form->ParamPanel().Values()); }
    // True only when the batch started and signalled its end within 60 seconds; a refused start
    // returns without waiting. The connection is made before Start so that the signal cannot be
    // missed.
    bool RunAndWait(const BatchRun::Setup& setup) {
        bool ended = false;
        const auto connection = QObject::connect(&form->Batch(), &BatchRun::finished, [&] { ended = true; });
        const bool started = form->Batch().Start(setup);
        const bool done = started && ServeUntil([&] { return ended; }, 60000);
        // The handler refers to the local variable ended, so it must be gone before this function
        // returns.
        QObject::disconnect(connection);
        ServeUntilPoolIdle();
        return done;
    }
    // Looks in the picture folder only, not in folders below it, and goes by "_TQ" in the name,
    // which the source files lack.
    QStringList ResultFiles() const {
        QStringList names = QDir(d).entryList(QDir::Files, QDir::Name);
        return names.filter(QStringLiteral("_TQ"));
    }

    QString d;
};

TEST_F(BatchRunTest, FiveFilesWithADamagedOne) {
    const QStringList files = FiveFiles();
    const QString s = Suffix();
    // A result of an earlier batch is on disk: it stays, the new one counts on.
    const QString earlier = Picture("c" + s + ".png", Qt::black);
    QStringList overlayTook;
    // At each landed file the batch is in progress, and the overlay has to be the topmost widget
    // near the left corner, in the centre and at the right edge. Points where something else is
    // hit are collected and reported together.
    QObject::connect(&form->Opening(), &PictureOpening::landed, [&](const QString&, bool) {
        for (QPoint p : {QPoint(5, 5), QPoint(form->width() / 2, form->height() / 2), QPoint(form->width() - 5, 40)}) {
            QWidget* hit = form->childAt(p);
            const bool overlay = hit && (hit == form->Batch().overlay || form->Batch().overlay->isAncestorOf(hit));
            if (!overlay) overlayTook << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
        }
    });
    ShowSettled();
    // The empty folder puts the results beside their sources; false with no commands applies the
    // effect selected in the window.
    ASSERT_TRUE(RunAndWait({files, QString(), false, {}}));
    EXPECT_TRUE(overlayTook.isEmpty()) << overlayTook.join(' ').toStdString();
    EXPECT_FALSE(form->Batch().overlay->isVisible());
    EXPECT_FALSE(form->Runs().batchRunning.load());

    // a.jpg takes the plain name, so a.png gets (2); c.png finds the earlier result and gets (2)
    // as well. b.jpg gives nothing. That makes four new files and the earlier one.
    QStringList expected = {"a" + s + ".png", "a" + s + " (2).png", "c" + s + " (2).png", "c" + s + ".png",
                            "d" + s + ".png"};
    // Brings the names into the order of the directory listing: " (2)" stands before ".png"
    // because a blank sorts before a point.
    expected.sort();
    EXPECT_EQ(ResultFiles(), expected);
    EXPECT_EQ(QImage(earlier).pixel(0, 0), qRgb(0, 0, 0));  // not replaced
    for (const QString& name : {"a" + s + ".png", "c" + s + " (2).png", "d" + s + ".png"}) {
        const QImage written(d + "/" + name);
        ASSERT_FALSE(written.isNull()) << name.toStdString();
        EXPECT_EQ(written.pixel(1, 1), qRgb(0, 0, 255)) << name.toStdString();
        // PNG stores whole dots per metre: 300 dpi becomes 11811, which is 299.9994 dpi when
        // turned back, hence a tolerance.
        EXPECT_NEAR(written.dotsPerMeterX() * 0.0254, 300, 0.5) << name.toStdString();
    }
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.back(), "Batch complete: 4 of 5 images processed.\n\nNo result was written for:\n"
                               "b.jpg (could not be loaded)");
}

TEST_F(BatchRunTest, ACancelDuringTheThirdFileEndsAfterIt) {
    QStringList files;
    for (const char* name : {"p1.png", "p2.png", "p3.png", "p4.png", "p5.png"}) files << Picture(name, Qt::red);
    QStringList loaded;
    QObject::connect(&form->Opening(), &PictureOpening::landed, [&](const QString& name, bool) {
        loaded << QFileInfo(name).fileName();
        // The third picture has just landed and its effect is still to come. The cancel must let
        // that one be treated and written, and keep p4.png from being loaded.
        if (loaded.size() == 3) form->Batch().Cancel();
    });
    ASSERT_TRUE(RunAndWait({files, QString(), false, {}}));
    EXPECT_EQ(loaded, (QStringList{"p1.png", "p2.png", "p3.png"}));
    const QString s = Suffix();
    EXPECT_EQ(ResultFiles(), (QStringList{"p1" + s + ".png", "p2" + s + ".png", "p3" + s + ".png"}));
    // The total stays 5, and the files that were never reached are not listed as failures.
    EXPECT_EQ(messages.back(), "Batch complete: 3 of 5 images processed.");
}

// The batch waits for the effect's result, not only for the end of its running state.
TEST_F(BatchRunTest, AResultInstalledAfterTheEffectsLastProgressIsWritten) {
    SetTestEffectProc(401, BlueAfterTheLastProgress);
    // The flag is a global and may still be set from an earlier run; the effect would then not
    // wait at all.
    g_batchEnded = false;
    const auto connection = QObject::connect(&form->Batch(), &BatchRun::finished, [] { g_batchEnded = true; });
    const bool ran = RunAndWait({{Picture("p1.png", Qt::red)}, QString(), false, {}});
    QObject::disconnect(connection);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ResultFiles(), QStringList{"p1" + Suffix() + ".png"});
    EXPECT_EQ(messages.back(), "Batch complete: 1 of 1 images processed.");
}

TEST_F(BatchRunTest, AFailingScriptWritesNothing) {
    const QStringList files = {Picture("one.png", Qt::red), Picture("two.png", Qt::green)};
    std::vector<ScriptCommand> script;
    QStringList errors;
    ASSERT_TRUE(ParseScript({"EFFECT 401 1 2 3 4 5", "LOAD nothing"}, script, errors));
    ASSERT_TRUE(RunAndWait({files, d + "/out", true, script}));
    EXPECT_TRUE(ResultFiles().isEmpty());
    // The folder may have been created, but nothing may be in it.
    EXPECT_FALSE(QDir(d + "/out").exists() && !QDir(d + "/out").isEmpty());
    // Both files are listed, so the failure of the first did not end the batch.
    EXPECT_EQ(messages.back(), "Batch complete: 0 of 2 images processed.\n\nNo result was written for:\n"
                               "one.png (the script stopped: Line 2: Slot \"nothing\" not found)\n"
                               "two.png (the script stopped: Line 2: Slot \"nothing\" not found)");

    // A script that works writes into the chosen folder.
    script.clear();
    ASSERT_TRUE(ParseScript({"EFFECT 401 1 2 3 4 5"}, script, errors));
    ASSERT_TRUE(QDir().mkpath(d + "/out"));
    ASSERT_TRUE(RunAndWait({files, d + "/out", true, script}));
    // Counted in the chosen folder itself, because ResultFiles does not look there.
    EXPECT_EQ(QDir(d + "/out").entryList(QDir::Files).size(), 2);
    EXPECT_EQ(messages.back(), "Batch complete: 2 of 2 images processed.");
}

// A script whose result is a vector result: each is written as the program's own SVG,
// from a photograph and from a drawing alike, on a pool task like a raster result.
TEST_F(BatchRunTest, AVectorResultOfAScriptIsWrittenAsSvg) {
    // The pending vector result is shared by the whole program, so it is emptied before the test
    // and again at its end.
    TheVectorResult().Reset();
    VectorResultHooks& hooks = form->VectorResult();
    // The window's own hooks are kept, both to be called by the counting ones and to be put back
    // afterwards.
    const auto plainSave = hooks.saveSvg;
    const auto plainJob = hooks.saveSvgJob;
    std::atomic<int> writtenOnMain{0}, writtenElsewhere{0};
    hooks.saveSvg = [&, plainSave](const QString& path, bool antiAlias) {
        ++(IsMainThread() ? writtenOnMain : writtenElsewhere);
        plainSave(path, antiAlias);
    };
    // Calling an empty std::function throws, so the hook has to be there before it is wrapped.
    ASSERT_TRUE(plainJob);
    // The hook only prepares the writing and returns it as a function. The count sits in that
    // inner function, since the thread that runs it is what matters; job is captured by copy
    // because it is a local of the outer one.
    hooks.saveSvgJob = [&, plainJob](const QString& path, bool antiAlias) -> std::function<void()> {
        const std::function<void()> job = plainJob(path, antiAlias);
        return [&, job] {
            ++(IsMainThread() ? writtenOnMain : writtenElsewhere);
            job();
        };
    };
    // The window's tests run without the effect table: Vectorize stands in for its number.
    SetTestEffectProc(505, &Vectorize);
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png"));
    ASSERT_FALSE(photo.isNull());
    // The aspect is ignored to get exactly 96 by 64, the size looked for in the SVG further down.
    ASSERT_TRUE(photo.scaled(96, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(d + "/cat.png"));
    const QStringList files = {d + "/cat.png", Drawing("d.svg")};
    std::vector<ScriptCommand> script;
    QStringList errors;
    ASSERT_TRUE(ParseScript({"EFFECT 505 30 15 50 35 55"}, script, errors)) << errors.join('\n').toStdString();
    const bool ran = RunAndWait({files, QString(), true, script});
    // Everything is put back before the first ASSERT, which may leave the test: the counting hooks
    // refer to local variables, and TearDown resets effect 401 only.
    SetTestEffectProc(505, nullptr);
    hooks.saveSvg = plainSave;
    hooks.saveSvgJob = plainJob;
    ASSERT_TRUE(ran);
    EXPECT_EQ(writtenOnMain.load(), 0);
    // One writing for each of the two files, both away from the main thread.
    EXPECT_EQ(writtenElsewhere.load(), 2);
    // Suffix() does not serve here: it names effect 401 with the slider values, while these
    // results carry the script's number and its five values.
    const QString s = EffectSuffix(505, std::array<int, 5>{30, 15, 50, 35, 55});
    EXPECT_EQ(ResultFiles(), (QStringList{"cat" + s + ".svg", "d" + s + ".svg"}));
    for (const QString& name : {"cat" + s + ".svg", "d" + s + ".svg"}) {
        QFile svg(d + "/" + name);
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray text = svg.readAll();
        EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Created with Tintoramique "
                                    "Maquetta - Vectorize effect -->"))
            << name.toStdString();
        EXPECT_TRUE(text.contains("<path ")) << name.toStdString();
    }
    QFile cat(d + "/cat" + s + ".svg");
    ASSERT_TRUE(cat.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cat.readAll().contains("width=\"96\" height=\"64\""));
    EXPECT_EQ(messages.back(), "Batch complete: 2 of 2 images processed.");
    TheVectorResult().Reset();
}

TEST_F(BatchRunTest, ScriptsAndBatchesRefuseEachOther) {
    // Gives the window a picture for the scripts to run on.
    ASSERT_TRUE(OpenFilledPicture(20, 20, Qt::white));
    // A script asks while the batch runs.
    QStringList scriptAnswers;
    // The landing of the batch's picture is a moment when the batch is surely running, so the
    // script's request must be refused through its last callback.
    QObject::connect(&form->Opening(), &PictureOpening::landed, [&](const QString&, bool) {
        form->Scripts().RunOnCurrentPicture("SWAP", {}, {}, [&](const QString& e) { scriptAnswers << e; });
    });
    ASSERT_TRUE(RunAndWait({{Picture("one.png", Qt::red)}, QString(), false, {}}));
    EXPECT_EQ(scriptAnswers, QStringList{"Please wait for the current effect to finish."});

    // The batch is asked to start while a script runs.
    bool started = true;
    // The closing message of the batch above is still in the list, which is compared as a whole
    // below.
    messages.clear();
    QStringList answers;
    // The first callback runs while the script does and tries to start the batch from there. The
    // last one is called when the script ends, which is what the wait below looks for.
    form->Scripts().RunOnCurrentPicture(
        "SWAP",
        [&](int, int, const QString&) {
            started = form->Batch().Start({{d + "/one.png"}, QString(), false, {}});
        },
        {}, [&](const QString& e) { answers << e; });
    ASSERT_TRUE(ServeUntil([&] { return !answers.isEmpty(); }));
    EXPECT_FALSE(started);
    EXPECT_EQ(messages, QStringList{"Please wait for the current effect to finish."});
    EXPECT_FALSE(form->Runs().batchRunning.load());
}

} // namespace
} // namespace tq
