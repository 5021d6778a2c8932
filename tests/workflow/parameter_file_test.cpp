#include "workflow/parameter_file.h"

#include "gfx/exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tq {
namespace {

class ParameterFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        table.InitializeParameters();
    }
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("p.tqk")) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Loads `text` as a file into the factory table.
    ParameterLoadResult Load(const char* text) { return LoadParameterFile(Write(QByteArray(text)), table); }
    int V(int effect, int slot) const { return table.Find(effect)->Value(slot); }

    QTemporaryDir dir;
    ParameterTable table;
};

TEST_F(ParameterFileTest, FactoryFileHasOneSectionPerEffectWithSliders) {
    const QByteArray bytes = FormatParameterFile(table);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u'\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "# Tintoramique Parameters File");
    EXPECT_EQ(lines[1], "# Format: [Effect_Category_Index]");
    EXPECT_EQ(lines[2], "FormatVersion=2");
    EXPECT_EQ(lines[3], "");

    std::vector<QString> expected;
    for (auto [c, last] : {std::pair{1, 4}, {2, 4}, {3, 12}, {4, 6}, {5, 8}, {6, 14}})
        for (int i = 0; i <= last; ++i) expected.push_back(QStringLiteral("[Effect_%1_%2]").arg(c).arg(i));
    std::vector<QString> headers;
    for (const QString& l : lines)
        if (l.startsWith(u'[')) headers.push_back(l);
    EXPECT_EQ(headers, expected);

    // 200 has three sliders; 100 all five with its factory values; every section ends
    // with an empty line, and so does the file.
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.contains("[Effect_2_0]\nValue1=50\nValue2=50\nValue3=0\n\n[Effect_2_1]\n"));
    EXPECT_TRUE(text.contains("[Effect_1_0]\nValue1=20\nValue2=50\nValue3=65\nValue4=5\nValue5=80\n\n"));
    EXPECT_TRUE(text.contains("[Effect_3_6]\nValue1=35\nValue2=0\n\n"));
    EXPECT_TRUE(text.endsWith("[Effect_6_14]\nValue1=50\nValue2=50\nValue3=50\nValue4=0\nValue5=50\n\n"));
    EXPECT_FALSE(text.contains("Name"));
}

TEST_F(ParameterFileTest, SavedValuesComeBack) {
    ParameterTable changed = table;
    changed.Find(100)->SetValue(1, 0);
    changed.Find(306)->SetValue(2, 100);
    changed.Find(614)->SetValue(5, 7);
    const QString path = dir.filePath("round.tqk");
    SaveParameterFile(path, changed);
    const ParameterLoadResult r = LoadParameterFile(path, table);
    EXPECT_EQ(r.kind, ParameterLoadResult::Applied);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(table, changed);
}

TEST_F(ParameterFileTest, FormatVersionCountsOnlyBeforeTheFirstSection) {
    // Version 2 (key in lower case): a value without a name is taken.
    EXPECT_EQ(Load("formatversion=2\n[Effect_2_2]\nValue3=12\n").kind, ParameterLoadResult::Applied);
    EXPECT_EQ(V(202, 3), 12);
    // The same line inside a section is ignored: version 1 needs the name.
    Load("[Effect_2_2]\nFormatVersion=2\nValue3=13\n");
    EXPECT_EQ(V(202, 3), 12);
    // ... and a version above 2 there refuses nothing.
    EXPECT_EQ(Load("[Effect_2_2]\nFormatVersion=3\nValue3=14\nName3=stroke length\n").kind,
              ParameterLoadResult::Applied);
    EXPECT_EQ(V(202, 3), 14);
    // After an invalid header there is no section, so the version counts again.
    Load("[Effect_2_2]\n[Bogus]\nFormatVersion=2\n[Effect_2_2]\nValue3=15\n");
    EXPECT_EQ(V(202, 3), 15);
    // 0, negative or not a number: version 1.
    for (const char* v : {"0", "-2", "two", "2.0"}) {
        const QByteArray text = QByteArray("FormatVersion=") + v + "\n[Effect_2_2]\nValue3=44\n";
        LoadParameterFile(Write(text), table);
        EXPECT_EQ(V(202, 3), 15) << v;
    }
}

TEST_F(ParameterFileTest, VersionOneMatchesSlotsByName) {
    // 202's third slider is "stroke length"; case is ignored.
    Load("[Effect_2_2]\nName3=Stroke Length\nValue3=70\n");
    EXPECT_EQ(V(202, 3), 70);
    // Another name, a name of another slot, or no name: nothing.
    Load("[Effect_2_2]\nName3=width\nValue3=11\nName2=Stroke Length\nValue2=12\nValue4=13\n");
    EXPECT_EQ(V(202, 3), 70);
    EXPECT_EQ(V(202, 2), 70);
    EXPECT_EQ(V(202, 4), 5);
    // Names never become the program's.
    EXPECT_EQ(table.Find(202)->Name3, "stroke length");
    // Blanks around keys and values, and the name after the value, still count.
    Load("  [Effect_2_2]  \n  name4 =  STROKE WIDTH \nVALUE4= 9\n");
    EXPECT_EQ(V(202, 4), 9);
}

TEST_F(ParameterFileTest, ValuesAreHeldTo0To100AndNonNumbersSkipped) {
    struct Row {
        const char* value;
        int expected;
    };
    const Row rows[] = {
        {"150", 100}, {"-5", 0},   {"100", 100}, {"0", 0},     {"+7", 7},
        {"abc", 20},  {"1.5", 20}, {"12 34", 20}, {"", 20},     {"99999999999", 20},
    };
    for (const Row& r : rows) {
        table.InitializeParameters();
        const QByteArray text = QByteArray("FormatVersion=2\n[Effect_1_0]\nValue1=") + r.value + "\n";
        LoadParameterFile(Write(text), table);
        EXPECT_EQ(V(100, 1), r.expected) << r.value;
    }
}

TEST_F(ParameterFileTest, InvalidSectionsAndUnknownKeysAreSkipped) {
    Load("FormatVersion=2\n"
         "[Effect_1_0]\nValue1=11\n"
         "[Effect_3_20]\nValue1=12\n"     // index out of range: its keys go nowhere
         "[Effect_x_y]\nValue2=13\n"      // parts not integers
         "[Effect_1_0_0]\nValue3=14\n"    // three underscores
         "[effect_1_0]\nValue4=15\n"      // the prefix is exact
         "[Effect_10_0]\nValue5=16\n"     // category out of range
         "Value5=17\n"
         "[Effect_1_1]\nColor=3\nValue9=4\n=5\nValue2\nValue1=18\nValue1=19\n"  // the later value wins
         "[Effect_2_0]\nValue4=77\nValue5=78\n");  // 200 has no slider 4 or 5
    EXPECT_EQ(table.Find(100)->Values(), (std::array<int, 5>{11, 50, 65, 5, 80}));
    EXPECT_EQ(table.Find(101)->Values(), (std::array<int, 5>{19, 40, 30, 0, 30}));
    EXPECT_EQ(table.Find(200)->Values(), (std::array<int, 5>{50, 50, 0, 0, 0}));
}

TEST_F(ParameterFileTest, ByteOrderMarkAndCarriageReturnsAreRead) {
    LoadParameterFile(Write("\xEF\xBB\xBF" "FormatVersion=2\r\n[Effect_4_1]\r\nValue5=3\r\n"), table);
    EXPECT_EQ(V(401, 5), 3);
}

TEST_F(ParameterFileTest, NewerVersionIsRefusedWithNothingApplied) {
    const ParameterTable before = table;
    const ParameterLoadResult r = Load("FormatVersion=3\n[Effect_1_0]\nValue1=99\n");
    EXPECT_EQ(r.kind, ParameterLoadResult::Refused);
    EXPECT_EQ(r.message, "Unsupported parameter file version 3 (maximum supported: 2).");
    EXPECT_EQ(table, before);
}

// A file that gives no value to any effect is not taken for an empty parameter file.
TEST_F(ParameterFileTest, AFileThatGivesNoValueIsNotAParameterFile) {
    const ParameterTable before = table;
    struct Row {
        const char* name;
        QByteArray text;
    };
    const Row rows[] = {
        {"empty", ""},
        {"binary junk", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)},
        {"plain text", "Dear diary,\ntoday I saved a letter as .tqk.\n"},
        {"the header alone", "# Tintoramique Parameters File\n# Format: [Effect_Category_Index]\nFormatVersion=2\n\n"},
        {"sections without values", "FormatVersion=2\n[Effect_1_0]\n\n[Effect_2_2]\nName3=stroke length\n"},
        {"values that are not integers", "FormatVersion=2\n[Effect_1_0]\nValue1=abc\nValue2=1.5\n"},
        {"values outside any valid section", "FormatVersion=2\nValue1=40\n[Effect_3_20]\nValue1=40\n[Other]\nValue1=40\n"},
        {"keys of another program", "[Settings]\nwidth=40\nheight=30\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ParameterLoadResult result = LoadParameterFile(Write(r.text), table);
        EXPECT_EQ(result.kind, ParameterLoadResult::Refused);
        EXPECT_EQ(result.message, "The file is not a parameter file.");
        EXPECT_EQ(table, before);
    }
    // One value for a slider the effect does not have still makes a parameter file.
    const ParameterLoadResult r = Load("FormatVersion=2\n[Effect_2_0]\nValue5=78\n");
    EXPECT_EQ(r.kind, ParameterLoadResult::Applied);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(table, before);
}

TEST_F(ParameterFileTest, MissingFileDoesNothing) {
    const ParameterTable before = table;
    const ParameterLoadResult r = LoadParameterFile(dir.filePath("none.tqk"), table);
    EXPECT_EQ(r.kind, ParameterLoadResult::Missing);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(table, before);
}

TEST_F(ParameterFileTest, OversizedFilesAndLinesAreRefused) {
    const ParameterTable before = table;
    struct Row {
        QByteArray text;
        const char* message;
    };
    const QByteArray valid = "FormatVersion=2\n[Effect_1_0]\nValue1=99\n";
    const Row rows[] = {
        {valid + QByteArray(kParameterFileMaxBytes + 1 - valid.size(), '\n'),
         "The parameter file is too large (over 1 MB)."},
        {valid + "# " + QByteArray(kParameterFileMaxLineLength, 'x') + "\n",
         "The parameter file has a line that is too long."},
    };
    for (const Row& r : rows) {
        const ParameterLoadResult result = LoadParameterFile(Write(r.text), table);
        EXPECT_EQ(result.kind, ParameterLoadResult::Refused);
        EXPECT_EQ(result.message, r.message);
        EXPECT_EQ(table, before);
    }
    // At the limits the file is read.
    const QByteArray atLimit = valid + "# " + QByteArray(kParameterFileMaxLineLength - 2, 'x') + "\n";
    const QByteArray padded = atLimit + QByteArray(kParameterFileMaxBytes - atLimit.size(), '\n');
    EXPECT_EQ(LoadParameterFile(Write(padded), table).kind, ParameterLoadResult::Applied);
    EXPECT_EQ(V(100, 1), 99);
}

TEST_F(ParameterFileTest, FolderInPlaceOfTheFileIsRefused) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.tqk"));
    const ParameterLoadResult r = LoadParameterFile(dir.filePath("folder.tqk"), table);
    EXPECT_EQ(r.kind, ParameterLoadResult::Refused);
    EXPECT_EQ(r.message, "The parameter file could not be read.");
}

TEST_F(ParameterFileTest, FailedWriteLeavesTheOldFile) {
    const QString path = Write("old contents\n", "kept.tqk");
    ParameterTable changed = table;
    changed.Find(100)->SetValue(1, 1);
    // The disk fills up half way through.
    const FileContentWriter halfThenFail = [](QIODevice& device, const QByteArray& bytes) {
        device.write(bytes.left(bytes.size() / 2));
        return false;
    };
    EXPECT_THROW(SaveParameterFile(path, changed, halfThenFail), Exception);
    EXPECT_EQ(Read(path), "old contents\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.tqk"});

    // A folder that is a regular file cannot hold the new one.
    const QString blocker = Write("not a folder", "blocker");
    EXPECT_THROW(SaveParameterFile(blocker + "/p.tqk", changed), Exception);
    EXPECT_EQ(Read(blocker), "not a folder");

    // A good write replaces the file whole.
    SaveParameterFile(path, changed);
    EXPECT_EQ(Read(path), FormatParameterFile(changed));
}

} // namespace
} // namespace tq
