/*
 * Checks the debug log through its real output: entries go to a file in a temporary folder and are
 * read back as lines, with the time stamp checked and cut off. The switch and the folder are set
 * through free functions and outlast a single test, so the fixture sets the folder before each
 * test and resets both afterwards. Tests that expect entries must enable the log first, by
 * argument or by the testing setter. The cases for the switch word are a separate table and need
 * no folder.
 */
#include "core/debug_log.h"

#include "gfx/exceptions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cwchar>
#include <stdexcept>
#include <thread>

namespace tq {
namespace {

// One command line as main would get it, program path first, and the answer expected from both
// forms of IsDebugLogRequested.
struct ArgsCase {
    std::vector<const char*> argv;
    bool requested;
};

// Test names show the arguments, not the bytes of the case.
void PrintTo(const ArgsCase& c, std::ostream* os) {
    // The brackets make blanks visible: the case with a trailing blank prints as [prog]
    // [--debug-log ].
    for (size_t k = 0; k < c.argv.size(); ++k) *os << (k ? " " : "") << '[' << c.argv[k] << ']';
}

class DebugLogSwitchTest : public testing::TestWithParam<ArgsCase> {};

INSTANTIATE_TEST_SUITE_P(
    Args, DebugLogSwitchTest,
    testing::Values(ArgsCase{{"prog"}, false},
                    ArgsCase{{"prog", "--debug-log"}, true},
                    ArgsCase{{"prog", "photo.jpg", "--DEBUG-Log"}, true},
                    ArgsCase{{"prog", "--debug-log=1"}, false},
                    ArgsCase{{"prog", "-debug-log"}, false},
                    ArgsCase{{"prog", "--debug-log "}, false},
                    ArgsCase{{"prog", "--debug-lo"}, false},
                    ArgsCase{{"--debug-log"}, false},              // the program path does not count
                    ArgsCase{{"prog", "--debug-l\xC3\xB6g"}, false}));

TEST_P(DebugLogSwitchTest, ExactWordIgnoringAsciiCase) {
    const auto& argv = GetParam().argv;
    EXPECT_EQ(IsDebugLogRequested(int(argv.size()), argv.data()), GetParam().requested);
    // The list form takes the arguments without the program path, so the copy starts at 1. For the
    // case that holds only "--debug-log" the list is empty, and both forms must answer false.
    QStringList after;
    for (size_t i = 1; i < argv.size(); ++i) after << QString::fromUtf8(argv[i]);
    EXPECT_EQ(IsDebugLogRequested(after), GetParam().requested);
}

class DebugLogTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        SetDebugLogFolderForTesting(temp_.path());
    }
    // GoogleTest calls this even when the assertion in SetUp fails. The temporary folder still
    // exists here, since temp_ is deleted only with the fixture object.
    void TearDown() override {
        SetDebugLogEnabledForTesting(false);
        SetDebugLogFolderForTesting(QString());
    }
    QString LogFile() const { return QDir(temp_.path()).filePath("Tintoramique_debug.log"); }
    // A missing file gives an empty list. The last line break is cut before splitting, because
    // "a\nb\n" would otherwise yield a third, empty line and upset the counts in the tests.
    QStringList Lines() const {
        QFile f(LogFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.endsWith('\n'));
        text.chop(1);
        return text.split('\n');
    }
    // The message part of a line, after checking the time stamp and the two blanks.
    static QString Message(const QString& line) {
        static const QRegularExpression stamp(R"(^\d\d:\d\d:\d\d\.\d\d\d  )");
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        // The stamp hh:mm:ss.zzz has 12 characters and two blanks follow, so the message starts at
        // 14. A line without a stamp fails the check above but is still cut at the same place.
        return line.mid(14);
    }
    QTemporaryDir temp_;
};

TEST_F(DebugLogTest, OffByDefaultWritesNothingAtAll) {
    const char* argv[] = {"prog", "picture.jpg"};
    EnableDebugLogFromArgs(2, argv);
    EXPECT_FALSE(DebugLogEnabled());
    // Each kind of entry is tried while the log is off. The test asks for no file at all, so
    // creating an empty one would fail too.
    DebugLog("x");
    DebugLogFmt("%d", 1);
    DebugLogException("here", std::runtime_error("boom"));
    HandleUnhandledException(ENet("offline"));
    EXPECT_FALSE(QFile::exists(LogFile()));
}

TEST_F(DebugLogTest, SwitchOnTheCommandLineEnablesIt) {
    const char* argv[] = {"prog", "--Debug-Log"};
    EnableDebugLogFromArgs(2, argv);
    EXPECT_TRUE(DebugLogEnabled());
    EXPECT_EQ(DebugLogFileName(), LogFile());
    DebugLog(">>> FormCreate begin");
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(Message(lines[0]), ">>> FormCreate begin");
}

TEST_F(DebugLogTest, EntriesAppendAndTheFileIsRecreatedAfterDeletion) {
    SetDebugLogEnabledForTesting(true);
    DebugLog("one");
    DebugLog(QString::fromUtf8("deux \xC3\xA9t\xC3\xA9"));
    // Has to be an assertion that ends the test, since the next line indexes entry 1.
    ASSERT_EQ(Lines().size(), 2);
    EXPECT_EQ(Message(Lines()[1]), QString::fromUtf8("deux \xC3\xA9t\xC3\xA9"));
    ASSERT_TRUE(QFile::remove(LogFile()));
    // This entry has to create the file anew. A log that kept writing through a handle to the
    // deleted file would leave nothing at this path.
    DebugLog("three");
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_EQ(Message(Lines()[0]), "three");
}

TEST_F(DebugLogTest, FormatsAndFallsBackToTheRawFormat) {
    SetDebugLogEnabledForTesting(true);
    DebugLogFmt("%s=%d %.2f %x", "dpi", 300, 2.5, 255);
    // A wide character that has no multibyte form makes the formatter fail.
    DebugLogFmt("bad %lc here", wint_t(0xD800));
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Message(lines[0]), "dpi=300 2.50 ff");
    // The raw format appears with its %lc still in place: a failed conversion loses the argument
    // but not the entry.
    EXPECT_EQ(Message(lines[1]), "bad %lc here");
}

TEST_F(DebugLogTest, ExceptionEntries) {
    SetDebugLogEnabledForTesting(true);
    // DebugLogException does record an EAbort; it is DeliverGuarded, tested below, that keeps
    // quiet about it.
    DebugLogException("LoadPicture", EAbort("stale preview"));
    DebugLogException("Save", std::runtime_error("disk full"));
    HandleUnhandledException(ENet("offline"));
    try {
        throw 42;
    } catch (...) {
        // Takes no argument and works on the exception being handled, so it must be called inside
        // the catch block. The int thrown here has no class name or message, hence "unknown
        // exception" in the entry.
        HandleCurrentUnhandledException();
    }
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Message(lines[0]), "!! EXCEPTION in LoadPicture: EAbort: stale preview");
    EXPECT_EQ(Message(lines[1]), "!! EXCEPTION in Save: std::runtime_error: disk full");
    // Addresses differ from run to run, so only their shape is checked: 16 upper-case hex digits
    // for addr and base, at least 8 lower-case ones for offset.
    const QRegularExpression unhandled(
        R"(^!!! UNHANDLED ENet: offline \| addr=[0-9A-F]{16} base=[0-9A-F]{16} offset=[0-9a-f]{8,}$)");
    EXPECT_TRUE(unhandled.match(Message(lines[2])).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(Message(lines[3]).startsWith("!!! UNHANDLED unknown exception: ")) << lines[3].toStdString();
}

TEST_F(DebugLogTest, DeliverGuardedRoutesEscapingExceptionsAndSilencesAborts) {
    SetDebugLogEnabledForTesting(true);
    QString shownClass, shownMessage;
    int shown = 0;
    auto show = [&](const QString& c, const QString& m) { ++shown; shownClass = c; shownMessage = m; };

    EXPECT_TRUE(DeliverGuarded([] { return true; }, show));
    // The lambda only throws, so its return type must be spelled out; it would be deduced as void
    // otherwise. An abort yields false, but is neither shown nor logged.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw EAbort(); }, show));
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(QFile::exists(LogFile()));

    // Any result but an abort's: the same false, with one call of show and one line in the log.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw ENet("no route"); }, show));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownClass, "ENet");
    EXPECT_EQ(shownMessage, "no route");
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_TRUE(Message(Lines()[0]).startsWith("!!! UNHANDLED ENet: no route | addr="));
}

TEST_F(DebugLogTest, UnwritableFileLosesTheEntrySilently) {
    SetDebugLogEnabledForTesting(true);
    ASSERT_TRUE(QDir().mkpath(LogFile()));  // a folder where the file should be
    EXPECT_NO_THROW(DebugLog("lost"));
    EXPECT_NO_THROW(DebugLogFmt("%s", "lost"));
    // rmdir removes only an empty folder, so this also shows that the failed entries left nothing
    // inside. The entry after it proves that a failure does not turn the log off.
    ASSERT_TRUE(QDir().rmdir(LogFile()));
    DebugLog("kept");
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_EQ(Message(Lines()[0]), "kept");
}

TEST_F(DebugLogTest, TwoThreadsWriteWholeLines) {
    SetDebugLogEnabledForTesting(true);
    const int perThread = 300;
    const QString padding(200, 'x');
    // Odd numbers go through DebugLog and even ones through DebugLogFmt, so both ways of writing
    // compete for the file. The lambda holds perThread and padding by reference, which is fine
    // because both threads are joined before these go out of scope.
    auto writer = [&](char id) {
        for (int i = 0; i < perThread; ++i) {
            if (i % 2) DebugLog(QString("%1 %2 %3").arg(QChar(id)).arg(i).arg(padding));
            else DebugLogFmt("%c %d %s", id, i, qPrintable(padding));
        }
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2 * perThread);
    const QRegularExpression shape(R"(^([AB]) (\d+) x{200}$)");
    // Next number expected from A and from B. The threads may interleave freely, as in A 0, B 0, B
    // 1, A 1, but each one's numbers must rise by one without a gap; a torn line already fails the
    // pattern.
    int next[2] = {0, 0};
    for (const QString& line : lines) {
        const auto m = shape.match(Message(line));
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int who = m.captured(1) == "A" ? 0 : 1;
        EXPECT_EQ(m.captured(2).toInt(), next[who]++);  // each thread's entries in its order
    }
    EXPECT_EQ(next[0], perThread);
    EXPECT_EQ(next[1], perThread);
}

} // namespace
} // namespace tq
