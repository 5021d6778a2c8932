// Scripts run on the real main window's pictures: a task of the pool whose calls on
// the window, progress and commit are handed to the main thread.
#include "app/script_editor/script_runner.h"

#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "main_window_test_support.h"
#include "workspace/image_history.h"

#include <QCheckBox>

namespace tq {
namespace {

// A stand-in effect: reports half its work done and paints the picture blue.
void HalfwayBlue(const SharedPicture& source, QImage& dest, int, int, int, int, int, bool) {
    SafeUpdateProgress(50);
    dest.fill(QColor(0, 0, 255));
    (void)source;
}

class ScriptRunnerTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SetTestEffectProc(401, HalfwayBlue);
    }
    void TearDown() override {
        SetTestEffectProc(401, nullptr);
        MainWindowTest::TearDown();
    }

    // Runs `script` on the current picture and waits for the answer; the answers and
    // steps are recorded.
    void RunAndWait(const QStringList& script) {
        answers.clear();
        form->Scripts().RunOnCurrentPicture(
            script.join('\n'),
            [this](int step, int total, const QString& label) {
                steps << QStringLiteral("%1/%2: %3").arg(step).arg(total).arg(label);
                if (onStep) onStep(step);
            },
            [this](int percent) { fractions << percent; }, [this](const QString& error) { answers << error; });
        ASSERT_TRUE(ServeUntil([&] { return !answers.isEmpty() && !form->Runs().IsBackgroundWorkRunning(); }));
        ServeUntilPoolIdle();
    }

    QStringList answers, steps;
    QList<int> fractions;
    std::function<void(int step)> onStep;
};

TEST_F(ScriptRunnerTest, AResultBecomesTheWindowsWithOneHistoryState) {
    ASSERT_TRUE(OpenFilledPicture(40, 30, Qt::white));
    ASSERT_TRUE(ServeUntil([&] { return form->Pictures().history->Count() >= 1; }));  // kept on a worker
    const SharedPicture source = form->Pictures().source;
    const int states = form->Pictures().history->Count();
    int sourceSignals = 0;
    QObject::connect(&form->Stage(), &PictureStage::sourceChanged, [&] { ++sourceSignals; });

    RunAndWait({"CANVAS #FFFF0000", "EFFECT 401 1 2 3 4 5"});
    EXPECT_EQ(answers, QStringList{QString()});
    EXPECT_EQ(steps, (QStringList{"1/2: Clear the canvas", "2/2: Adjustments"}));
    EXPECT_EQ(fractions, QList<int>{50});
    ASSERT_NE(form->Pictures().result, nullptr);
    EXPECT_EQ(form->Pictures().result->pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(form->Pictures().source, source);  // "src" left alone: the same picture
    EXPECT_EQ(sourceSignals, 0);
    EXPECT_TRUE(ServeUntil([&] { return form->Pictures().history->Count() == states + 1; }));
    EXPECT_FALSE(form->Runs().scriptRunning.load());

    // A script that changes "src" gives the window a new source and says so.
    RunAndWait({"RESIZE 50% 50%"});
    EXPECT_EQ(answers, QStringList{QString()});
    EXPECT_EQ(form->Pictures().source->size(), QSize(20, 15));
    EXPECT_EQ(form->Pictures().result->size(), QSize(20, 15));
    EXPECT_EQ(sourceSignals, 1);
}

TEST_F(ScriptRunnerTest, FailuresAndCancelsChangeNeitherPicturesNorHistory) {
    ASSERT_TRUE(OpenFilledPicture(40, 30, Qt::white));
    ASSERT_TRUE(ServeUntil([&] { return form->Pictures().history->Count() >= 1; }));  // kept on a worker
    const SharedPicture result = form->Pictures().result, source = form->Pictures().source;
    const int states = form->Pictures().history->Count();

    // The resize shows its picture in the window; the cancel before step 2 takes it back.
    onStep = [&](int step) {
        if (step == 2) form->Runs().cancel = true;
    };
    RunAndWait({"RESIZE 50% 50%", "SWAP"});
    EXPECT_EQ(answers, QStringList{"Cancelled by user"});
    EXPECT_EQ(form->Pictures().result, result);
    EXPECT_EQ(form->Pictures().source, source);
    EXPECT_EQ(form->Pictures().history->Count(), states);

    onStep = nullptr;
    RunAndWait({"RESIZE 50% 50%", "LOAD nothing"});
    EXPECT_EQ(answers, QStringList{"Line 2: Slot \"nothing\" not found"});
    EXPECT_EQ(form->Pictures().result, result);
    EXPECT_EQ(form->Pictures().history->Count(), states);

    RunAndWait({"SAVE"});  // does not parse: nothing runs
    EXPECT_EQ(answers, QStringList{"Line 1: SAVE requires a slot name"});
    EXPECT_EQ(form->Pictures().result, result);
}

// Every request is answered once, also the refused ones.
TEST_F(ScriptRunnerTest, RefusedRequestsAreAnswered) {
    RunAndWait({"SWAP"});
    EXPECT_EQ(answers, QStringList{"No image loaded"});

    ASSERT_TRUE(OpenFilledPicture(20, 20, Qt::white));
    QStringList inner;
    onStep = [&](int) {
        form->Scripts().RunOnCurrentPicture("SWAP", {}, {}, [&](const QString& e) { inner << e; });
    };
    RunAndWait({"SWAP"});
    EXPECT_EQ(answers, QStringList{QString()});
    EXPECT_EQ(inner, QStringList{"Please wait for the current effect to finish."});

    onStep = nullptr;
    form->Runs().batchRunning = true;
    RunAndWait({"SWAP"});
    form->Runs().batchRunning = false;
    EXPECT_EQ(answers, QStringList{"Please wait for the current effect to finish."});
}

TEST_F(ScriptRunnerTest, SettingsCommandsReachTheWindowsSwitches) {
    ASSERT_TRUE(OpenFilledPicture(20, 20, Qt::white));
    form->Options().eraseBackground = true;
    bool eraseInside = true;
    onStep = [&](int step) {
        if (step == 2) eraseInside = form->Options().eraseBackground;
    };
    RunAndWait({"NOCLEAR", "CONTOUR ON #FF00FF00", "SVG PATHS #FF0000 3", "TRUCHET_TILE waves 2 20 46 0 100"});
    EXPECT_EQ(answers, QStringList{QString()});
    EXPECT_FALSE(eraseInside);
    EXPECT_TRUE(form->Options().eraseBackground);  // back as the user left it
    EXPECT_TRUE(form->Options().drawContours);
    EXPECT_TRUE(form->ParamPanel().contourSwitch->isChecked());
    EXPECT_EQ(form->Options().contourColor, 0xFF00FF00u);
    EXPECT_TRUE(form->Options().svgPathsOnly);
    EXPECT_TRUE(form->ParamPanel().pathsOnlySwitch->isChecked());
    EXPECT_FLOAT_EQ(form->Options().svgPathWidth, 3);
    EXPECT_TRUE(form->Choices().truchetValid);
    EXPECT_EQ(form->Choices().truchetTile.Bands, 2);
}

// A close asked for while a script runs waits for the run's commit.
TEST_F(ScriptRunnerTest, ACloseWaitsForTheCommit) {
    ShowSettled();
    ASSERT_TRUE(OpenFilledPicture(20, 20, Qt::white));
    bool closedBeforeAnswer = false;
    onStep = [&](int step) {
        if (step == 1) {
            form->close();
            closedBeforeAnswer = !form->isVisible();
        }
    };
    form->Scripts().RunOnCurrentPicture(
        "SWAP\nSWAP", [&](int step, int, const QString&) { onStep(step); }, {},
        [&](const QString& e) { answers << e; });
    ASSERT_TRUE(ServeUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(closedBeforeAnswer);
    EXPECT_EQ(answers, QStringList{"Cancelled by user"});  // the close cancels the run
}

} // namespace
} // namespace tq
