// The parameter panel's load and save icons on the real main window: the chosen file
// (the dialogs are replaced) is loaded into the sliders and the table, or written.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "workflow/parameter_file.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSlider>

namespace tq {
namespace {

// Drives the load and save icons with scripted dialogs. A test puts a path in `chosen`, clicks an
// icon, then compares the sliders, the parameter table, the file on disk and the recorded
// `messages` and `questions` with what it expects.
class ParamFilesWindowTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its folder.
        ASSERT_TRUE(files.isValid());
        ShowSettled();
        // `chosen` is read when the dialog is asked for, not now, so a test must set it before
        // clicking. An empty string plays the cancelled dialog.
        form->UserPrompts().openFileDialog = [this](const QString& title, const QString& filter) {
            dialogs << title + u'|' + filter;
            return chosen;
        };
        form->UserPrompts().saveFileDialog = [this](const QString& title, const QString&, const QString& filter) {
            dialogs << title + u'|' + filter;
            return chosen;
        };
    }
    // The file object closes on return, so the bytes are on disk before the window opens the path.
    // An existing file of that name is truncated.
    QString Write(const QByteArray& bytes, const char* name = "p.tqk") {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // The marker text keeps a missing file distinguishable from an empty one when contents are
    // compared.
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // A left click on parameter icon 2 (load) or 3 (save).
    void ClickIcon(int i) {
        QLabel* icon = form->ParamPanel().icons[size_t(i)];
        testing::SendMouse(icon, QEvent::MouseButtonPress, QPointF(8, 8), Qt::LeftButton, Qt::LeftButton);
        testing::SendMouse(icon, QEvent::MouseButtonRelease, QPointF(8, 8), Qt::LeftButton, Qt::NoButton);
    }
    // Each call overwrites the same p.tqk, so a second load in one test sees only the new bytes.
    void LoadFile(const QByteArray& bytes) {
        chosen = Write(bytes);
        ClickIcon(2);
    }
    std::array<int, 5> Sliders() const {
        std::array<int, 5> v{};
        for (int k = 0; k < 5; ++k) v[size_t(k)] = form->ParamPanel().sliders[size_t(k)]->value();
        return v;
    }
    std::array<QString, 5> ValueLabels() const {
        std::array<QString, 5> v{};
        for (int k = 0; k < 5; ++k) v[size_t(k)] = form->ParamPanel().values[size_t(k)]->text();
        return v;
    }

    QTemporaryDir files;
    QString chosen;
    // One "title|filter" entry per dialog opened, in order; the fixture does not clear it between
    // clicks.
    QStringList dialogs;
};

TEST_F(ParamFilesWindowTest, LoadIconAppliesTheFileToTheTableAndTheSliders) {
    form->Chooser().Select(202);
    // Stopped so that the timer found active at the end must have been started by the load.
    form->EffectRuns().previewTimer->stop();
    // A section name joins the effect number's hundreds and remainder: 202 is Effect_2_2 and 100
    // is Effect_1_0. Value2=150 and Value4=-4 lie outside the slider range and must arrive as 100
    // and 0.
    LoadFile("FormatVersion=2\n[Effect_2_2]\nValue1=1\nValue2=150\nValue3=3\nValue4=-4\nValue5=5\n"
             "[Effect_1_0]\nValue1=9\n");
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].startsWith("Load Parameters|Tintoramique parameters (*.tqk)")) << dialogs[0].toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form->Selection().selectedEffectNumber, 202);
    EXPECT_EQ(Sliders(), (std::array<int, 5>{1, 100, 3, 0, 5}));
    EXPECT_EQ(ValueLabels(), (std::array<QString, 5>{"1", "100", "3", "0", "5"}));
    // The table must hold the limited values too, not the raw 150 and -4 with only the sliders
    // corrected.
    EXPECT_EQ(form->Selection().params.Find(202)->Values(), (std::array<int, 5>{1, 100, 3, 0, 5}));
    // Sections for effects that are not selected are stored as well.
    EXPECT_EQ(form->Selection().params.Find(100)->Value1, 9);
    EXPECT_TRUE(form->EffectRuns().previewTimer->isActive());
    // Another effect shows its loaded value when picked.
    form->Chooser().Select(100);
    EXPECT_EQ(form->ParamPanel().sliders[0]->value(), 9);
}

TEST_F(ParamFilesWindowTest, NewerVersionIsReportedAndNothingChanges) {
    form->Chooser().Select(100);
    // A full copy, so a partial load of any effect would show up in the comparison.
    const ParameterTable before = form->Selection().params;
    LoadFile("FormatVersion=3\n[Effect_1_0]\nValue1=99\n");
    EXPECT_EQ(messages, QStringList{"Unsupported parameter file version 3 (maximum supported: 2)."});
    EXPECT_EQ(form->Selection().params, before);
    EXPECT_EQ(Sliders(), (std::array<int, 5>{20, 50, 65, 5, 80}));
}

TEST_F(ParamFilesWindowTest, AFileThatIsNoParameterFileIsReportedAndNothingChanges) {
    form->Chooser().Select(202);
    form->EffectRuns().previewTimer->stop();
    form->ParamPanel().sliders[0]->setValue(33);
    const ParameterTable before = form->Selection().params;
    int loads = 0;
    form->ParamFiles().loaded = [&] { ++loads; };
    // Header, version and a known section are all present, but no value line follows, and that
    // alone gets the file refused.
    LoadFile("# Tintoramique Parameters File\nFormatVersion=2\n\n[Effect_2_2]\n");
    EXPECT_EQ(messages, QStringList{"The file is not a parameter file."});
    EXPECT_EQ(form->Selection().params, before);
    // A refused load must not refresh the sliders either, or the position just set would be lost.
    EXPECT_EQ(Sliders()[0], 33);
    EXPECT_EQ(loads, 0);
}

TEST_F(ParamFilesWindowTest, OldFileSelectsItsEffectOrSaysItHasNone) {
    form->Chooser().Select(100);
    // Blocks 0..14; menu number 7 stands for block 14, which becomes 401.
    QByteArray old;
    // The old format is read as fifteen blocks of five numbers, followed by the menu number that
    // LoadFile appends.
    for (int k = 0; k <= 14; ++k) {
        old += "[" + QByteArray::number(k) + "]\n";
        old += k == 14 ? "100\n200\n40\n200\n50\n" : "0\n0\n0\n0\n0\n";
    }
    LoadFile(old + "7\n");
    EXPECT_EQ(form->Selection().selectedEffectNumber, 401);
    // List index and row follow from the number: 401 is in list 4 - 1 = 3, at row 1.
    EXPECT_EQ(form->Categories().lists[3]->currentRow(), 1);
    // Block 14 held 100, 200, 40, 200, 50, so old values are converted to the new scales, not
    // copied or merely limited.
    EXPECT_EQ(Sliders(), (std::array<int, 5>{23, 50, 60, 57, 62}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Tintoramique 3.x parameter file converted: 10 effect(s)"));

    // Menu number 8 is "Pen & Ink sketch 1", which has no counterpart: 401 stays.
    messages.clear();
    LoadFile(old + "8\n");
    EXPECT_EQ(form->Selection().selectedEffectNumber, 401);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith("\nThe selected effect \"Pen & Ink sketch 1\" has no equivalent in this version."));
}

TEST_F(ParamFilesWindowTest, SaveIconWritesWhatTheSlidersShow) {
    form->Chooser().Select(100);
    form->ParamPanel().sliders[0]->setValue(33);  // no preview has stored it yet
    chosen = files.filePath("saved.tqk");
    ClickIcon(3);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].startsWith("Save Parameters|Tintoramique parameters (*.tqk)")) << dialogs[0].toStdString();
    EXPECT_EQ(messages, QStringList{"Parameters saved successfully!"});
    // Only Value1 of effect 100 differs from the factory table, so saving must first take the
    // slider's 33 into the table and leave every other effect alone.
    ParameterTable expected = FactoryParameterTable();
    expected.Find(100)->Value1 = 33;
    EXPECT_EQ(Read(chosen), FormatParameterFile(expected));
    EXPECT_EQ(form->Selection().params.Find(100)->Value1, 33);
    EXPECT_TRUE(questions.isEmpty());
}

// A name typed without an extension gets ".tqk" (so that the load dialog lists the
// file); a name with any extension is kept.
TEST_F(ParamFilesWindowTest, SaveAddsTheExtensionOnlyWhenNoneIsTyped) {
    struct Case {
        const char* typed;
        const char* written;
    };
    // A trailing dot counts as no extension and is not doubled: "dotted." becomes "dotted.tqk".
    const Case cases[] = {
        {"plain", "plain.tqk"},
        {"dotted.", "dotted.tqk"},
        {"kept.tqk", "kept.tqk"},
        {"other.txt", "other.txt"},
        {"my.settings", "my.settings"},
    };
    form->Chooser().Select(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        chosen = files.filePath(QString::fromLatin1(c.typed));
        ClickIcon(3);
        EXPECT_EQ(messages, QStringList{"Parameters saved successfully!"});
        EXPECT_EQ(Read(files.filePath(QString::fromLatin1(c.written))), FormatParameterFile(form->Selection().params));
    }
    // The exact listing also catches strays, such as a bare "plain" left beside "plain.tqk".
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"dotted.tqk", "kept.tqk", "my.settings", "other.txt", "plain.tqk"}));
    // A file of the typed name without extension is asked about before it is replaced.
    Write("old\n", "plain.tqk");
    // The answer is no. The question must be about the completed name, since "plain" itself does
    // not exist and checking it would overwrite plain.tqk silently.
    answer = false;
    chosen = files.filePath("plain");
    ClickIcon(3);
    EXPECT_EQ(questions, QStringList{"The file \"plain.tqk\" already exists. Replace it?"});
    EXPECT_EQ(Read(files.filePath("plain.tqk")), "old\n");
}

TEST_F(ParamFilesWindowTest, SaveAsksBeforeReplacingAndKeepsTheFileOnFailure) {
    form->Chooser().Select(100);
    chosen = Write("old\n", "kept.tqk");
    answer = false;
    ClickIcon(3);
    // Declining leaves the old bytes and shows neither a success nor an error message.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(Read(chosen), "old\n");
    EXPECT_TRUE(messages.isEmpty());

    // A folder that is a regular file: the error is shown, no success.
    chosen = Write("x", "blocker") + "/p.tqk";
    // No file can be created beneath a regular file, so writing fails whatever the user's rights.
    // The target does not exist, so the refusing `answer` does not come into play.
    ClickIcon(3);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error saving parameters: ")) << messages[0].toStdString();

    // A cancelled dialog does nothing.
    messages.clear();
    chosen.clear();
    // With `chosen` empty, both icons must return without a message.
    ClickIcon(3);
    ClickIcon(2);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace tq
